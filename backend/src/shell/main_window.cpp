/*
 * Builds the application's one window around a WebKit view of the embedded page and reports its
 * end through a closing callback. Create runs Build, which prepares the web context, the bridge
 * script, the GTK window, the view and its signals, and starts the load last. From then on the
 * static handlers take over: they serve the page from memory, keep navigation on it, pause the
 * bridge while it loads and bring it back after a crash. Many of them hold the MainWindow as a raw
 * pointer, so it must not move or die before its window.
 */
#include "shell/main_window.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/assets.h"
#include "shell/embedded_file.h"
#include "shell/runtime_check.h"

namespace vornix::shell {
namespace {

constexpr char kScheme[] = "vornix";
// Must begin with kAppOrigin, or OnDecidePolicy would refuse the first load, and its scheme must
// be kScheme, or OnSchemeRequest would not be asked for it.
constexpr char kStartPage[] = "vornix://app/index.html";
constexpr int kStartWidth = 1080, kStartHeight = 760;
constexpr int kMinWidth = 820, kMinHeight = 560;
// The page's own background, shown until the page paints.
constexpr GdkRGBA kBackground = {0x0f / 255.0, 0x11 / 255.0, 0x15 / 255.0, 1.0};

// Drops one reference per pixbuf along with the list cells, so whatever goes into the list must
// bring a reference of its own.
struct PixbufListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// The window icons, largest last; empty if none could be decoded.
std::unique_ptr<GList, PixbufListFree> LoadIcons() {
  GList* icons = nullptr;
  // An icon that fails to unpack or decode is skipped, but a loader that cannot be created ends
  // the loop, as the later icons need the same one.
  for (const EmbeddedFile* f = kIconFiles; f->key != nullptr; ++f) {
    const std::optional<std::string> png = Contents(*f);
    if (!png) continue;
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) break;
    const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()),
                                            png->size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
    // The loader owns this pixbuf and is released at the end of the pass, so the list takes a
    // reference of its own. Closing first finishes the decoding and reports a truncated image.
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) icons = g_list_append(icons, g_object_ref(pixbuf));
  }
  return std::unique_ptr<GList, PixbufListFree>(icons);
}

std::string DataDir(const char* base) {
  GCharPtr path(g_build_filename(base, "vornix", nullptr));
  return path.get();
}

// Only what helps inside a text field (and the inspector when it is on); no
// reload, no back/forward, no opening or saving of links and images.
bool KeepInMenu(WebKitContextMenuAction action, bool inspector) {
  // The default refuses, so separators and any action not named here are dropped.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return true;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return inspector;
    default:
      return false;
  }
}

}  // namespace

// `error` must not be null, as Build writes to it on failure. A half-built window is then torn
// down by the destructor, which sets `closing_` first, so `on_closed` is not called for a window
// that never opened.
std::unique_ptr<MainWindow> MainWindow::Create(const WindowOptions& options, InvokeFn invoke,
                                               std::function<void(int)> on_closed,
                                               std::string* error) {
  auto window = std::make_unique<MainWindow>();
  window->on_closed_ = std::move(on_closed);
  if (!window->Build(options, std::move(invoke), error)) return nullptr;
  return window;
}

// With `closing_` set, the destroy signal raised below ends in a Close that does nothing. The
// bridge goes before the window because it needs the view alive. If the user has already closed
// the window, OnWindowDestroy has nulled `window_` and there is nothing left to destroy.
MainWindow::~MainWindow() {
  closing_ = true;
  bridge_.reset();
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

bool MainWindow::Build(const WindowOptions& options, InvokeFn invoke, std::string* error) {
  inspector_ = options.inspector;
  quit_when_loaded_ = options.quit_when_loaded;

  // The page's local storage (its language choice) lives in the user's data
  // directory for Vornix and so survives restarts.
  const std::string data_dir = DataDir(g_get_user_data_dir());
  const std::string cache_dir = DataDir(g_get_user_cache_dir());
  data_.reset(WEBKIT_WEBSITE_DATA_MANAGER(
      webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                      "base-cache-directory", cache_dir.c_str(), nullptr)));
  context_.reset(webkit_web_context_new_with_website_data_manager(data_.get()));
  if (!data_ || !context_) {
    *error = "cannot create the web context";
    return false;
  }
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme has to be known to the context before the load at the end of Build, which is
  // answered through it.
  webkit_web_context_register_uri_scheme(context_.get(), kScheme, OnSchemeRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  // Automation needs both this permission on the context and the matching property on the view
  // below.
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(OnAutomationStarted), this);
  }

  content_.reset(webkit_user_content_manager_new());
  const EmbeddedFile* script_file = FindFile(kShellScripts, "/bridge.js");
  const std::optional<std::string> script =
      script_file != nullptr ? Contents(*script_file) : std::nullopt;
  if (!script) {
    *error = "the bridge script is missing from the executable";
    return false;
  }
  const std::string allowed = std::string(kAppOrigin) + "*";
  const std::array<const char*, 2> allow_list = {allowed.c_str(), nullptr};
  g_autoptr(WebKitUserScript) user_script = webkit_user_script_new(
      script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
  webkit_user_content_manager_add_script(content_.get(), user_script);

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options.inspector);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (options.software_drawing)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_ == nullptr) {
    *error = "cannot create the window";
    return false;
  }
  gtk_window_set_title(GTK_WINDOW(window_), "Vornix");
  gtk_window_set_default_size(GTK_WINDOW(window_), kStartWidth, kStartHeight);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  // GTK keeps its own references to the icons, so the list can be freed at the end of this block.
  // The default list covers other windows of the process that set no icon.
  if (auto icons = LoadIcons(); icons) {
    gtk_window_set_default_icon_list(icons.get());
    gtk_window_set_icon_list(GTK_WINDOW(window_), icons.get());
  }
  // Connected before the view is made, so that if a later step fails, the destructor's destroy
  // still passes through OnWindowDestroy.
  g_signal_connect(window_, "destroy", G_CALLBACK(OnWindowDestroy), this);

  // The context, the content manager and the automation flag can be set only while the view is
  // constructed, hence the property list instead of setters afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content_.get(), "settings", settings,
                                       "is-controlled-by-automation", options.automation, nullptr));
  if (view_ == nullptr) {
    *error = "cannot create the web view";
    return false;
  }
  // A size request on the view, not on the window, so that client-side
  // decorations come on top of the minimum instead of eating into it.
  gtk_widget_set_size_request(GTK_WIDGET(view_), kMinWidth, kMinHeight);
  webkit_web_view_set_background_color(view_, &kBackground);
  // The container takes over the view's floating reference, so the view lives and dies with the
  // window and `view_` is only a borrowed pointer.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnViewClose), this);

  // Created before the load starts, so that the message handler is registered by the time the
  // injected script runs and no load event finds the bridge absent.
  bridge_ =
      std::make_unique<BridgeHost>(view_, content_.get(), std::move(invoke), GTK_WINDOW(window_));

  webkit_web_view_load_uri(view_, kStartPage);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

