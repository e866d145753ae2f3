/* The floor of a window's start and memory: a minimal GTK 3 + WebKitGTK 4.1
 * window that loads a one-line page from a custom scheme, as the app does.
 *   floor            stays open (for memory figures)
 *   floor --quit     quits once the page has loaded (for start-up figures)
 * Software raster as the app picks it where there is no GPU. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean quit_when_loaded;

static void on_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  static const char page[] = "<!doctype html><meta charset=utf-8><p>floor</p>";
  GInputStream* body = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  webkit_uri_scheme_request_finish(request, body, sizeof page - 1, "text/html");
  g_object_unref(body);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  if (event == WEBKIT_LOAD_FINISHED && quit_when_loaded) gtk_main_quit();
}

int main(int argc, char** argv) {
  quit_when_loaded = argc > 1 && strcmp(argv[1], "--quit") == 0;
  if (!g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS))
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  gtk_init(NULL, NULL);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "floor", on_request, NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 760);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
