#include "scanner/judge.h"

#include "platform/fs.h"
#include "scanner/measure.h"

namespace vornix {

Status JudgeTracked(const std::string& path, GitTracking* git, bool* tracked) {
  *tracked = false;
  platform::EntryInfo info;
  const Status st = platform::StatPath(path, &info);
  if (st.Is(ErrorKind::kNotFound)) return Status::Ok();
  if (!st.ok()) return st;
  // A link is never a tracked folder; a mount point is never looked into
  // (it may never answer), and no removal takes it.
  if (info.kind == platform::EntryKind::kSymlink || info.mount_point) return Status::Ok();
  if (info.kind == platform::EntryKind::kDirectory) {
    // Repositories inside, found as the scan's measure finds them.
    Tally tally = Tally::Asking(/*collect=*/false);
    TallyFound(path, info.id, &tally);
    for (const std::string& inside : tally.repositories) {
      if (git->Answer(inside, "") == Tracking::kTracked) {
        *tracked = true;
        return Status::Ok();
      }
    }
  }
  // The repository it lies in, as git finds it.
  return HoldsTrackedFiles(path, tracked, git);
}

}  // namespace vornix
