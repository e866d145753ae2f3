// A depth-first walk below one open directory, as a sequence of items: the
// entries of each directory in listing order (pre-order: a directory's
// entries follow the directory when the caller enters it), and a "leave" item
// when an entered directory has been listed to its end. Explicit stack: trees
// of any depth are fine.
//
// Safety: every directory is opened relative to its open parent, never
// following a link, and a mount point is never entered, whenever it was
// mounted. At most `max_open`
// directories (and one more to climb from) are kept open: beyond that, the
// rest of the oldest listing is read into memory and its directory closed;
// when the walk climbs back to it, it is reopened through ".." of a folder
// below it (which is always its physical ancestor chain, never a link) and
// must be the same object (device and inode) as before, else the walk ends
// with kMoved.
// So whatever is renamed or swapped during a walk, it never reads or acts on
// anything outside the tree it started in.
//
// Running out of descriptors (kOutOfHandles) sheds the walk's own open
// directories and retries; Enter() fails only when that cannot help.
//
// Owned by one thread at a time. The walk goes through DirReader, so it runs
// on whichever disk its start directory came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

struct WalkEntry {
  std::string_view name;  // valid until the next call of Next() or Enter()
  platform::EntryKind kind;
  uint64_t size;  // logical size of a kOther entry when file sizes are asked for
  // Seconds since 1970 UTC of a file or link, when modification times are
  // asked for; a folder's comes with Enter().
  int64_t modified;
  // What a file or link takes on the disk, when sizes, times or disk use are
  // looked up; a folder's own comes with Enter().
  platform::DiskUse use;
};

class TreeWalk {
 public:
  struct Options {
    size_t max_open = 10;    // at least 2
    bool file_sizes = true;  // look up the size of every kOther entry
    // Look up the modification time of every file and link (never following
    // a link) and of every folder entered; 0 where it cannot be had.
    bool modified_times = false;
    bool restore_access = false;  // give owners their rights back on entering
    // Reopen a closed folder on the way back only when an entry left in it
    // is a folder or a link; then current() is usable only for such entries.
    bool lazy_reopen = false;
    // Look up what every file and link takes on the disk (WalkEntry::use).
    bool disk_use = false;
  };
  enum class Item { kEntry, kLeave, kEnd };

  // Walks below `start`, which is open and whose path is `path`.
  TreeWalk(platform::DirReader start, std::string path, Options options);

  // The next item. kEntry: `entry` is an entry of the current directory
  // (links included; an entry that vanished before its size could be read is
  // skipped). `entry->name` stays valid until the next Next() or Enter(). kLeave: the directory
  // entered last is done and the walk is back in its parent; `entry->name` is its name there. kEnd:
  // the walk is over; status() says whether it ended early.
  Item Next(WalkEntry* entry);

  // Enters the directory just returned as kEntry. Fails with the reason when
  // it cannot be opened, when it is a mount point (kMountPoint), or when it
  // is no longer a directory (kNotADirectory or kLink); the walk then goes on with
  // the next entry of the current directory. With modification times asked
  // for, `modified` receives the folder's, read from the opened folder itself,
  // and `entry_times` false leaves the folder's own entries without theirs.
  // `allocated`, when given, receives the bytes allocated to the folder
  // itself, from the same look-up.
  Status Enter(int64_t* modified = nullptr, bool entry_times = true, uint64_t* allocated = nullptr);

  // The directory the walk is in: the parent of the entry just returned.
  const platform::DirReader& current() const { return stack_.back().reader; }
  platform::DirReader& current() { return stack_.back().reader; }
  // Full path of the entry just returned (or of the directory just left).
  const std::string& EntryPath();
  // Levels below the start directory of the current directory (0 at the start).
  size_t depth() const { return stack_.size() - 1; }
  // Why the walk ended early; ok when it ran to its end.
  const Status& status() const { return status_; }
  // When it ended early: the path of the folder it could not get back to.
  const std::string& stopped_at() const { return stopped_at_; }

 private:
  struct Pending {
    std::string name;
    platform::EntryKind kind;
    uint64_t size;
    int64_t modified;
    platform::DiskUse use;
  };
  struct Frame {
    platform::DirReader reader;  // invalid while closed to save descriptors
    platform::Identity id;
    std::vector<Pending> pending;  // the rest of the listing, once drained
    size_t next = 0;
    bool drained = false;
    bool times = true;  // its entries' modification times are looked up
    size_t path_len = 0;
    std::string name;  // name in the parent
  };

  bool NextEntry(Frame* f, WalkEntry* entry);
  bool NeedsHandle(const Frame& f) const;
  bool Leave();
  bool ShedOldest();

  Options options_;
  std::vector<Frame> stack_;
  size_t open_ = 0;
  size_t first_open_ = 0;       // frames below it are closed
  platform::DirReader anchor_;  // the handle of a popped frame, to climb from
  size_t anchor_at_ = 0;        // the stack index that frame had
  std::string path_;            // the current directory's path, then the entry's name
  std::string_view entry_name_;
  std::string left_name_;
  bool path_has_entry_ = false;
  Status status_;
  std::string stopped_at_;
};

// `path` + "/" + `name`, without doubling a slash the path ends in.
void AppendName(std::string* path, std::string_view name);

}  // namespace vornix
