// The second phase of a scan: the size and artifacts of every found folder,
// measured in parallel on the work pool while discovery goes on.
#pragma once

#include <tbb/task_arena.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/progress.h"
#include "platform/fs.h"
#include "scanner/found_dir.h"

namespace vornix {

// Measures found folders on the work pool while discovery is still finding
// more. Add() and Finish() are called from one thread (the scan's); the
// "size" events are emitted from the pool's threads and from the caller of
// Finish(). No event is emitted before Finish(), since each carries the final
// number of found folders; all of them are emitted before Finish() returns.
// Records leave the project and its time to the caller: discovery knows them.
class Measurer {
 public:
  // When `stop` is requested, measurements still to start are skipped and
  // running ones end at their next folder.
  // `disk_bound`, when given, is
  // set once listings come from the disk (Tally::disk_bound); folders added
  // from then on are measured in `io_arena`, a pool with more threads than
  // cores, when given (it must outlive the Measurer). Folders are measured
  // on `disk`, which must outlive it too.
  explicit Measurer(ProgressSink* sink, std::stop_token stop = {},
                    const std::atomic<bool>* disk_bound = nullptr,
                    tbb::task_arena* io_arena = nullptr,
                    platform::Disk& disk = platform::SystemDisk());
  ~Measurer();  // waits for the measurements still running
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  // Starts measuring the found folder `path` at once. With `id`, the folder
  // must still be that directory (an id with inode 0, one that could not be
  // read, measures 0); without, whatever directory the path names now. A
  // folder added again under another name (discovery meets one twice when
  // folders are exchanged while it walks) measures 0 there, its record told
  // as moved (platform::MovedStatus()), so that it never counts twice.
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

}  // namespace vornix
