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

  // Found folders are measured while the walk goes on looking for more.
  Measurer measurer(root, sink);
  Discover(root, targets, sink, [&](const std::string& path) { measurer.Add(path); });
  std::vector<FoundDir> dirs = measurer.Finish();
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const FoundDir& a, const FoundDir& b) { return a.bytes > b.bytes; });
  report->total_bytes = 0;
  for (const FoundDir& d : dirs) report->total_bytes += d.bytes;
  report->total_count = dirs.size();
  report->dirs = std::move(dirs);
  return Status::Ok();
}

}  // namespace vornix
