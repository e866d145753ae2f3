// The second phase of a scan: the size, artifacts and project of every found
// folder, measured in parallel on the work pool.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/progress.h"
#include "platform/fs.h"

namespace vornix {

inline constexpr size_t kMaxArtifacts = 3;

// One regenerable folder found by a scan. All texts are UTF-8.
struct FoundDir {
  std::string path;
  std::string kind;
  std::string project;
  uint64_t bytes = 0;
  std::vector<std::string> artifacts;  // at most kMaxArtifacts file names
  // False when the folder's native path is not valid text, so that `path`
  // (with U+FFFD in place of the bad bytes) may name another folder.
  bool exact_path = true;
  std::string native_path;  // the path's own bytes, kept when it is not exact
  // Why part of the folder could not be read for want of file handles (its
  // bytes are then short); empty when it was read whole.
  std::string incomplete;
};

// The logical size of everything below `path`. The path itself is followed
// when it is a link; nothing below it is. A path that is not a directory
// measures as its own size; one that cannot be reached measures 0. When
// `artifacts` is given, the names of the first kMaxArtifacts artifact files
// in walk order are appended to it. Runs on the calling thread and keeps at
// most 10 directory fds open. Mount points below the path are not entered.
uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts);

// Measures the found folder `path`, never following a link at its end; when
// `id` is given it must still be that directory, else it measures 0. The walk of a large folder
// is split across the work pool's threads. Call it from a pool task or any
// thread.
uint64_t MeasureFound(const std::string& path, std::optional<platform::Identity> id,
                      std::vector<std::string>* artifacts, std::string* incomplete = nullptr,
                      std::stop_token stop = {}, bool check_mounts = true);

// Measures found folders on the work pool while discovery is still finding
// more. Add() and Finish() are called from one thread (the scan's); the
// "size" events are emitted from the pool's threads and from the caller of
// Finish(). No event is emitted before Finish(), since each carries the final
// number of found folders; all of them are emitted before Finish() returns.
// Each record's project is found by probing for markers when `attribute` is
// true; else it is left empty for the caller to fill in.
class Measurer {
 public:
  // When `stop` is requested, measurements still to start are skipped and
  // running ones end at their next folder.
  // `check_mounts` false skips looking at each folder for a mount point
  // (for found folders with none below them).
  Measurer(std::string root, ProgressSink* sink, bool attribute = true, std::stop_token stop = {},
           bool check_mounts = true);
  ~Measurer();  // waits for the measurements still running
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  // Starts measuring the found folder `path` at once. With `id`, the folder
  // must still be that directory (an id with inode 0, one that could not be
  // read, measures 0); without, whatever directory the path names now.
  void Add(const std::string& path, std::optional<platform::Identity> id = std::nullopt);
  // Waits for every measurement; the records come in the order of Add().
  std::vector<FoundDir> Finish();
  // Waits for the measurements still running, emitting nothing.
  void Abandon();

 private:
  struct Slot;
  struct Shared;
  void Measured(Slot* slot);
  void EmitSize(const Slot& slot);

  std::unique_ptr<Shared> shared_;
};

// Measures every found folder on the work pool and returns the records in
// the order of `found`, with one "size" event per folder. Blocks the caller.
std::vector<FoundDir> MeasureAll(const std::string& root, const std::vector<std::string>& found,
                                 ProgressSink* sink);

}  // namespace vornix
