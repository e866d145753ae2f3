// The scan command's work: check the root, discover, measure, sort.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "core/progress.h"
#include "core/status.h"
#include "platform/fs.h"
#include "scanner/found_dir.h"

namespace vornix {

// A folder the scan could not read for want of file handles, or that was
// moved away while it was walked; its contents are missing from the report.
struct UnreadDir {
  std::string path;  // UTF-8 text
  std::string error;
};

struct ScanReport {
  std::vector<FoundDir> dirs;  // largest first; equal sizes in walk order
  uint64_t total_bytes = 0;
  uint64_t total_count = 0;
  // Found folders left out of `dirs` because their path is not valid text:
  // the text would name another folder, or none. Largest first.
  std::vector<FoundDir> unlisted;
  std::vector<UnreadDir> unread;
};

// The text of a scan refused for its root.
inline constexpr char kNoSuchFolder[] = "目录不存在: ";

// Scans `root` for folders named in `targets`, or in the default list when
// `targets` is empty. The paths it lists begin with `root` exactly as given,
// unless it has a "." or ".." component: then with its canonical path (links
// resolved), so that every path listed is one a removal takes
// (CheckRemovalPath). Fails with kNoSuchFolder + root
// when the root is not an existing directory, the kind telling why (see
// core/status.h), and with the system's text + ": " + root when it cannot
// be listed; then nothing is emitted.
// Blocks the calling thread; measurement runs on the parallel work pool, one
// thread per core, or, once the scan finds its listings coming from the disk,
// four per core (the threads then mostly wait on it).
// When `stop` is requested the scan ends at its next folder and fails with
// kCancelledCode; no event follows. The scan reads `disk` (the repositories'
// indexes excepted: git's files are read from the system's disk).
Status RunScan(const std::string& root, std::vector<std::string> targets, ProgressSink* sink,
               ScanReport* report, std::stop_token stop = {},
               platform::Disk& disk = platform::SystemDisk());

// How long a stopped scan is waited for before it is left to itself.
inline constexpr std::chrono::milliseconds kStopGrace{500};

// RunScan on a thread of its own, for callers that must answer a stop
// promptly: once `stop` is requested the call returns within kStopGrace,
// also when a worker of the scan is stuck in the kernel (on a file system
// that never answers) and the scan cannot end. Such a scan is left behind:
// it keeps running on its threads, on copies of its arguments and a report
// of its own, and its later events are dropped (none reaches `sink` after
// the return); the call then fails with kCancelledCode and sets
// `*left_behind`. Otherwise it answers as RunScan. `disk` must outlive a
// scan left behind too.
Status RunScanAnswering(const std::string& root, std::vector<std::string> targets,
                        ProgressSink* sink, ScanReport* report, std::stop_token stop = {},
                        bool* left_behind = nullptr, platform::Disk& disk = platform::SystemDisk());

}  // namespace vornix
