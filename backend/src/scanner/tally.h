// What one walk below a folder adds up: the logical size of its files and
// the first artifact names in walk order, with the walk that feeds it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs.h"
#include "scanner/verdict.h"

namespace vornix {

inline constexpr size_t kMaxArtifacts = 3;
inline constexpr size_t kMaxRepositories = 16;

struct IdentityHash {
  size_t operator()(const platform::Identity& id) const {
    return std::hash<uint64_t>()(id.ino * 0x9E3779B97F4A7C15ull ^ id.dev);
  }
};

// Objects with several names that a walk met, by identity: each takes its
// space on the disk once, and gives it back with the walked folder only
// when every name it has was met there. Owned by one thread at a time.
class LinkedObjects {
 public:
  // One name met of the object `use` tells of.
  void Name(const platform::DiskUse& use);
  // Adds what another part of the walk met.
  void Merge(LinkedObjects&& other);
  // The bytes allocated to all of them, each once.
  uint64_t Allocated() const;
  // The same for those whose every name was met.
  uint64_t Freeable() const;

 private:
  struct Met {
    uint64_t allocated = 0;
    uint64_t nlink = 0;  // the most names it was seen with
    uint64_t names = 0;  // names met
  };
  std::unordered_map<platform::Identity, Met, IdentityHash> objects_;
};

// The folders one measurement has opened, by identity, from every thread of
// its walk. A folder reached a second time was moved or exchanged meanwhile
// into a part of the walk still to come: it is not walked again (its bytes
// would count twice), and the measurement is not steady. Any thread.
class ReachedDirs {
 public:
  // What tells the folder just opened as `dir` apart. `exact`: its device and
  // inode, looked up when not known already. Else, for one opened without a
  // look-up, the inode its own listing gives it (device 0), at no cost;
  // folders of another file system inside the measured one may then seem to
  // meet.
  static platform::Identity KeyOf(platform::DirReader& dir, bool exact);
  // Notes the folder just opened as `dir` (exactly); false when it was
  // reached before.
  bool First(platform::DirReader& dir);
  // Whether any folder was reached twice.
  bool Twice() const;

 private:
  mutable std::mutex mu_;
  std::unordered_set<platform::Identity, IdentityHash> seen_;  // guarded by mu_
  bool twice_ = false;                                         // guarded by mu_
};

// Whether no two of `keys` (from ReachedDirs::KeyOf) are equal; reorders them.
bool AllDifferent(std::vector<platform::Identity>* keys);

// The part of a measurement that one walk contributes.
struct Tally {
  // What the walk is asked for.
  bool collect = false;  // artifact names
  std::stop_token stop;  // the walk ends at its next folder once requested
  // Set while the scan's listings come from the disk rather than the cache:
  // the walk then splits deeper, to keep more reads in flight. Never changes
  // what the walk finds. May be null.
  const std::atomic<bool>* disk_bound = nullptr;
  // How the folders the walk opens are noted, so that none counts twice
  // unseen: in `reached`, where one reached again is not walked; or, with
  // `note_opened`, in `opened` at no cost, to be looked over once the walk
  // is done (ReachedDirs::KeyOf, not exact). Neither when null and false.
  ReachedDirs* reached = nullptr;
  bool note_opened = false;

  // What it found.
  uint64_t bytes = 0;
  // The bytes allocated on the disk to the folders walked (the measured one
  // included) and to the files and links with one name; those with several
  // are in `linked`.
  uint64_t allocated = 0;
  LinkedObjects linked;
  std::vector<std::string> artifacts;
  std::string incomplete;  // why a folder below could not be read, if it matters
  // The newest modification time of any file or link walked, and of the
  // folders the split walk opens (two levels below the measured folder).
  int64_t newest = 0;
  InsideSigns inside;  // the measured folder's own listing
  // Folders walked (the measured one included) that hold a `.git` entry:
  // repositories whose work would go with the folder. At most kMaxRepositories.
  std::vector<std::string> repositories;
  std::vector<platform::Identity> opened;  // with note_opened

  // An empty tally asking for these things.
  static Tally Asking(bool collect, std::stop_token stop = {},
                      const std::atomic<bool>* disk_bound = nullptr) {
    Tally t;
    t.collect = collect;
    t.stop = std::move(stop);
    t.disk_bound = disk_bound;
    return t;
  }
  // An empty tally asking for the same things.
  Tally Fresh() const {
    Tally t = Asking(collect, stop, disk_bound);
    t.reached = reached;
    t.note_opened = note_opened;
    return t;
  }
  // Notes the folder just opened as `dir`; false when it was reached before,
  // and must not be walked.
  bool Reach(platform::DirReader& dir) {
    if (reached != nullptr) return reached->First(dir);
    if (note_opened) opened.push_back(ReachedDirs::KeyOf(dir, /*exact=*/false));
    return true;
  }
  bool DiskBound() const { return disk_bound && disk_bound->load(std::memory_order_relaxed); }
  // A file of the walk: its size and space, and its name when it is an
  // artifact.
  void File(std::string_view name, uint64_t size, int64_t modified, const platform::DiskUse& use);
  // A link of the walk (never followed): its time and the space it takes.
  void Link(int64_t modified, const platform::DiskUse& use) {
    Touch(modified);
    Occupies(use);
  }
  // A folder walked: the bytes allocated to the folder itself.
  void Folder(uint64_t folder_allocated);
  // The space of a file or link.
  void Occupies(const platform::DiskUse& use);
  // What everything walked takes on the disk, each object once, as
  // `du -sB1` counts it.
  uint64_t DiskBytes() const;
  // The part of it that removing the folder gives back: objects with a name
  // outside it stay.
  uint64_t FreeableBytes() const;
  // Forgets every size found, when the walk's figures cannot be given.
  void ForgetSizes() {
    bytes = 0;
    allocated = 0;
    linked = {};
  }
  // An entry named `.git` in the folder whose path is `folder`.
  void Repository(std::string_view folder) {
    if (repositories.size() < kMaxRepositories) repositories.emplace_back(folder);
  }
  // Any entry's modification time.
  void Touch(int64_t modified) {
    if (modified > newest) newest = modified;
  }
  // Appends what a later part of the walk found.
  void Append(Tally&& later);
};

// Walks everything below `dir`, whose path is `path`, into `tally`, keeping
// at most 10 directories open; a folder the tally's ReachedDirs has seen is
// passed over. Runs on the calling thread.
void WalkSequential(platform::DirReader dir, const std::string& path, Tally* tally);

// Opens a directory, waiting a little for other threads to give back
// handles when the process has run out of them.
template <class Open>
platform::DirReader OpenWaiting(const Open& open) {
  platform::DirReader dir = open();
  for (int attempt = 0; attempt < 200 && dir.error().Is(ErrorKind::kOutOfHandles); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dir = open();
  }
  return dir;
}

}  // namespace vornix
