// Owning pointers for GLib/GObject values, for members and containers where
// g_autoptr does not fit.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace vornix::shell {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace vornix::shell
