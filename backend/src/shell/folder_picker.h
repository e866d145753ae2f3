// The native folder picker: GTK's file chooser (the portal's where one runs),
// modal to the window and non-blocking. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace vornix::shell {

struct PickerRequest {
  std::string title;
  bool directory = true;  // pick folders; false picks files
  bool multiple = false;
};

// Shows the chooser and returns at once. `done` runs once on the main thread
// with the chosen local paths (empty when cancelled) and `request.multiple`.
void OpenPicker(GtkWindow* parent, const PickerRequest& request,
                std::function<void(std::vector<std::string>, bool multiple)> done);

}  // namespace vornix::shell
