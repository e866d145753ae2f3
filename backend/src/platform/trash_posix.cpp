#include <gio/gio.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "platform/trash.h"

namespace vornix::platform {
namespace {

constexpr char kPrefix[] = "Trash operation failed: ";

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\0') {
      out += "\\0";
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct CFree {
  void operator()(char* p) const { free(p); }
};

}  // namespace

Status MoveToTrash(const std::string& given) {
  // An empty path, or one the kernel would cut short at a NUL, names nothing.
  if (given.empty() || given.find('\0') != std::string::npos) {
    return Status::Error(std::string(kPrefix) + "CanonicalizePath { original: " + Quote(given) +
                         " }");
  }
  std::string path = given;
  if (path[0] != '/') {
    const std::unique_ptr<char, CFree> cwd(getcwd(nullptr, 0));
    if (!cwd) {
      return Status::Error(std::string(kPrefix) +
                           "CouldNotAccess { target: \"[Current working directory]\" }");
    }
    path = std::string(cwd.get()) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash + 1);
  if (name.empty()) return Status::Error(std::string(kPrefix) + "TargetedRoot");
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  const std::unique_ptr<char, CFree> canonical(realpath(parent.c_str(), nullptr));
  if (!canonical) {
    return Status::Error(std::string(kPrefix) + "CanonicalizePath { original: " + Quote(parent) +
                         " }");
  }
  std::string item = canonical.get();
  if (item != "/") item.push_back('/');
  item += name;

  const std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_path(item.c_str()));
  GError* raw = nullptr;
  if (g_file_trash(file.get(), nullptr, &raw)) return Status::Ok();
  const std::unique_ptr<GError, GErrorFree> error(raw);
  return Status::Error(std::string(kPrefix) + "Gio { code: " + std::to_string(error->code) +
                       ", message: " + Quote(error->message) + " }");
}

}  // namespace vornix::platform
