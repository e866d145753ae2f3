// Whether the system's Trash takes a path (Disk's answer on the system's
// disk), for callers that act on it alone. Any thread; blocks the caller.
#pragma once

#include <string>

#include "core/status.h"

namespace vornix::platform {

// SystemDisk().CheckTrashTakes(path).
Status CheckTrashTakes(const std::string& path);

}  // namespace vornix::platform
