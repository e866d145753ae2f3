// The scan's verdict on one folder, for callers that hold a path rather than
// a scan (the CLI's clean). Blocks the caller; one thread at a time per
// GitTracking.
#pragma once

#include <string>

#include "core/status.h"
#include "scanner/tracked.h"

namespace vornix {

// Whether a scan would find git tracking files inside the folder `path`: a
// repository inside it with anything staged, or the repository it lies in
// (found from its real path, and from the source of a bind mount it is
// reached through) holding a file inside it. A link is never tracked, nor a
// mount point, nor a path that names nothing. Fails when `path` cannot be resolved: then nobody
// knows.
Status JudgeTracked(const std::string& path, GitTracking* git, bool* tracked);

}  // namespace vornix
