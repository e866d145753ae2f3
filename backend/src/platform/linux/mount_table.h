// The system's mount table as the platform layer's own files use it: which
// names below an open directory are mount points, told without looking at
// them. Internal to the platform layer. Any thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace vornix::platform {

// The mount points below one directory, by the table: the names in it that
// are mount points, and the same for the folders below it that hold any.
struct MountNames {
  std::set<std::string, std::less<>> here;
  std::map<std::string, std::shared_ptr<MountNames>, std::less<>> below;

  bool Holds(std::string_view name) const { return here.find(name) != here.end(); }
  std::shared_ptr<const MountNames> Below(std::string_view name) const {
    const auto it = below.find(name);
    return it == below.end() ? nullptr : it->second;
  }
};

// The mount points below the open directory `fd`, which lies on mount
// `mount_id`, by the table as it is now (read again only when the system says
// it changed); null when there are none, or when the system gives no mount
// ids. Only mounts made on `mount_id` itself count: a walk that never crosses
// into another mount meets no other.
std::shared_ptr<const MountNames> MountNamesBelow(int fd, uint64_t mount_id);

// Whether the table names a mount whose mount point is `canonical` (an
// absolute path with every link resolved).
bool IsTableMountPoint(const std::string& canonical);

}  // namespace vornix::platform
