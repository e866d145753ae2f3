// What removing a path would free. Any thread; blocks the caller.
#pragma once

#include <cstdint>
#include <string>

#include "cleaner/remove.h"
#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

// What removing `path` would give back (FreedSpace): the logical
// size of the files it would take away, and the space on the disk of every
// object it would take away, folders included. A link given as the path
// counts as the link (no bytes, its own space); a file counts its size;
// below a directory, links are not followed, and a file or link with several
// names counts once, and only when all of its names lie inside. Fails with the platform's
// mount-point code when a mount point is at or below the path (nothing of
// the path should be removed then); entries that cannot be read are skipped.
// No link is followed on the way to the path (give it the path RealPath
// resolved). With `expect`, the object at `path` must be that one, else
// nothing is measured and the failure says so. Measured on `disk`.
Status MeasureForRemoval(const std::string& path, FreedSpace* freed,
                         const platform::Identity* expect = nullptr,
                         platform::Disk& disk = platform::SystemDisk());

}  // namespace vornix
