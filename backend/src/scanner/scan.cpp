#include "scanner/scan.h"

#include <algorithm>

#include "platform/fs.h"
#include "scanner/catalogue.h"
#include "scanner/discover.h"

namespace vornix {

Status RunScan(const std::string& root, std::vector<std::string> targets, ProgressSink* sink,
               ScanReport* report) {
  const std::optional<platform::FileInfo> info =
      root.empty() ? std::nullopt : platform::StatFollow(root);
  if (!info || !info->is_directory) return Status::Error("目录不存在: " + root);
  if (targets.empty()) targets = DefaultTargets();

  const Discovery discovery = Discover(root, targets, sink);
  std::vector<FoundDir> dirs = MeasureAll(root, discovery.found, sink);
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const FoundDir& a, const FoundDir& b) { return a.bytes > b.bytes; });
  report->total_bytes = 0;
  for (const FoundDir& d : dirs) report->total_bytes += d.bytes;
  report->total_count = dirs.size();
  report->dirs = std::move(dirs);
  return Status::Ok();
}

}  // namespace vornix
