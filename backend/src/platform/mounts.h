// Mount points below a path, from the system's own table, so that folders a
// walk cannot read hide none. Any thread.
#pragma once

#include <string>

#include "core/status.h"

namespace vornix::platform {

// Fails with MountedAt(<mount point>) when a file system is mounted at `path`
// or anywhere below it (a link at the end of `path` is the link itself, with
// nothing below it). Ok when there is none, and when the table cannot be
// read (the walks still never enter a mount point they meet).
Status CheckNoMountsBelow(const std::string& path);

}  // namespace vornix::platform
