// vornix: the desktop app. Opens the Vornix window and runs until it closes.
//
//   vornix [--automation]
//
// --automation lets WebKitWebDriver drive the window (for the end-to-end
// tests). VORNIX_INSPECTOR=1 turns the web inspector on.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/commands.h"
#include "bridge/job_runner.h"
#include "platform/process.h"
#include "shell/main_window.h"
#include "shell/runtime_check.h"

namespace {

// Also the desktop entry's and the icons' name, so the desktop matches the
// window to its entry.
constexpr char kAppId[] = "dev.vornix.vornix";

[[noreturn]] void Fail(const std::string& reason, int status) {
  std::fprintf(stderr, "could not run the application: %s\n", reason.c_str());
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  vornix::shell::WindowOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      options.automation = true;
    } else {
      Fail(std::string("unknown argument ") + argv[i] + " (usage: vornix [--automation])", 2);
    }
  }
  const char* inspector = std::getenv("VORNIX_INSPECTOR");
  options.inspector = inspector != nullptr && std::strcmp(inspector, "1") == 0;
  const char* quit = std::getenv("VORNIX_QUIT_WHEN_LOADED");
  options.quit_when_loaded = quit != nullptr && std::strcmp(quit, "1") == 0;

  vornix::platform::RaiseFdLimit();
  // Without a GPU, WebKit's GPU raster and compositing run on Mesa's software
  // rasterizer, several times slower than its own CPU raster and drawing
  // straight to the window: take the latter (the raster unless the user has
  // chosen).
  if (!vornix::platform::HasGpuRenderNode()) {
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    options.software_drawing = true;
  }
  g_set_prgname(kAppId);
  g_set_application_name("Vornix");
  // No argv for GTK: --automation is the only argument there is.
  if (!gtk_init_check(nullptr, nullptr)) Fail("cannot open the display", 1);
  if (!vornix::shell::WebRuntimePresent()) {
    vornix::shell::ShowRuntimeMissing(nullptr);
    return 1;
  }

  // Declared before the window, so that jobs are stopped and joined (below)
  // while everything they report to still exists.
  vornix::JobRunner runner;
  vornix::Commands commands(&runner);

  int status = 0;
  std::string error;
  auto window = vornix::shell::MainWindow::Create(
      options,
      [&commands](std::string_view name, const vornix::Json& args,
                  std::shared_ptr<vornix::ProgressSink> sink,
                  std::function<void(vornix::Reply)> done) {
        commands.Invoke(name, args, std::move(sink), std::move(done));
      },
      [&status](int s) {
        status = s;
        gtk_main_quit();
      },
      &error);
  if (!window) Fail(error, 1);
  gtk_main();

  // Stop the jobs still running (a scan ends at its next folder, a clean
  // after the path in hand) and wait for them, then close down in order.
  runner.Shutdown();
  window.reset();
  return status;
}
