// A stand-in for the desktop's file manager, for tests. It owns
// org.freedesktop.FileManager1 on the session bus that DBUS_SESSION_BUS_ADDRESS
// names and records every call:
//
//   fake_file_manager LOG [READY]
//
// Each ShowItems, ShowFolders or ShowItemProperties call appends one line to
// the file LOG, written before the call is answered: the method's name and
// its URIs, each after a space ("ShowItems file:///tmp/a%20b\n"). Once it owns
// the name it prints "ready\n" on stdout and, when READY is given, creates
// that file. SIGTERM or SIGINT ends it with 0; it exits with 1 when it cannot
// own the name or loses it, with 2 on a wrong command line.
//
// CMake puts it at ${CMAKE_BINARY_DIR}/backend/tests/fake_file_manager.
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr char kName[] = "org.freedesktop.FileManager1";
constexpr char kPath[] = "/org/freedesktop/FileManager1";
constexpr char kInterface[] = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

struct FileClose {
  void operator()(FILE* f) const { fclose(f); }
};
struct MainLoopUnref {
  void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

struct State {
  std::string log;
  std::string ready;
  GMainLoop* loop = nullptr;
  GDBusNodeInfo* node = nullptr;
  int status = 0;
};

void OnCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
            GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  const auto* state = static_cast<State*>(data);
  std::string line = method;
  const char** raw = nullptr;
  const char* startup_id = nullptr;
  g_variant_get(params, "(^a&s&s)", &raw, &startup_id);
  const std::unique_ptr<const char*, GFree> uris(raw);  // the strings stay in `params`
  for (const char* const* u = uris.get(); *u; ++u) line += std::string(" ") + *u;
  line += "\n";
  const std::unique_ptr<FILE, FileClose> f(fopen(state->log.c_str(), "a"));
  if (!f || fputs(line.c_str(), f.get()) < 0 || fflush(f.get()) != 0) {
    g_dbus_method_invocation_return_error(invocation, G_IO_ERROR, G_IO_ERROR_FAILED,
                                          "cannot write %s", state->log.c_str());
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void OnBusAcquired(GDBusConnection* bus, const char*, gpointer data) {
  auto* state = static_cast<State*>(data);
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  if (g_dbus_connection_register_object(bus, kPath, state->node->interfaces[0], &vtable, state,
                                        nullptr, nullptr) == 0) {
    state->status = 1;
    g_main_loop_quit(state->loop);
  }
}

void OnNameAcquired(GDBusConnection*, const char*, gpointer data) {
  const auto* state = static_cast<State*>(data);
  if (!state->ready.empty()) {
    const std::unique_ptr<FILE, FileClose> f(fopen(state->ready.c_str(), "w"));
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
}

void OnNameLost(GDBusConnection*, const char*, gpointer data) {
  auto* state = static_cast<State*>(data);
  state->status = 1;
  g_main_loop_quit(state->loop);
}

gboolean OnSignal(gpointer data) {
  g_main_loop_quit(static_cast<State*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: fake_file_manager LOG [READY]\n", stderr);
    return 2;
  }
  State state;
  state.log = argv[1];
  if (argc == 3) state.ready = argv[2];
  const std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
  const std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
      g_dbus_node_info_new_for_xml(kInterface, nullptr));
  state.loop = loop.get();
  state.node = node.get();
  g_unix_signal_add(SIGTERM, OnSignal, &state);
  g_unix_signal_add(SIGINT, OnSignal, &state);
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     OnBusAcquired, OnNameAcquired, OnNameLost, &state, nullptr);
  g_main_loop_run(loop.get());
  g_bus_unown_name(owner);
  return state.status;
}
