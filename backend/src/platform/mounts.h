// Mount points below a path, from the system's own table, so that folders a
// walk cannot read hide none. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix::platform {

// Fails with MountedAt(<mount point>) when a file system is mounted at `path`
// or anywhere below it (a link at the end of `path` is the link itself, with
// nothing below it). Mount points are compared inside the file system that
// holds them, so one is found also when `path` reaches the folder through
// another bind mount that does not show it. Fails (EIO) when this cannot be
// told: the mount table or the folder's own path cannot be read. Ok for a
// path that names nothing (the removal says why).
Status CheckNoMountsBelow(const std::string& path);

// The other paths that the folder at `path` (absolute, without links, on mount
// `mount_id` as its identity says) can be reached by: where `path` lies in a
// bind mount of a folder inside a file system, the same folder through each
// other mount of that file system that shows it; the mount that shows most
// of the file system comes first. Empty when there are none or the table
// cannot be read.
std::vector<std::string> OtherPathsOf(const std::string& path, uint64_t mount_id);

// Fails with MountedAt(path) when the mount table names a mount point at
// `path`, told from the table and the path of its parent alone: the mounted
// file system is never asked, so one that does not answer cannot stall the
// caller. Ok for anything else, also for a path that names nothing.
Status CheckNotMountPoint(const std::string& path);

}  // namespace vornix::platform
