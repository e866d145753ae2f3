#include "scanner/measure.h"

#include "platform/fs.h"
#include "scanner/paths.h"
#include "scanner/split_walk.h"
#include "scanner/tally.h"

namespace vornix {
namespace {

// Walks of a found folder whose folders keep moving under them before its
// figure is given as it is, short, and told.
constexpr int kSteadyAttempts = 3;

// One walk of the found folder into `tally`.
void TallyOnce(const std::string& path, std::optional<platform::Identity> id, Tally* tally,
               platform::Disk& disk) {
  platform::DirReader dir = OpenWaiting([&] { return disk.OpenDir(path, /*follow_link=*/false); });
  if (dir.error().Is(ErrorKind::kOutOfHandles)) tally->incomplete = dir.error().message();
  // Replaced since it was found (a link swapped in on the way, say): the
  // folder that was found is not there to measure.
  if (!dir.valid() || (id && !dir.Is(*id))) return;
  tally->Reach(dir);
  int64_t modified = 0;
  uint64_t allocated = 0;
  dir.OwnTimeAndAllocated(&modified, &allocated);
  tally->Touch(modified);
  tally->Folder(allocated);
  tally->inside = InsideSigns(LastComponent(path));
  WalkSplit(std::move(dir), path, 1, tally);
}

}  // namespace

uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts,
                     platform::Disk& disk) {
  platform::DirReader dir = disk.OpenDir(path, /*follow_link=*/true);
  if (!dir.valid()) {
    if (!(dir.error().Is(ErrorKind::kNotADirectory) || dir.error().Is(ErrorKind::kLink))) return 0;
    platform::FileInfo info;
    return disk.StatFollow(path, &info).ok() && !info.is_directory ? info.size : 0;
  }
  Tally tally = Tally::Asking(artifacts != nullptr);
  WalkSequential(std::move(dir), path, &tally);
  if (artifacts) *artifacts = std::move(tally.artifacts);
  return tally.bytes;
}

void TallyFound(const std::string& path, std::optional<platform::Identity> id, Tally* tally,
                platform::Disk& disk) {
  if (id && id->ino == 0) return;
  // A folder moved or exchanged during the walk may be reached under two
  // names, or one folder under both: walked once, the other missed. Such a
  // walk is done again; the last one's figure never counts a folder twice.
  // The first walk notes folders by what their listings say of themselves,
  // at no cost, and looks the notes over at the end; the next ones look each
  // folder up and pass over one met before, so that only a folder really met
  // twice keeps them going, and the last one's figure holds none twice.
  for (int attempt = 1;; ++attempt) {
    ReachedDirs reached;
    Tally once = tally->Fresh();
    if (attempt == 1) {
      once.note_opened = true;
    } else {
      once.reached = &reached;
    }
    TallyOnce(path, id, &once, disk);
    const bool steady = attempt == 1 ? AllDifferent(&once.opened) : !reached.Twice();
    once.opened = {};
    if (!steady && attempt < kSteadyAttempts && !once.stop.stop_requested()) continue;
    // Stopped after a first walk that met a folder twice: its figure may hold
    // that folder twice, so none is given.
    if (!steady && attempt == 1) once.ForgetSizes();
    if (!steady && once.incomplete.empty()) once.incomplete = platform::MovedStatus().message();
    tally->inside = once.inside;
    tally->Append(std::move(once));
    return;
  }
}

uint64_t MeasureFound(const std::string& path, std::optional<platform::Identity> id,
                      std::vector<std::string>* artifacts, std::string* incomplete,
                      std::stop_token stop, platform::Disk& disk) {
  Tally tally = Tally::Asking(artifacts != nullptr, std::move(stop));
  TallyFound(path, id, &tally, disk);
  if (artifacts) *artifacts = std::move(tally.artifacts);
  if (incomplete) *incomplete = std::move(tally.incomplete);
  return tally.bytes;
}

}  // namespace vornix
