// Permanent removal with the folders of a tree emptied in parallel. Any
// thread; blocks the caller.
#pragma once

#include <cstdint>
#include <string>

#include "cleaner/remove.h"
#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

// RemoveTree of `path` on `disk` with threads of its own as its pool: the
// same safety and result, with progress told from those threads, one call
// at a time. A removal waits mostly on the file system, so it runs more
// threads than there are cores.
Status RemoveTreeInParallel(const std::string& path, const platform::Identity* expect,
                            FreedSpace* freed, RemovalProgress* progress,
                            platform::Disk& disk = platform::SystemDisk());

}  // namespace vornix
