/*
 * Shows a native GTK chooser without blocking and passes the chosen paths to a callback.
 * OpenPicker leaves the dialog and its PickerState to the "response" handler, which collects the
 * paths, releases the dialog and then runs the callback.
 */
#include "shell/folder_picker.h"

#include <memory>
#include <utility>

namespace vornix::shell {
namespace {

struct PickerState {
  std::function<void(std::vector<std::string>, bool)> done;
  bool multiple = false;
};

void OnResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<PickerState*>(data);
  std::vector<std::string> chosen;
  // Any other response, such as cancelling, leaves `chosen` empty, and the callback still runs.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) {
      chosen.emplace_back(static_cast<const char*>(f->data));
    }
    g_slist_free_full(files, g_free);
  }
  // Taken out of the state before the unref, since the state may be freed along with the dialog.
  auto done = std::move(state->done);
  const bool multiple = state->multiple;
  // Drops the reference taken in OpenPicker; the state goes with the dialog.
  g_object_unref(dialog);
  if (done) done(std::move(chosen), multiple);
}

}  // namespace

void OpenPicker(GtkWindow* parent, const PickerRequest& request,
                std::function<void(std::vector<std::string>, bool multiple)> done) {
  // Owned by the "response" handler below, which releases it.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), parent,
      request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), request.multiple);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  auto state = std::make_unique<PickerState>();
  state->done = std::move(done);
  state->multiple = request.multiple;
  // The signal connection owns the state from here on, and its destroy notifier deletes it when
  // the handler is disconnected or the dialog is finalized.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(OnResponse), state.release(),
      [](gpointer data, GClosure*) {
        std::unique_ptr<PickerState> owned(static_cast<PickerState*>(data));
      },
      GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace vornix::shell
