#include "scanner/measure.h"

#include "platform/fs.h"
#include "scanner/split_walk.h"
#include "scanner/tally.h"

namespace vornix {
namespace {

// Measures the open directory `dir`, in one go or split across the pool.
uint64_t MeasureDir(platform::DirReader dir, const std::string& path,
                    std::vector<std::string>* artifacts, bool split,
                    std::string* incomplete = nullptr, std::stop_token stop = {},
                    bool check_mounts = true) {
  Tally tally;
  tally.collect = artifacts != nullptr;
  tally.stop = std::move(stop);
  tally.check_mounts = check_mounts;
  if (split) {
    WalkSplit(std::move(dir), path, 1, &tally);
  } else {
    WalkSequential(std::move(dir), path, &tally);
  }
  if (artifacts) *artifacts = std::move(tally.artifacts);
  if (incomplete) *incomplete = std::move(tally.incomplete);
  return tally.bytes;
}

}  // namespace

uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts) {
  platform::DirReader dir = platform::DirReader::Open(path, /*follow_link=*/true);
  if (!dir.valid()) {
    if (!platform::IsNotDirectory(dir.error())) return 0;
    const std::optional<platform::FileInfo> info = platform::StatFollow(path);
    return info && !info->is_directory ? info->size : 0;
  }
  return MeasureDir(std::move(dir), path, artifacts, /*split=*/false);
}

uint64_t MeasureFound(const std::string& path, std::optional<platform::Identity> id,
                      std::vector<std::string>* artifacts, std::string* incomplete,
                      std::stop_token stop, bool check_mounts) {
  if (id && id->ino == 0) return 0;
  platform::DirReader dir =
      OpenWaiting([&] { return platform::DirReader::Open(path, /*follow_link=*/false); });
  if (platform::IsOutOfHandles(dir.error()) && incomplete) *incomplete = dir.error().message();
  // Replaced since it was found (a link swapped in on the way, say): the
  // folder that was found is not there to measure.
  if (!dir.valid() || (id && !dir.Is(*id))) return 0;
  return MeasureDir(std::move(dir), path, artifacts, /*split=*/true, incomplete, std::move(stop),
                    check_mounts);
}

}  // namespace vornix
