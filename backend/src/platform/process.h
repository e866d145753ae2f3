// Process-wide settings. Call from the main thread at start.
#pragma once

namespace vornix::platform {

// Lifts the soft limit on open files to the hard limit: parallel walks keep
// directory fds open, and running out would silently shrink their results.
void RaiseFdLimit();

}  // namespace vornix::platform
