// Moving a path to the user's Trash (freedesktop.org Trash, through GIO).
// Any thread; blocks the caller.
#pragma once

#include <string>

#include "platform/status.h"

namespace vornix::platform {

// Moves `path` to the Trash: the path is made absolute, its parent resolved to
// its canonical form and its last component kept, so a link at the end goes
// to the Trash as the link. Never falls back to deleting. Failures read
// "Trash operation failed: <kind> <details>".
Status MoveToTrash(const std::string& path);

}  // namespace vornix::platform
