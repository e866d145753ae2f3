// What kind of failure an OS error number is. Internal to the platform layer:
// no OS number leaves it except as a Status's detail. Pure; any thread.
#pragma once

#include "core/status.h"

namespace vornix::platform {

ErrorKind KindOfOsError(int code);

}  // namespace vornix::platform
