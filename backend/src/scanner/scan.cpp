#include "scanner/scan.h"

#include <algorithm>

#include "platform/fs.h"
#include "platform/mounts.h"
#include "scanner/catalogue.h"
#include "scanner/discover.h"

namespace vornix {

Status RunScan(const std::string& root, std::vector<std::string> targets, ProgressSink* sink,
               ScanReport* report, std::stop_token stop) {
  const std::optional<platform::FileInfo> info =
      root.empty() ? std::nullopt : platform::StatFollow(root);
  if (!info || !info->is_directory) return Status::Error("目录不存在: " + root);
  if (targets.empty()) targets = DefaultTargets();

  // Every folder is looked at for a mount point only when the table shows
  // one below the root (a mount made during the scan may then be missed).
  const bool check_mounts = platform::MountsBelow(platform::DirReader::Open(root, true));
  // Found folders are measured while the walk goes on looking for more.
  Measurer measurer(root, sink, /*attribute=*/false, stop, check_mounts);
  Discovery discovery = Discover(
      root, targets, sink,
      [&](const std::string& path, const platform::Identity& id) { measurer.Add(path, id); }, stop,
      check_mounts);
  if (stop.stop_requested()) {
    measurer.Abandon();
    return Status::Error("cancelled", kCancelledCode);
  }
  std::vector<FoundDir> dirs = measurer.Finish();
  if (stop.stop_requested()) return Status::Error("cancelled", kCancelledCode);
  for (size_t i = 0; i < dirs.size(); ++i) dirs[i].project = std::move(discovery.projects[i]);
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const FoundDir& a, const FoundDir& b) { return a.bytes > b.bytes; });
  *report = ScanReport();
  for (auto& [path, error] : discovery.unread) {
    report->unread.push_back({std::move(path), std::move(error)});
  }
  for (FoundDir& d : dirs) {
    if (!d.incomplete.empty()) report->unread.push_back({d.path, d.incomplete});
    if (!d.exact_path) {
      report->unlisted.push_back(std::move(d));
      continue;
    }
    report->total_bytes += d.bytes;
    report->dirs.push_back(std::move(d));
  }
  report->total_count = report->dirs.size();
  return Status::Ok();
}

}  // namespace vornix
