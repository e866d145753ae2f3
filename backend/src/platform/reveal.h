// Showing a folder in the desktop's file manager. Any thread, but it may
// block for seconds (it waits on the session bus), so never on the window's.
#pragma once

#include <stop_token>
#include <string>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix::platform {

// How long the file manager has to answer before the fallback is taken.
inline constexpr int kRevealTimeoutMs = 5000;

// Shows the folder `path` selected in the file manager: ShowItems of
// org.freedesktop.FileManager1 on the session bus, which may start one.
// When that fails (no session bus, no such service, an error reply, no
// answer within kRevealTimeoutMs) it opens the folder's parent with the
// desktop's default handler instead; when that fails too, the failure
// names both reasons. That launch needs the session bus too when there is
// one: a bus that takes connections but does not answer within
// kRevealTimeoutMs fails it. So the call ends within twice kRevealTimeoutMs
// (plus the launch), whatever the bus does.
//
// Refused before anything is asked, with the system's text:
//   an empty path, one holding a NUL, a relative path, a `..` component or
//   a last `.` (EINVAL; the parent must be the one the path names);
//   a path that names nothing (ENOENT, or what else looking it up gives);
//   a file, and a symbolic link even to a folder (ENOTDIR: links are never
//   followed, not even with a trailing `/`);
//   a mount point the mount table names (MountedAt(path)), which is never
//   looked at: the file system there may never answer.
// Trailing `/` are ignored. A stop request ends the wait at once and fails
// with kCancelled, without the fallback. The checks ask `disk`; the file
// manager is the desktop's, and sees the system's disk.
Status RevealInFileManager(const std::string& path, std::stop_token stop = {},
                           Disk& disk = SystemDisk());

}  // namespace vornix::platform
