// Owning pointers for GLib/GObject values, for members and containers where
// g_autoptr does not fit. Used by the platform's GIO code and by the shell.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace vornix {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GDateTimeUnref {
  void operator()(GDateTime* d) const { g_date_time_unref(d); }
};
using GDateTimePtr = std::unique_ptr<GDateTime, GDateTimeUnref>;

}  // namespace vornix
