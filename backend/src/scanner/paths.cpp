/*
 * Takes slash-separated paths apart as text, without asking the disk, so links and ".." are not
 * resolved. The tests for lying under a root compare whole components, so "/a/bc" does not lie
 * under "/a/b", while LastComponent() and ParentPath() cut the raw text from its end. Returned
 * views point into the argument and must not outlive it.
 */
#include "scanner/paths.h"

#include <algorithm>

namespace vornix {
namespace {

// Steps through the components of a path, skipping empty ones and ".",
// which name the folder they stand in.
class Components {
 public:
  explicit Components(std::string_view p) : p_(p) {}
  bool Next(std::string_view* c) {
    for (;;) {
      while (pos_ < p_.size() && p_[pos_] == '/') ++pos_;
      if (pos_ == p_.size()) return false;
      const size_t end = std::min(p_.find('/', pos_), p_.size());
      *c = p_.substr(pos_, end - pos_);
      // Stops right behind the component, which is where RelativePath() takes up the rest.
      pos_ = end;
      if (*c != ".") return true;
    }
  }
  size_t pos() const { return pos_; }

 private:
  std::string_view p_;
  size_t pos_ = 0;
};

bool IsAbsolute(std::string_view p) { return !p.empty() && p[0] == '/'; }

// Advances `pc` past the components of root; false when path does not lie under root.
bool SkipRoot(std::string_view path, std::string_view root, Components* pc) {
  // Components drop the leading slash, so without this test "a/b" would lie under "/a".
  if (IsAbsolute(path) != IsAbsolute(root)) return false;
  Components rc(root);
  std::string_view r, p;
  // A root of "/" has no components, so every absolute path passes.
  while (rc.Next(&r)) {
    if (!pc->Next(&p) || p != r) return false;
  }
  return true;
}

}  // namespace

void AppendComponent(std::string* path, std::string_view name) {
  // An empty path gets a slash too: "" and "a" give "/a".
  if (path->empty() || path->back() != '/') path->push_back('/');
  path->append(name);
}

std::string JoinPath(std::string_view parent, std::string_view name) {
  std::string out;
  out.reserve(parent.size() + name.size() + 1);
  out.append(parent);
  AppendComponent(&out, name);
  return out;
}

bool LiesUnder(std::string_view path, std::string_view root) {
  Components pc(path);
  return SkipRoot(path, root, &pc);
}

std::string_view RelativePath(std::string_view path, std::string_view root) {
  Components pc(path);
  // Empty both for a path outside the root and for the root itself; LiesUnder() tells them apart.
  if (!SkipRoot(path, root, &pc)) return {};
  // What follows, without leading separators and "." components.
  std::string_view rest = path.substr(pc.pos());
  for (;;) {
    while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    // Asks for "." alone or "./", so that a name such as ".git" is kept. With root "/r", "/r/./x/"
    // gives "x/": the trailing slash stays.
    if (rest == "." || rest.starts_with("./")) {
      rest.remove_prefix(1);
    } else {
      return rest;
    }
  }
}

std::string_view FolderName(std::string_view path) {
  Components pc(path);
  std::string_view c, last;
  while (pc.Next(&c)) last = c;
  // "/a/." gives "a" here, where LastComponent() gives "."; a final ".." names no folder by its
  // text, so it gives nothing.
  return last == ".." ? std::string_view() : last;
}

std::string_view LastComponent(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  // For "/" or an empty path `end` is 0, and `end - 1` would wrap around; the result is then
  // empty.
  const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  const size_t begin = (slash == std::string_view::npos || end == 0) ? 0 : slash + 1;
  return path.substr(begin, end - begin);
}

std::optional<std::string_view> ParentPath(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;  // "/" or empty
  const size_t slash = path.rfind('/', end - 1);
  if (slash == std::string_view::npos) return std::nullopt;
  // Drops doubled separators: "/a//b/" gives "/a", and "/a" gives "/".
  size_t pend = slash;
  while (pend > 0 && path[pend - 1] == '/') --pend;
  if (pend == 0) return path.substr(0, 1);  // "/"
  return path.substr(0, pend);
}

}  // namespace vornix
