#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/fs.h"
#include "platform/mounts.h"
#include "platform/text.h"

namespace vornix::platform {
namespace {

// Paths in the table have blanks, tabs, newlines and backslashes as octal
// escapes ("\040").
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

// One line of the table: mount `id`, mounted in mount `parent`, shows the
// folder `root` of the file system `dev` at `point`.
struct Mount {
  uint64_t id = 0;
  uint64_t parent = 0;
  std::string dev;
  std::string root;
  std::string point;
};

bool Under(const std::string& path, const std::string& dir) {
  if (dir == "/") return path.starts_with("/");
  return path == dir ||
         (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// Where `path`, seen in mount `m`, lies in m's file system.
std::string InFileSystem(const Mount& m, const std::string& path) {
  std::string rest = m.point == "/" ? path : path.substr(m.point.size());
  if (m.root == "/") return rest.empty() ? "/" : rest;
  return m.root + rest;
}

// Reads the mount table; false when it cannot be read.
bool ReadTable(std::map<uint64_t, Mount>* mounts) {
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return false;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    Mount m;
    if (fields >> m.id >> m.parent >> m.dev >> m.root >> m.point) {
      m.root = Unescape(m.root);
      m.point = Unescape(m.point);
      (*mounts)[m.id] = std::move(m);
    }
  }
  return true;
}

// The first mount point at or below `item` (canonical, on mount `mount_id`),
// as a path relative to it ("" for the item itself, "/sub" below it); the
// item is compared with each mount point inside the file system that holds
// them both, so that a mount is seen also when the item is reached through
// another bind mount of the same folder. Fails when this cannot be told.
Status FindMountBelow(const std::string& item, uint64_t mount_id, bool include_item,
                      std::optional<std::string>* found) {
  const auto unknown = [](const std::string& why) {
    return Status::Error("Cannot tell whether a file system is mounted inside: " + why, EIO);
  };
  std::map<uint64_t, Mount> mounts;
  if (!ReadTable(&mounts)) return unknown("the mount table cannot be read");
  auto holder = mounts.find(mount_id);
  if (mount_id == 0) {
    // No mount ids from this system: the deepest mount point above the item.
    for (auto it = mounts.begin(); it != mounts.end(); ++it) {
      if (Under(item, it->second.point) &&
          (holder == mounts.end() || it->second.point.size() > holder->second.point.size())) {
        holder = it;
      }
    }
  }
  if (holder == mounts.end() || !Under(item, holder->second.point)) {
    return unknown("the folder's mount is not in the mount table");
  }
  const std::string item_fs = InFileSystem(holder->second, item);
  for (const auto& [id, m] : mounts) {
    const auto p = mounts.find(m.parent);
    if (p == mounts.end() || id == holder->first || p->second.dev != holder->second.dev) continue;
    if (!Under(m.point, p->second.point)) continue;
    const std::string point_fs = InFileSystem(p->second, m.point);
    if (Under(point_fs, item_fs) && (include_item || point_fs != item_fs)) {
      *found = point_fs.substr(item_fs.size());
      return Status::Ok();
    }
  }
  found->reset();
  return Status::Ok();
}

}  // namespace

Status CheckNoMountsBelow(const std::string& path) {
  std::string name;
  const DirReader parent = OpenParent(path, &name);
  if (!parent.valid()) return Status::Ok();  // the removal itself will say why
  EntryInfo info;
  if (!parent.StatChild(name, &info).ok() || info.kind == EntryKind::kSymlink) return Status::Ok();
  if (info.mount_point) return MountedAt(path);
  std::string item;
  if (const Status st = parent.CanonicalPath(&item); !st.ok()) {
    // Too deep for the table to name a mount there: the walks' own checks
    // are all there is.
    if (st.os_code() == ENAMETOOLONG) return Status::Ok();
    return Status::Error(
        "Cannot tell whether a file system is mounted inside: the folder's own path cannot be "
        "read: " +
            st.message(),
        EIO);
  }
  if (item.back() != '/') item.push_back('/');
  item += name;
  std::optional<std::string> below;
  if (const Status st = FindMountBelow(item, info.id.mount, true, &below); !st.ok()) return st;
  if (!below) return Status::Ok();
  // Named below the path as the user gave it.
  std::string shown = path;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return MountedAt(shown + *below);
}

std::vector<std::string> OtherPathsOf(const std::string& path, uint64_t mount_id) {
  std::map<uint64_t, Mount> mounts;
  if (!ReadTable(&mounts)) return {};
  auto holder = mounts.find(mount_id);
  if (holder == mounts.end()) {
    // No mount id: the deepest mount point above the path.
    for (auto it = mounts.begin(); it != mounts.end(); ++it) {
      if (Under(path, it->second.point) &&
          (holder == mounts.end() || it->second.point.size() > holder->second.point.size())) {
        holder = it;
      }
    }
  }
  if (holder == mounts.end() || !Under(path, holder->second.point)) return {};
  const std::string in_fs = InFileSystem(holder->second, path);
  std::vector<std::pair<size_t, std::string>> found;
  for (const auto& [id, m] : mounts) {
    if (id == holder->first || m.dev != holder->second.dev || !Under(in_fs, m.root)) continue;
    const std::string rest = m.root == "/" ? in_fs : in_fs.substr(m.root.size());
    std::string other = m.point == "/" ? (rest.empty() ? "/" : rest) : m.point + rest;
    if (other != path) found.emplace_back(m.root.size(), std::move(other));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [unused, p] : found) out.push_back(std::move(p));
  return out;
}

bool MountsBelow(const DirReader& dir) {
  std::string item;
  if (!dir.CanonicalPath(&item).ok()) return true;
  std::optional<std::string> below;
  return !FindMountBelow(item, dir.identity().mount, false, &below).ok() || below.has_value();
}

}  // namespace vornix::platform
