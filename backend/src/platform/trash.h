// Whether the system's Trash takes a path (Disk's answer on the system's
// disk), for callers that act on it alone. Any thread; blocks the caller.
#pragma once

#include <string>

#include "core/status.h"

namespace vornix::platform {

// SystemDisk().CheckTrashTakes(path).
Status CheckTrashTakes(const std::string& path);

// How every failed Trash move's text begins, whichever part failed.
inline constexpr char kTrashFailed[] = "Trash operation failed: ";

// `s` in double quotes, with '"' and '\\' escaped and a NUL written "\\0":
// how a Trash failure's text names a path.
std::string Quote(const std::string& s);

}  // namespace vornix::platform
