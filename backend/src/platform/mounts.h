// The mount table's answers (Disk's) on the system's disk, for callers that
// act on it alone. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix::platform {

// SystemDisk().CheckNoMountsBelow(path).
Status CheckNoMountsBelow(const std::string& path);
// SystemDisk().OtherPathsOf(path, mount_id).
std::vector<std::string> OtherPathsOf(const std::string& path, uint64_t mount_id);
// SystemDisk().CheckNotMountPoint(path).
Status CheckNotMountPoint(const std::string& path);

}  // namespace vornix::platform
