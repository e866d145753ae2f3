/*
 * Looks for WebKit's two helper executables in a directory fixed at compile time, and reports
 * their absence on stderr and in a modal dialog.
 */
#include "shell/runtime_check.h"

#include "platform/linux/glib_ptr.h"

namespace vornix::shell {

bool WebRuntimePresent() {
  // Both must be there: the first one that is missing or not executable ends the check with false.
  for (const char* name : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
    GCharPtr path(g_build_filename(VORNIX_WEBKIT_EXEC_DIR, name, nullptr));
    if (!g_file_test(path.get(), G_FILE_TEST_IS_EXECUTABLE)) return false;
  }
  return true;
}

void ShowRuntimeMissing(GtkWindow* parent) {
  constexpr char kTitle[] = "The web runtime could not be found";
  constexpr char kText[] =
      "Vornix needs WebKitGTK 4.1 (Debian and Ubuntu package libwebkit2gtk-4.1-0) to show its "
      "window, and its web process could not be started. Please install it and start Vornix "
      "again.";
  // Printed first, because gtk_dialog_run blocks until the user answers.
  g_printerr("vornix: %s. %s\n", kTitle, kText);
  // GTK takes a printf format here, so the text goes in through "%s".
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", kTitle);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kText);
  gtk_window_set_title(GTK_WINDOW(dialog), "Vornix");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace vornix::shell
