#include "cleaner/delete.h"

#include <algorithm>

#include "cleaner/freed.h"
#include "platform/fs.h"
#include "platform/mounts.h"

namespace vornix {
namespace {

// Removes one path, returning what it freed in `freed`.
Status RemoveOne(const std::string& path, bool permanent, const Removers& removers,
                 uint64_t* freed) {
  *freed = 0;
  if (Status st = CheckRemovalPath(path); !st.ok()) return st;
  // Also mounts in folders no walk could read.
  if (Status st = platform::CheckNoMountsBelow(path); !st.ok()) return st;
  if (permanent) return removers.permanently(path, freed);

  // A tree holding a mount point is not moved (a mount seen here is one the
  // table did not show yet).
  uint64_t seen = 0;
  if (Status st = MeasureForRemoval(path, &seen); !st.ok()) return st;
  platform::EntryInfo before;
  const bool known = platform::StatPath(path, &before).ok();
  std::string trashed_at;
  if (Status st = removers.to_trash(path, &trashed_at); !st.ok()) return st;
  // Still there: the very object that was to move, not a new one made since.
  platform::EntryInfo after;
  if (known && platform::StatPath(path, &after).ok() && after.id == before.id) {
    return Status::Error(kStillThere);
  }
  if (!known && platform::Exists(path)) return Status::Error(kStillThere);
  // What went is what arrived: the very item, found where the move put it,
  // whatever was swapped in or out since (else nothing is claimed).
  if (trashed_at.empty() || !known) return Status::Ok();
  const Status st = MeasureForRemoval(trashed_at, freed, &before.id);
  // A file system mounted inside meanwhile went with it: say so, rather than
  // let the Trash be emptied over it unawares.
  if (st.os_code() == platform::kMountPointCode) return st;
  if (!st.ok()) *freed = 0;
  return Status::Ok();
}

}  // namespace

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

DeleteReport RunDelete(const std::vector<std::string>& paths, bool permanent, ProgressSink* sink,
                       const Removers& removers, std::stop_token stop) {
  DeleteReport report;
  uint64_t done = 0;
  for (const std::string& path : paths) {
    if (stop.stop_requested()) break;
    uint64_t freed = 0;
    const Status st = RemoveOne(path, permanent, removers, &freed);
    if (st.ok()) {
      report.freed_bytes += freed;
      ++report.ok;
    } else {
      report.failed.push_back({path, st.message()});
    }
    Progress p;
    p.phase = "delete";
    p.done = ++done;
    p.total = paths.size();
    p.current = path;
    p.found = paths.size();
    p.bytes_so_far = report.freed_bytes;
    sink->Emit(kDeleteProgress, p);
  }
  return report;
}

}  // namespace vornix
