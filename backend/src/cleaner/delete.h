// The clean command's work: remove each given path, one after another.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cleaner/delete_target.h"
#include "cleaner/parallel_removal.h"
#include "cleaner/plan.h"
#include "cleaner/remove.h"
#include "cleaner/trash_move.h"
#include "core/progress.h"
#include "core/status.h"
#include "platform/fs.h"
#include "walk/trashes.h"

namespace vornix {

struct DeleteFailure {
  std::string path;  // exactly as received
  std::string error;
  ErrorKind kind = ErrorKind::kOther;  // what kind of failure it is
  int os_detail = 0;                   // the OS's number for it, when the OS reported it
};

// What became of one path a run took up: what a history of cleans keeps.
struct DeletedPath {
  std::string path;  // exactly as received
  std::string real;  // the real path it went through; empty when it was never resolved
  bool ok = false;
  ErrorKind kind = ErrorKind::kOther;  // when it failed
  // To the Trash: the item's path in the Trash's files/ folder (empty when
  // the move did not tell it).
  std::string trashed_at;
  platform::Identity id;  // the object that went; empty when that is not known
  FreedSpace freed;       // what it added to the report's figures
};

struct DeleteReport {
  uint64_t freed_bytes = 0;
  uint64_t ok = 0;
  std::vector<DeleteFailure> failed;  // in input order
  // Space given back on the disk: permanently, the bytes allocated to every
  // object whose last name went, folders included; 0 for Trash moves.
  uint64_t freed_disk_bytes = 0;
  // Space the Trash now holds for what was moved there, measured on the items
  // where the moves put them (returned when the Trash is emptied); 0 for
  // permanent removals.
  uint64_t trashed_disk_bytes = 0;
  // Each path taken up, in input order (those a stop skipped are not).
  std::vector<DeletedPath> paths;
  // The run's entry in the history of cleans; empty when it has none.
  std::string history_id;
};

// Text of a Trash move that reported success while the path is still there.
inline constexpr char kStillThere[] = "未能移到回收站";

// A permanent removal of one path, reporting what it freed: one that tells
// `progress` as it goes (as RemoveTree does), or one that does not
// (its path then has only the event after it). `expect`, when given, is the
// object the path must name (see RemoveTree); `disk` the disk it is on.
using ReportingRemoval = Status (*)(const std::string& path, const platform::Identity* expect,
                                    FreedSpace* freed, RemovalProgress* progress,
                                    platform::Disk& disk);
using PlainRemoval = Status (*)(const std::string& path, const platform::Identity* expect,
                                FreedSpace* freed, platform::Disk& disk);
template <class F>
concept PermanentRemoval =
    std::convertible_to<F, ReportingRemoval> || std::convertible_to<F, PlainRemoval>;

// Either form of permanent removal, called as the reporting one.
class PermanentRemover {
 public:
  // Implicit, so that a function or a lambda of either form can be assigned.
  template <PermanentRemoval F>
  PermanentRemover(F f) {
    if constexpr (std::convertible_to<F, ReportingRemoval>) {
      reporting_ = f;
    } else {
      plain_ = f;
    }
  }

  Status operator()(const std::string& path, const platform::Identity* expect, FreedSpace* freed,
                    RemovalProgress* progress, platform::Disk& disk) const {
    return reporting_ != nullptr ? reporting_(path, expect, freed, progress, disk)
                                 : plain_(path, expect, freed, disk);
  }

 private:
  ReportingRemoval reporting_ = nullptr;
  PlainRemoval plain_ = nullptr;
};

// The two ways of removing one path, and the disk they and the checks
// before them work on (null: the system's).
struct Removers {
  Status (*to_trash)(const std::string& path, std::string* trashed_at,
                     const platform::Identity* expect, platform::Disk& disk) = MoveToTrash;
  PermanentRemover permanently = RemoveTreeInParallel;
  platform::Disk* disk = nullptr;
};

// How long one permanent removal may run before it reports from inside.
inline constexpr std::chrono::milliseconds kInPathProgressInterval{250};

// Removes each path in order: to the Trash, or permanently when `permanent`.
// Each path is planned (RemovalPlanner, without a judge) just before it is
// acted on: one the plan refuses fails with the plan's reason and nothing
// touched. One that goes is removed through the real path the plan resolved,
// with no link followed, so a folder on its way swapped for a link after
// that fails instead of leading elsewhere, and must still be the object the
// plan found there (platform::ReplacedStatus() otherwise). Freed bytes are
// what went: in the Trash, what MeasureForRemoval finds in the item where the
// move put it; permanently, what the removal took away. The space on the
// disk is counted the same way: freed_disk_bytes permanently,
// trashed_disk_bytes in the Trash. A failed path adds nothing. Emits
// one "delete" event after each path. Blocks the calling thread; per-path
// trouble never stops the run. Once `stop` is requested, the path in hand is
// finished and the rest are skipped: neither ok nor failed, and no event.
//
// A permanent removal that runs longer than `in_path_interval` also reports
// from inside, on the calling thread, at most once per interval (0: at every
// step of the removal): "delete" events with `done` the paths finished so
// far, `current` the path in hand and `bytes_so_far` what earlier paths
// freed plus what this one has freed so far. A path done within the interval
// has no such event. The event after the path follows; it is never below
// them, except that a path that fails part-way adds nothing, so its event
// falls back to what earlier paths freed. Trash moves report only after.
DeleteReport RunDelete(const std::vector<DeleteTarget>& targets, bool permanent, ProgressSink* sink,
                       const Removers& removers = {}, std::stop_token stop = {},
                       std::chrono::milliseconds in_path_interval = kInPathProgressInterval);
// The same for paths alone, each resolved when its turn comes.
DeleteReport RunDelete(const std::vector<std::string>& paths, bool permanent, ProgressSink* sink,
                       const Removers& removers = {}, std::stop_token stop = {},
                       std::chrono::milliseconds in_path_interval = kInPathProgressInterval);

}  // namespace vornix
