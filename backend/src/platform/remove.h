// Permanent removal of a directory tree. Any thread; blocks the caller.
#pragma once

#include <string>

#include "platform/status.h"

namespace vornix::platform {

// Removes `path` and everything below it without ever following a link. A
// symbolic link given as `path` is removed as the link; anything else that is
// not a directory fails with ENOTDIR and stays. Below the path the work goes
// only through directory fds, so a folder swapped for a link during the
// removal never leads outside the tree. Directories without the owner-write
// bit are made writable first. Entries already gone count as removed. EBUSY,
// and ENOTEMPTY on a directory's removal, are retried (50 attempts in all).
// Any other error stops the removal; what was removed stays removed.
Status RemoveTree(const std::string& path);

}  // namespace vornix::platform
