#include "scanner/measure.h"

#include "platform/fs.h"
#include "scanner/paths.h"
#include "scanner/split_walk.h"
#include "scanner/tally.h"

namespace vornix {
uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts) {
  platform::DirReader dir = platform::DirReader::Open(path, /*follow_link=*/true);
  if (!dir.valid()) {
    if (!platform::IsNotDirectory(dir.error())) return 0;
    const std::optional<platform::FileInfo> info = platform::StatFollow(path);
    return info && !info->is_directory ? info->size : 0;
  }
  Tally tally = Tally::Asking(artifacts != nullptr);
  WalkSequential(std::move(dir), path, &tally);
  if (artifacts) *artifacts = std::move(tally.artifacts);
  return tally.bytes;
}

void TallyFound(const std::string& path, std::optional<platform::Identity> id, Tally* tally) {
  if (id && id->ino == 0) return;
  platform::DirReader dir =
      OpenWaiting([&] { return platform::DirReader::Open(path, /*follow_link=*/false); });
  if (platform::IsOutOfHandles(dir.error())) tally->incomplete = dir.error().message();
  // Replaced since it was found (a link swapped in on the way, say): the
  // folder that was found is not there to measure.
  if (!dir.valid() || (id && !dir.Is(*id))) return;
  tally->Touch(dir.ModifiedTime());
  tally->inside = InsideSigns(LastComponent(path));
  WalkSplit(std::move(dir), path, 1, tally);
}

uint64_t MeasureFound(const std::string& path, std::optional<platform::Identity> id,
                      std::vector<std::string>* artifacts, std::string* incomplete,
                      std::stop_token stop) {
  Tally tally = Tally::Asking(artifacts != nullptr, std::move(stop));
  TallyFound(path, id, &tally);
  if (artifacts) *artifacts = std::move(tally.artifacts);
  if (incomplete) *incomplete = std::move(tally.incomplete);
  return tally.bytes;
}

}  // namespace vornix
