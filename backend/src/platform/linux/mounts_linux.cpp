#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "platform/fs.h"
#include "platform/linux/linux_dir.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/posix_fd.h"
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

struct Table {
  std::map<uint64_t, Mount> mounts;
  std::set<uint64_t> parents;  // mounts that something is mounted on
};

Table Parse(const std::string& text) {
  Table t;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Mount m;
    if (fields >> m.id >> m.parent >> m.dev >> m.root >> m.point) {
      m.root = Unescape(m.root);
      m.point = Unescape(m.point);
      t.parents.insert(m.parent);
      t.mounts[m.id] = std::move(m);
    }
  }
  return t;
}

// The table, kept between calls: every walk opened by path asks for it, and
// the system tells through poll() when it has changed since the last read.
class TableCache {
 public:
  // Null when the table cannot be read.
  std::shared_ptr<const Table> Get() {
    std::lock_guard lock(mu_);
    // A forked child has a table of its own to read. The parent's descriptor
    // is left alone: the child may have closed it, and its number may now be
    // another file's. A process that moved to another mount namespace reads
    // that one's.
    const pid_t pid = getpid();
    struct stat ns;
    const ino_t ns_now = stat("/proc/self/ns/mnt", &ns) == 0 ? ns.st_ino : 0;
    if (pid != pid_ || ns_now != ns_) {
      if (pid != pid_ && pid_ != 0) (void)fd_.release();
      fd_ = UniqueFd(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
      pid_ = pid;
      ns_ = ns_now;
      table_.reset();
    }
    if (!fd_.valid()) return nullptr;
    pollfd p{fd_.get(), POLLPRI, 0};
    const bool changed = poll(&p, 1, 0) != 0;
    if (table_ && !changed) return table_;
    std::string text;
    char buf[16384];
    if (lseek(fd_.get(), 0, SEEK_SET) != 0) return nullptr;
    for (;;) {
      const ssize_t n = read(fd_.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return nullptr;
      if (n == 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    table_ = std::make_shared<const Table>(Parse(text));
    return table_;
  }

 private:
  std::mutex mu_;
  UniqueFd fd_;
  pid_t pid_ = 0;
  ino_t ns_ = 0;
  std::shared_ptr<const Table> table_;
};

std::shared_ptr<const Table> CurrentTable() {
  static TableCache cache;
  return cache.Get();
}

// The first mount point at or below `item` (canonical, on mount `mount_id`),
// as a path relative to it ("" for the item itself, "/sub" below it); the
// item is compared with each mount point inside the file system that holds
// them both, so that a mount is seen also when the item is reached through
// another bind mount of the same folder. Fails when this cannot be told.
Status FindMountBelow(const std::string& item, uint64_t mount_id, bool include_item,
                      std::optional<std::string>* found) {
  const auto unknown = [](const std::string& why) {
    return Status::Error("Cannot tell whether a file system is mounted inside: " + why);
  };
  const std::shared_ptr<const Table> table = CurrentTable();
  if (!table) return unknown("the mount table cannot be read");
  const std::map<uint64_t, Mount>& mounts = table->mounts;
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

Status sys::LinuxDisk::CheckNoMountsBelow(const std::string& path) {
  std::string name;
  const DirReader parent = OpenParent(path, &name, /*follow_links=*/true, /*listing=*/true);
  if (!parent.valid()) return Status::Ok();  // the removal itself will say why
  EntryInfo info;
  if (!parent.StatChild(name, &info).ok() || info.kind == EntryKind::kSymlink) return Status::Ok();
  if (info.mount_point) return MountedAt(path);
  std::string item;
  if (const Status st = parent.CanonicalPath(&item); !st.ok()) {
    // Too deep for the table to name a mount there: the walks' own checks
    // are all there is.
    if (st.os_detail() == ENAMETOOLONG) return Status::Ok();
    return Status::Error(
        "Cannot tell whether a file system is mounted inside: the folder's own path cannot be "
        "read: " +
        st.message());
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

std::vector<std::string> sys::LinuxDisk::OtherPathsOf(const std::string& path, uint64_t mount_id) {
  const std::shared_ptr<const Table> table = CurrentTable();
  if (!table) return {};
  const std::map<uint64_t, Mount>& mounts = table->mounts;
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

std::shared_ptr<const MountNames> MountNamesBelow(int fd, uint64_t mount_id) {
  if (mount_id == 0) return nullptr;
  const std::shared_ptr<const Table> table = CurrentTable();
  if (!table || !table->parents.contains(mount_id)) return nullptr;
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) == sizeof buf || buf[0] != '/') return nullptr;
  const std::string dir(buf, static_cast<size_t>(n));
  auto names = std::make_shared<MountNames>();
  for (const auto& [id, m] : table->mounts) {
    if (m.parent != mount_id || m.point == dir || !Under(m.point, dir)) continue;
    MountNames* at = names.get();
    size_t pos = dir == "/" ? 1 : dir.size() + 1;
    for (size_t slash; (slash = m.point.find('/', pos)) != std::string::npos; pos = slash + 1) {
      std::shared_ptr<MountNames>& next = at->below[m.point.substr(pos, slash - pos)];
      if (!next) next = std::make_shared<MountNames>();
      at = next.get();
    }
    at->here.insert(m.point.substr(pos));
  }
  if (names->here.empty() && names->below.empty()) return nullptr;
  return names;
}

bool IsTableMountPoint(const std::string& canonical) {
  const std::shared_ptr<const Table> table = CurrentTable();
  if (!table) return false;
  for (const auto& [id, m] : table->mounts) {
    if (m.point == canonical) return true;
  }
  return false;
}

Status sys::LinuxDisk::CheckNotMountPoint(const std::string& given) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (FormFault(path) != PathFault::kNone) return Status::Ok();  // the caller refuses it
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // O_PATH: the parent's own rights do not matter, and nothing is read.
  const UniqueFd dir(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Status::Ok();  // the caller's own look says why
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(dir.get());
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) == sizeof buf || buf[0] != '/') return Status::Ok();
  std::string canonical(buf, static_cast<size_t>(n));
  if (canonical.back() != '/') canonical.push_back('/');
  canonical += name;
  return IsTableMountPoint(canonical) ? MountedAt(given) : Status::Ok();
}

}  // namespace vornix::platform
