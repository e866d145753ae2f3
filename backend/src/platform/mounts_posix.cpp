#include <fstream>
#include <sstream>
#include <string>

#include "platform/fs.h"
#include "platform/mounts.h"

namespace vornix::platform {
namespace {

// Mount points in the table have blanks, tabs, newlines and backslashes as
// octal escapes ("\040").
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
      out.push_back(
          static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The canonical path of the object `path` names (its parent resolved, its
// last name kept); empty when it cannot be had or is a link.
std::string CanonicalItem(const std::string& path) {
  std::string name;
  const DirReader parent = OpenParent(path, &name);
  if (!parent.valid()) return {};
  EntryInfo info;
  if (!parent.StatChild(name, &info).ok() || info.kind == EntryKind::kSymlink) return {};
  std::string item = parent.CanonicalPath();
  if (item.empty()) return {};
  if (item.back() != '/') item.push_back('/');
  return item + name;
}

}  // namespace

Status CheckNoMountsBelow(const std::string& path) {
  const std::string item = CanonicalItem(path);
  if (item.empty()) return Status::Ok();
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    // id parent major:minor root mount-point ...
    std::istringstream fields(line);
    std::string id, parent, dev, root, point;
    if (!(fields >> id >> parent >> dev >> root >> point)) continue;
    const std::string mp = Unescape(point);
    if (mp == item || (mp.size() > item.size() && mp.compare(0, item.size(), item) == 0 &&
                       mp[item.size()] == '/')) {
      return MountedAt(mp);
    }
  }
  return Status::Ok();
}

}  // namespace vornix::platform
