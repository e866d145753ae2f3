// The web runtime's helper processes. WebKit aborts the whole process when it
// cannot spawn them, so their presence is checked before any web view exists.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace vornix::shell {

// True when WebKit's web and network process executables are in place.
bool WebRuntimePresent();

// Tells the user (message dialog, and stderr) that the web runtime could not
// be found and must be installed; returns when the dialog is closed.
void ShowRuntimeMissing(GtkWindow* parent);

}  // namespace vornix::shell
