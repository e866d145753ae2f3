#include "cleaner/delete.h"

#include <algorithm>

#include "cleaner/freed.h"
#include "core/saturating.h"
#include "platform/fs.h"

namespace vornix {
namespace {

// Turns what a permanent removal has freed so far into "delete" events for
// the path in hand, at most one per interval, the first one interval after
// the path was taken up.
class InPathEvents final : public RemovalProgress {
 public:
  // `event` is the path's event, filled in but for the bytes; it outlives this.
  InPathEvents(ProgressSink* sink, Progress* event, std::chrono::steady_clock::duration interval)
      : sink_(sink),
        event_(event),
        before_(event->bytes_so_far),
        interval_(interval),
        last_(interval > interval.zero() ? std::chrono::steady_clock::now()
                                         : std::chrono::steady_clock::time_point{}) {}

  void Freed(uint64_t so_far) noexcept override {
    if (interval_ > interval_.zero()) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_ < interval_) return;
      last_ = now;
    }
    event_->bytes_so_far = SaturatingAdd(before_, so_far);
    sink_->Emit(kDeleteProgress, *event_);
  }

 private:
  ProgressSink* sink_;
  Progress* event_;
  uint64_t before_;  // what earlier paths freed
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point last_;
};

// Removes one path that the plan lets go, returning what it freed in
// `freed`: permanently, what went; to the Trash, what arrived there, and
// where (`trashed_at`).
Status RemoveOne(const PlannedPath& planned, bool permanent, const Removers& removers,
                 platform::Disk& disk, RemovalProgress* progress, FreedSpace* freed,
                 std::string* trashed_at_out) {
  *freed = FreedSpace{};
  const std::string& real = planned.target.real;
  const platform::Identity* expect = planned.target.id ? &*planned.target.id : nullptr;
  if (permanent) return removers.permanently(real, expect, freed, progress, disk);
  std::string& trashed_at = *trashed_at_out;
  if (Status st = removers.to_trash(real, &trashed_at, expect, disk); !st.ok()) return st;
  // Still there: the very object that was to move, not a new one made since.
  platform::EntryInfo after;
  if (expect && disk.StatPath(real, &after, false).ok() && after.id == *expect) {
    return Status::Error(ErrorKind::kStillThere, kStillThere);
  }
  if (!expect && disk.Exists(real)) return Status::Error(ErrorKind::kStillThere, kStillThere);
  // What went is what arrived: the very item, found where the move put it,
  // whatever was swapped in or out since (else nothing is claimed).
  if (trashed_at.empty() || !expect) return Status::Ok();
  const Status st = MeasureForRemoval(trashed_at, freed, expect, disk);
  // A file system mounted inside meanwhile went with it: say so, rather than
  // let the Trash be emptied over it unawares.
  if (st.Is(ErrorKind::kMountPoint)) return st;
  if (!st.ok()) *freed = FreedSpace{};
  return Status::Ok();
}

}  // namespace

DeleteReport RunDelete(const std::vector<DeleteTarget>& targets, bool permanent, ProgressSink* sink,
                       const Removers& removers, std::stop_token stop,
                       std::chrono::milliseconds in_path_interval) {
  DeleteReport report;
  platform::Disk& disk = removers.disk ? *removers.disk : platform::SystemDisk();
  // Each path is planned just before it is acted on: what earlier paths did
  // is on the disk by then. A move to the Trash is measured first: a tree
  // holding a mount point is never moved. A permanent removal stops at one
  // itself.
  RemovalPlanner planner({.permanent = permanent, .measure = !permanent, .disk = &disk});
  uint64_t done = 0;
  for (const DeleteTarget& target : targets) {
    if (stop.stop_requested()) break;
    Progress p;
    p.phase = "delete";
    p.done = done;
    p.total = targets.size();
    p.current = target.path;
    p.found = targets.size();
    p.bytes_so_far = report.freed_bytes;
    InPathEvents in_path(sink, &p, in_path_interval);
    FreedSpace freed;
    DeletedPath outcome;
    outcome.path = target.path;
    const PlannedPath planned = planner.Plan(target);
    const Status st =
        planned.decision == Decision::kRefused
            ? planned.refusal
            : RemoveOne(planned, permanent, removers, disk, &in_path, &freed, &outcome.trashed_at);
    outcome.real = planned.target.real;
    if (planned.target.id) outcome.id = *planned.target.id;
    if (st.ok()) {
      report.freed_bytes = SaturatingAdd(report.freed_bytes, freed.bytes);
      uint64_t& space = permanent ? report.freed_disk_bytes : report.trashed_disk_bytes;
      space = SaturatingAdd(space, freed.disk);
      ++report.ok;
      outcome.ok = true;
      outcome.freed = freed;
      // Made there only after it was planned: the item as the Trash holds it.
      platform::EntryInfo item;
      if (!planned.target.id && !outcome.trashed_at.empty() &&
          disk.StatPath(outcome.trashed_at, &item, false).ok()) {
        outcome.id = item.id;
      }
    } else {
      report.failed.push_back({target.path, st.message(), st.kind(), st.os_detail()});
      outcome.kind = st.kind();
      outcome.trashed_at.clear();
    }
    report.paths.push_back(std::move(outcome));
    p.done = ++done;
    p.bytes_so_far = report.freed_bytes;
    sink->Emit(kDeleteProgress, p);
  }
  return report;
}

DeleteReport RunDelete(const std::vector<std::string>& paths, bool permanent, ProgressSink* sink,
                       const Removers& removers, std::stop_token stop,
                       std::chrono::milliseconds in_path_interval) {
  std::vector<DeleteTarget> targets;
  targets.reserve(paths.size());
  for (const std::string& path : paths) targets.push_back({path, {}, std::nullopt});
  return RunDelete(targets, permanent, sink, removers, stop, in_path_interval);
}

}  // namespace vornix
