#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/fs.h"
#include "platform/linux/glib_ptr.h"
#include "platform/reveal.h"
#include "platform/text.h"

namespace vornix::platform {
namespace {

constexpr char kBusName[] = "org.freedesktop.FileManager1";
constexpr char kObjectPath[] = "/org/freedesktop/FileManager1";

// Cancels `cancellable` once `timeout` has passed, unless destroyed before.
// The sync D-Bus calls have no deadline of their own for connecting.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
      : thread_([this, cancellable, timeout](std::stop_token disarmed) {
          std::mutex mu;
          std::condition_variable_any cv;
          std::unique_lock lock(mu);
          cv.wait_for(lock, disarmed, timeout, [] { return false; });
          if (disarmed.stop_requested()) return;
          passed_ = true;
          g_cancellable_cancel(cancellable);
        }) {}
  bool passed() const { return passed_; }

 private:
  std::atomic<bool> passed_ = false;
  std::jthread thread_;  // declared last: stopped and joined first
};

// The folder refusals of the contract; `path` loses its trailing slashes.
Status CheckFolder(Disk& disk, std::string* path) {
  std::string& p = *path;
  // "/" itself can be shown.
  const PathFault fault = FormFault(p, /*absolute_only=*/true);
  if (fault != PathFault::kNone && fault != PathFault::kNoName) return FormStatus(fault);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // A file system that never answers would stall the look below, and the
  // file manager after it.
  if (Status st = disk.CheckNotMountPoint(p); !st.ok()) return st;
  if (p == "/") return Status::Ok();
  // Without the trailing slashes a link at the end is not followed; the
  // parent is only looked in, so its own rights do not matter.
  std::string name;
  const DirReader parent = disk.OpenParent(p, &name, /*follow_links=*/true, /*listing=*/false);
  if (!parent.valid()) return parent.error();
  EntryInfo info;
  if (Status st = parent.StatChild(name, &info); !st.ok()) return st;
  if (info.kind != EntryKind::kDirectory) return OsStatus(ENOTDIR);
  return Status::Ok();
}

std::string Text(GError* error) {
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return error->message;
}

// Asks the file manager to show `uri`; empty when it answered, else why not.
// `connected` tells whether the session bus took the connection.
std::string ShowItems(const char* uri, GCancellable* cancellable, bool* connected) {
  GError* raw = nullptr;
  // A connection of its own: the shared one would end the process if the
  // bus went away, and would keep the address of its first use.
  const GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, &raw));
  if (!address) return Text(GErrorPtr(raw).get());
  const GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable, &raw));
  if (!bus) return Text(GErrorPtr(raw).get());
  *connected = true;
  const char* uris[] = {uri, nullptr};
  // No flags: the bus may start a file manager that is not running yet.
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), kBusName, kObjectPath, kBusName, "ShowItems", g_variant_new("(^ass)", uris, ""),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kRevealTimeoutMs, cancellable, &raw));
  const GErrorPtr error(raw);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return reply ? std::string() : Text(error.get());
}

// Opens `uri` with the desktop's default handler; empty when launched.
// GIO's launch first takes the process's shared session-bus connection,
// connecting it without any deadline when there is none yet: on a bus that
// takes connections but never answers it would wait forever. So the shared
// connection is made here first, cancelled by `stop` or after
// kRevealTimeoutMs, and held until the launch has found it. A bus that
// refuses at once is no obstacle: the launch then refuses at once too and
// starts the handler without it.
std::string OpenWithDefault(const char* uri, std::stop_token stop) {
  const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  GCancellable* c = cancellable.get();
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> shared;
  {
    const std::stop_callback on_stop(stop, [c] { g_cancellable_cancel(c); });
    const Deadline deadline(c, std::chrono::milliseconds(kRevealTimeoutMs));
    shared.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, c, &raw));
    const GErrorPtr error(raw);
    if (stop.stop_requested()) return "cancelled";
    if (deadline.passed()) return "the session bus did not answer";
  }
  // The bus going away later must not end the program.
  if (shared) g_dbus_connection_set_exit_on_close(shared.get(), FALSE);
  raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return {};
  return Text(GErrorPtr(raw).get());
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Status RevealInFileManager(const std::string& given, std::stop_token stop, Disk& disk) {
  std::string path = given;
  if (Status st = CheckFolder(disk, &path); !st.ok()) return st;
  GError* raw = nullptr;
  const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
  if (!uri) return Status::Error(ErrorKind::kInvalidPath, Text(GErrorPtr(raw).get()));

  const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  std::string shown;
  std::string opened;
  {
    GCancellable* c = cancellable.get();
    const std::stop_callback on_stop(stop, [c] { g_cancellable_cancel(c); });
    const Deadline deadline(c, std::chrono::milliseconds(kRevealTimeoutMs));
    bool connected = false;
    shown = ShowItems(uri.get(), c, &connected);
    if (shown.empty()) return Status::Ok();
    if (stop.stop_requested()) return Status::Error(ErrorKind::kCancelled, "cancelled");
    if (deadline.passed()) {
      shown = "no answer within " + std::to_string(kRevealTimeoutMs / 1000) + " s";
      // The launch needs the same bus: not waited for a second time.
      if (!connected) opened = "the session bus did not answer";
    }
  }

  if (opened.empty()) {
    const GCharPtr parent_uri(g_filename_to_uri(Parent(path).c_str(), nullptr, &raw));
    if (!parent_uri) return Status::Error(ErrorKind::kInvalidPath, Text(GErrorPtr(raw).get()));
    opened = OpenWithDefault(parent_uri.get(), stop);
    if (opened.empty()) return Status::Ok();
    if (stop.stop_requested()) return Status::Error(ErrorKind::kCancelled, "cancelled");
  }
  return Status::Error("The file manager could not show the folder (" + shown +
                       "); opening its parent failed too (" + opened + ")");
}

}  // namespace vornix::platform
