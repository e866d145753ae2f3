// The app's one window: a GTK window whose client area is a WebKit web view
// showing the compiled-in page from vornix://app/, with the bridge attached.
//
// Main thread only. Create() shows the window; when the window goes away
// (closed by the user, or by WebDriver in automation mode) `on_closed` runs
// with the exit status the process should end with.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/glib_ptr.h"
#include "shell/bridge_host.h"

namespace vornix::shell {

struct WindowOptions {
  bool automation = false;        // let WebKitWebDriver drive this window
  bool inspector = false;         // web inspector available (context menu)
  bool quit_when_loaded = false;  // close once the page has loaded (start-up benchmarks)
  // Draw without GL: where there is no GPU, GL is Mesa's software rasterizer,
  // and compositing through it costs more than drawing the page itself.
  bool software_drawing = false;
};

class MainWindow {
 public:
  // Null and `*error` set when the window or the web view cannot be made.
  // `invoke` runs the page's commands (Commands::Invoke in the app).
  static std::unique_ptr<MainWindow> Create(const WindowOptions& options, InvokeFn invoke,
                                            std::function<void(int status)> on_closed,
                                            std::string* error);
  MainWindow() = default;  // use Create()
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

 private:
  bool Build(const WindowOptions& options, InvokeFn invoke, std::string* error);
  void Close(int status);

  static void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult*, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void OnViewClose(WebKitWebView*, gpointer self);
  static void OnWindowDestroy(GtkWidget*, gpointer self);
  static void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  static WebKitWebView* OnCreateAutomationView(WebKitAutomationSession*, gpointer self);

  std::function<void(int)> on_closed_;
  bool inspector_ = false;
  bool quit_when_loaded_ = false;
  GObjectPtr<WebKitWebsiteDataManager> data_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GtkWidget* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by window_
  std::unique_ptr<BridgeHost> bridge_;
  bool page_loaded_once_ = false;
  bool reloaded_after_crash_ = false;
  bool closing_ = false;
};

}  // namespace vornix::shell
