// What removing a path would free. Any thread; blocks the caller.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

// The logical size of the files that removing `path` would take away: a link
// given as the path counts as the link (0); a file counts its size; below a
// directory, links are not followed, and a file with several names counts
// once, and only when all of its names lie inside. Fails with the platform's
// mount-point code when a mount point is at or below the path (nothing of
// the path should be removed then); entries that cannot be read are skipped.
// No link is followed on the way to the path (give it the path RealPath
// resolved). With `expect`, the object at `path` must be that one, else
// nothing is measured and the failure says so.
Status MeasureForRemoval(const std::string& path, uint64_t* bytes,
                         const platform::Identity* expect = nullptr);

}  // namespace vornix