// The first call decides the status. After a failed start calls Close(1), the Close(0) from the
// window's destruction is ignored. `closing_` is set before the callback, so a callback that
// destroys the window cannot be entered again from here.
void MainWindow::Close(int status) {
  if (closing_) return;
  closing_ = true;
  if (on_closed_) on_closed_(status);
}

// Serves one request from kPageFiles. An unknown path, a URI outside kAppOrigin and a file that
// does not unpack all end in the same not-found error.
void MainWindow::OnSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file =
      g_str_has_prefix(uri, kAppOrigin) ? FindFile(kPageFiles, path) : nullptr;
  std::optional<std::string> body = file != nullptr ? Contents(*file) : std::nullopt;
  if (!body) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const gsize size = body->size();
  // The bytes are copied because WebKit may read the stream after this handler has returned and
  // `body` is gone.
  g_autoptr(GBytes) bytes = g_bytes_new_take(g_memdup2(body->data(), size), size);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, ContentTypeFor(path));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// Returning TRUE means the decision has been made here, while FALSE leaves it to WebKit's default
// handling.
gboolean MainWindow::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && g_str_has_prefix(uri, kAppOrigin)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Nothing is ever downloaded.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

GtkWidget* MainWindow::OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no new windows
}

gboolean MainWindow::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                   WebKitHitTestResult*, gpointer self) {
  const bool inspector = static_cast<MainWindow*>(self)->inspector_;
  // Items are collected first and removed afterwards, since removing one during the walk would
  // change the list being walked.
  std::vector<WebKitContextMenuItem*> drop;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    if (!KeepInMenu(webkit_context_menu_item_get_stock_action(item), inspector)) {
      drop.push_back(item);
    }
  }
  for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

void MainWindow::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Load signals may still arrive while the window is being destroyed, when OnWindowDestroy has
  // already dropped the bridge.
  if (!window->bridge_) return;
  // Events queue up in the bridge from here until the load has finished, when SetPageReady(true)
  // sends what has gathered.
  if (event == WEBKIT_LOAD_STARTED) window->bridge_->SetPageReady(false);
  if (event == WEBKIT_LOAD_FINISHED) {
    window->page_loaded_once_ = true;
    window->reloaded_after_crash_ = false;
    window->bridge_->SetPageReady(true);
    if (window->quit_when_loaded_ && window->on_closed_) window->on_closed_(0);
  }
}

void MainWindow::OnWebProcessTerminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // An end brought about by the application itself, or during closing, is no crash and needs no
  // recovery.
  if (window->closing_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (window->bridge_) window->bridge_->SetPageReady(false);
  if (!window->page_loaded_once_) {
    // The web process died before the page ever came up: as good as missing.
    gtk_widget_hide(window->window_);
    ShowRuntimeMissing(nullptr);
    window->Close(1);
    return;
  }
  // A crash after the page was up: bring the page back once per good load.
  if (!window->reloaded_after_crash_) {
    // Cleared again only by a finished load. A second crash during the reload therefore finds it
    // set and stops there, which prevents an endless crash and reload loop.
    window->reloaded_after_crash_ = true;
    webkit_web_view_load_uri(view, kStartPage);
  }
}

void MainWindow::OnViewClose(WebKitWebView*, gpointer self) {
  // window.close() from WebDriver (or the page): the window goes with it.
  auto* window = static_cast<MainWindow*>(self);
  // The destroy signal leads to OnWindowDestroy, which reports the closing with status 0.
  if (window->window_ != nullptr) gtk_widget_destroy(window->window_);
}

void MainWindow::OnWindowDestroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Nothing more goes to the page: the view is being destroyed.
  window->bridge_.reset();
  // GTK is already destroying both widgets, so the pointers are cleared to keep the destructor and
  // OnViewClose from destroying the window again. Close comes last, because its callback may
  // delete this object.
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->Close(0);
}

// Names the application to the automation session and connects the handler that gives the session
// its view.
void MainWindow::OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vornix");
  webkit_application_info_set_version(info, VORNIX_VERSION_MAJOR, VORNIX_VERSION_MINOR,
                                      VORNIX_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(OnCreateAutomationView), self);
}

WebKitWebView* MainWindow::OnCreateAutomationView(WebKitAutomationSession*, gpointer self) {
  // The one window is the only browsing context there will ever be.
  return static_cast<MainWindow*>(self)->view_;
}

}  // namespace vornix::shell
