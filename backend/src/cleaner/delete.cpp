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

// Removes one path, returning what it freed in `freed`: permanently, what
// went; to the Trash, what arrived there.
Status RemoveOne(const DeleteTarget& target, bool permanent, const Removers& removers,
                 const Trashes& trashes, RemovalProgress* progress, FreedSpace* freed) {
  platform::Disk& disk = removers.disk ? *removers.disk : platform::SystemDisk();
  *freed = FreedSpace{};
  if (Status st = CheckRemovalPath(target.path); !st.ok()) return st;
  std::string real = target.real;
  if (real.empty()) {
    bool followed = false;
    // One that cannot be resolved names nothing the removal could reach
    // either: it fails there, in the removal's own words.
    if (!disk.RealPath(target.path, &real, &followed).ok()) real = target.path;
  }
  if (Status st = CheckNotInTrash(target.path, real, trashes); !st.ok()) return st;
  // What the path names now, through no link: the folder asked for, or the
  // one the removal then holds to (a swap after this fails the removal).
  platform::EntryInfo before;
  const Status seen_st = disk.StatPath(real, &before, /*follow_links=*/false);
  // Never looked into (it may not answer), whatever the scan found there.
  if (seen_st.ok() && before.mount_point) return platform::MountedAt(target.path);
  if (target.id) {
    if (!seen_st.ok()) return seen_st;
    if (!(before.id == *target.id)) return platform::ReplacedStatus();
  }
  const platform::Identity* expect = seen_st.ok() ? &before.id : nullptr;
  // Also mounts in folders no walk could read.
  if (Status st = disk.CheckNoMountsBelow(real); !st.ok()) return st;
  if (permanent) return removers.permanently(real, expect, freed, progress, disk);

  // A tree holding a mount point is not moved (a mount seen here is one the
  // table did not show yet).
  FreedSpace seen;
  if (Status st = MeasureForRemoval(real, &seen, expect, disk); !st.ok()) return st;
  std::string trashed_at;
  if (Status st = removers.to_trash(real, &trashed_at, expect, disk); !st.ok()) return st;
  // Still there: the very object that was to move, not a new one made since.
  platform::EntryInfo after;
  if (expect && disk.StatPath(real, &after, false).ok() && after.id == before.id) {
    return Status::Error(ErrorKind::kStillThere, kStillThere);
  }
  if (!expect && disk.Exists(real)) return Status::Error(ErrorKind::kStillThere, kStillThere);
  // What went is what arrived: the very item, found where the move put it,
  // whatever was swapped in or out since (else nothing is claimed).
  if (trashed_at.empty() || !expect) return Status::Ok();
  const Status st = MeasureForRemoval(trashed_at, freed, &before.id, disk);
  // A file system mounted inside meanwhile went with it: say so, rather than
  // let the Trash be emptied over it unawares.
  if (st.Is(ErrorKind::kMountPoint)) return st;
  if (!st.ok()) *freed = FreedSpace{};
  return Status::Ok();
}

}  // namespace

Status CheckNotInTrash(const std::string& path, const std::string& real, const Trashes& trashes) {
  // The resolved path is looked up folder by folder; the given one needs it
  // only when it reads otherwise.
  const bool in_trash = trashes.Holds(real) || (path != real && trashes.Holds(path));
  return in_trash ? InTrashStatus() : Status::Ok();
}

Status CheckRemovalPath(const std::string& path) {
  const Status refused = platform::InvalidPathStatus();
  if (path.empty() || path.find('\0') != std::string::npos) return refused;
  std::string_view last;
  bool any = false;
  for (size_t pos = 0; pos <= path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view c = std::string_view(path).substr(pos, end - pos);
    if (c == "..") return refused;
    if (!c.empty()) {
      last = c;
      any = true;
    }
    pos = end + 1;
  }
  if (!any || last == ".") return refused;
  return Status::Ok();
}

DeleteReport RunDelete(const std::vector<DeleteTarget>& targets, bool permanent, ProgressSink* sink,
                       const Removers& removers, std::stop_token stop,
                       std::chrono::milliseconds in_path_interval) {
  DeleteReport report;
  const Trashes trashes(removers.disk ? *removers.disk : platform::SystemDisk());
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
    const Status st = RemoveOne(target, permanent, removers, trashes, &in_path, &freed);
    if (st.ok()) {
      report.freed_bytes = SaturatingAdd(report.freed_bytes, freed.bytes);
      uint64_t& disk = permanent ? report.freed_disk_bytes : report.trashed_disk_bytes;
      disk = SaturatingAdd(disk, freed.disk);
      ++report.ok;
    } else {
      report.failed.push_back({target.path, st.message(), st.kind(), st.os_detail()});
    }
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
