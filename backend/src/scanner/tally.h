// What one walk below a folder adds up: the logical size of its files and
// the first artifact names in walk order, with the walk that feeds it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "scanner/verdict.h"

namespace vornix {

inline constexpr size_t kMaxArtifacts = 3;
inline constexpr size_t kMaxRepositories = 16;

// The part of a measurement that one walk contributes.
struct Tally {
  // What the walk is asked for.
  bool collect = false;  // artifact names
  std::stop_token stop;  // the walk ends at its next folder once requested
  // Set while the scan's listings come from the disk rather than the cache:
  // the walk then splits deeper, to keep more reads in flight. Never changes
  // what the walk finds. May be null.
  const std::atomic<bool>* disk_bound = nullptr;

  // What it found.
  uint64_t bytes = 0;
  std::vector<std::string> artifacts;
  std::string incomplete;  // why a folder below could not be read, if it matters
  // The newest modification time of any file or link walked, and of the
  // folders the split walk opens (two levels below the measured folder).
  int64_t newest = 0;
  InsideSigns inside;  // the measured folder's own listing
  // Folders walked (the measured one included) that hold a `.git` entry:
  // repositories whose work would go with the folder. At most kMaxRepositories.
  std::vector<std::string> repositories;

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
  Tally Fresh() const { return Asking(collect, stop, disk_bound); }
  bool DiskBound() const { return disk_bound && disk_bound->load(std::memory_order_relaxed); }
  // A file of the walk: its size, and its name when it is an artifact.
  void File(std::string_view name, uint64_t size, int64_t modified);
  // An entry named `.git` in the folder whose path is `folder`.
  void Repository(std::string_view folder) {
    if (repositories.size() < kMaxRepositories) repositories.emplace_back(folder);
  }
  // Any entry's modification time.
  void Touch(int64_t modified) {
    if (modified > newest) newest = modified;
  }
  // Appends what a later part of the walk found.
  void Append(const Tally& later);
};

// Walks everything below `dir`, whose path is `path`, into `tally`, keeping
// at most 10 directories open. Runs on the calling thread.
void WalkSequential(platform::DirReader dir, const std::string& path, Tally* tally);

// Opens a directory, waiting a little for other threads to give back
// handles when the process has run out of them.
template <class Open>
platform::DirReader OpenWaiting(const Open& open) {
  platform::DirReader dir = open();
  for (int attempt = 0; attempt < 200 && platform::IsOutOfHandles(dir.error()); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dir = open();
  }
  return dir;
}

}  // namespace vornix
