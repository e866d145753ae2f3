#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/glib_ptr.h"
#include "platform/mounts.h"
#include "platform/posix_fd.h"
#include "platform/text.h"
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

struct CFree {
  void operator()(char* p) const { free(p); }
};
struct DirClose {
  void operator()(DIR* d) const { closedir(d); }
};

// One trash directory: its files/ and info/ subdirectories.
struct TrashDir {
  UniqueFd files;
  UniqueFd info;
  std::string path;  // for messages
};

std::string Dirname(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

UniqueFd OpenDir(int at, const char* name, bool follow) {
  return UniqueFd(openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
}

std::optional<TrashDir> OpenTrash(UniqueFd root, std::string path, dev_t dev) {
  if (!root.valid()) return std::nullopt;
  TrashDir t{OpenDir(root.get(), "files", true), OpenDir(root.get(), "info", true),
             std::move(path)};
  struct stat st;
  // The move is a rename, so only a trash on the item's file system can hold it.
  if (!t.files.valid() || !t.info.valid() || fstat(t.files.get(), &st) != 0 || st.st_dev != dev) {
    return std::nullopt;
  }
  return t;
}

// The mount point of the file system holding `parent`, found as GIO finds it:
// the highest ancestor on the same device.
UniqueFd TopDir(int parent, std::string path, std::string* top_path) {
  UniqueFd cur(openat(parent, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat cs;
  if (!cur.valid() || fstat(cur.get(), &cs) != 0) return UniqueFd();
  while (path != "/") {
    UniqueFd up(openat(cur.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat us;
    if (!up.valid() || fstat(up.get(), &us) != 0 || us.st_dev != cs.st_dev ||
        us.st_ino == cs.st_ino) {
      break;
    }
    cur = std::move(up);
    cs = us;
    path = Dirname(path);
  }
  *top_path = path;
  return cur;
}

// The name GIO gives the `n`th item called `base` in one trash: the number
// goes before the first dot ("a.tar.gz", "a.2.tar.gz").
std::string TrashName(const std::string& base, int n) {
  if (n == 1) return base;
  const size_t dot = base.find('.');
  if (dot == std::string::npos) return base + "." + std::to_string(n);
  return base.substr(0, dot) + "." + std::to_string(n) + base.substr(dot);
}

bool Exists(int dir, const char* name) {
  struct stat st;
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Makes `name` in `at` a directory of the user's alone when it is missing;
// opens it, never through a link.
UniqueFd MakeDir(int at, const char* name) {
  if (mkdirat(at, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
  return OpenDir(at, name, false);
}

// The trash the item on device `dev` in `parent` goes to, made where it is
// missing, as the desktop's own move chooses it: the home trash when the
// item is on its file system, else the volume's $topdir/.Trash/$uid (a
// sticky .Trash, not a link) or $topdir/.Trash-$uid. `relative_to` receives
// the folder its info paths are relative to ("" for absolute ones).
std::optional<TrashDir> TrashFor(int parent, const std::string& parent_path, dev_t dev,
                                 std::string* relative_to) {
  // Items on the file system of the home folder go to the home trash.
  struct stat st;
  if (stat(g_get_home_dir(), &st) == 0 && st.st_dev == dev) {
    const std::string trash = std::string(g_get_user_data_dir()) + "/Trash";
    for (const char* sub : {"/files", "/info"}) {
      if (g_mkdir_with_parents((trash + sub).c_str(), 0700) != 0) return std::nullopt;
    }
    relative_to->clear();
    return OpenTrash(UniqueFd(open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), trash, dev);
  }
  std::string top_path;
  const UniqueFd top_path_fd = TopDir(parent, parent_path, &top_path);
  if (!top_path_fd.valid()) return std::nullopt;
  // O_PATH cannot make folders: the top folder itself, opened to write in.
  const UniqueFd top(openat(top_path_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) return std::nullopt;
  const std::string shown = top_path == "/" ? "/" : top_path + "/";
  const std::string uid = std::to_string(geteuid());
  const UniqueFd shared = OpenDir(top.get(), ".Trash", false);
  std::optional<TrashDir> t;
  if (shared.valid() && fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX)) {
    UniqueFd mine = MakeDir(shared.get(), uid.c_str());
    if (mine.valid()) {
      UniqueFd f = MakeDir(mine.get(), "files"), i = MakeDir(mine.get(), "info");
      t = OpenTrash(std::move(mine), shown + ".Trash/" + uid, dev);
    }
  }
  if (!t) {
    const std::string own = ".Trash-" + uid;
    UniqueFd mine = MakeDir(top.get(), own.c_str());
    if (!mine.valid()) return std::nullopt;
    UniqueFd f = MakeDir(mine.get(), "files"), i = MakeDir(mine.get(), "info");
    t = OpenTrash(std::move(mine), shown + own, dev);
  }
  if (t) *relative_to = top_path;
  return t;
}

// The info file's text for an item that was at `item`.
std::string InfoText(const std::string& item, const std::string& relative_to) {
  std::string path = item;
  if (!relative_to.empty() && relative_to != "/" && path.starts_with(relative_to + "/")) {
    path = path.substr(relative_to.size() + 1);
  }
  const GCharPtr escaped(g_uri_escape_string(path.c_str(), "/", FALSE));
  const GDateTimePtr now(g_date_time_new_now_local());
  const GCharPtr date(now ? g_date_time_format(now.get(), "%Y-%m-%dT%H:%M:%S") : nullptr);
  return std::string("[Trash Info]\nPath=") + escaped.get() +
         "\nDeletionDate=" + (date ? date.get() : "1970-01-01T00:00:00") + "\n";
}

// Writes the whole of `text` to the new file `name` in `dir` and syncs it;
// the OS error, or 0. EEXIST: the name is taken, and left alone; on any
// other failure no file is left.
int WriteNew(int dir, const std::string& name, const std::string& text) {
  UniqueFd fd(
      openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return errno;
  int err = 0;
  for (size_t done = 0; err == 0 && done < text.size();) {
    const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (err == 0 && fsync(fd.get()) != 0) err = errno;
  fd = UniqueFd();
  if (err != 0) unlinkat(dir, name.c_str(), 0);
  return err;
}

// The kind of a failed GIO query, and the OS error it stands for (0 when
// none): G_IO_ERROR_NOT_SUPPORTED means GIO found no Trash for the file system.
ErrorKind KindOfGioError(const GError* error, int* os_detail) {
  *os_detail = 0;
  if (error->domain != G_IO_ERROR) return ErrorKind::kOther;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
      *os_detail = ENOENT;
      break;
    case G_IO_ERROR_NOT_DIRECTORY:
      *os_detail = ENOTDIR;
      break;
    case G_IO_ERROR_PERMISSION_DENIED:
      *os_detail = EACCES;
      break;
    case G_IO_ERROR_BUSY:
      *os_detail = EBUSY;
      break;
    case G_IO_ERROR_READ_ONLY:
      *os_detail = EROFS;
      break;
    case G_IO_ERROR_NO_SPACE:
      *os_detail = ENOSPC;
      break;
    case G_IO_ERROR_NOT_SUPPORTED:
      return ErrorKind::kNoTrash;
    default:
      return ErrorKind::kOther;
  }
  return KindOfOsError(*os_detail);
}

}  // namespace

Status InTrashStatus() {
  return Status::Error(ErrorKind::kInTrash, "This folder is in the Trash; nothing was touched");
}

bool IsTrashName(std::string_view name) {
  constexpr std::string_view kTrash = ".Trash";
  if (!name.starts_with(kTrash)) return false;
  name.remove_prefix(kTrash.size());
  if (name.empty()) return true;
  if (name.size() < 2 || name[0] != '-') return false;
  return name.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

Trashes::Trashes() {
  // Where the home Trash is, read now rather than from GLib's copy of the
  // environment made at its first use. A relative XDG_DATA_HOME is taken as
  // GLib takes it: from the working folder.
  std::string data;
  if (const char* xdg = getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    data = xdg;
  } else if (xdg != nullptr && xdg[0] != 0) {
    char cwd[PATH_MAX];
    data = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + xdg : xdg;
  } else if (const char* home = getenv("HOME"); home != nullptr && home[0] != 0) {
    data = std::string(home) + "/.local/share";
  } else {
    data = std::string(g_get_home_dir()) + "/.local/share";
  }
  const DirReader trash = DirReader::Open(data + "/Trash", /*follow_link=*/true);
  if (!trash.valid() || !trash.CanonicalPath(&home_).ok()) {
    home_.clear();
    return;
  }
  home_name_ = home_.substr(home_.rfind('/') + 1);
  home_id_ = trash.identity();
}

bool Trashes::IsTrash(const DirReader& dir, std::string_view name) const {
  if (IsTrashName(name)) return true;
  if (home_.empty() || name != home_name_) return false;
  EntryInfo info;
  return dir.StatChild(name, &info).ok() && info.id == home_id_;
}

bool Trashes::Holds(std::string_view path) const {
  for (size_t pos = 0; pos <= path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    if (IsTrashName(path.substr(pos, end - pos))) return true;
    pos = end + 1;
  }
  if (home_.empty()) return false;
  if (path.starts_with(home_) &&
      (path.size() == home_.size() || path[home_.size()] == '/' || home_ == "/")) {
    return true;
  }
  // The home Trash reached by another path (a bind mount of it or of a folder
  // above it): known by its identity, folder by folder up from the path.
  if (!path.starts_with("/")) return false;
  for (std::string at(path); at.size() > 1;) {
    EntryInfo info;
    if (StatPath(at, &info, /*follow_links=*/false).ok() && !info.mount_point &&
        info.kind == EntryKind::kDirectory && info.id == home_id_) {
      return true;
    }
    const size_t slash = at.rfind('/');
    at.resize(slash == 0 ? 1 : slash);
  }
  return false;
}

Status CheckTrashTakes(const std::string& path) {
  const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GError* raw = nullptr;
  const GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                                     G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr,
                                                     &raw));
  if (!info) {
    const GErrorPtr error(raw);
    int os_detail = 0;
    const ErrorKind kind = KindOfGioError(error.get(), &os_detail);
    return Status::Error(kind,
                         std::string(kPrefix) + "Gio { code: " + std::to_string(error->code) +
                             ", message: " + Quote(error->message) + " }",
                         os_detail);
  }
  if (g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH)) {
    return Status::Ok();
  }
  return Status::Error(ErrorKind::kNoTrash, std::string(kPrefix) + "the Trash does not take it");
}

Status MoveToTrash(const std::string& given, std::string* trashed_at, const Identity* expect) {
  // An empty path, or one the kernel would cut short at a NUL, names nothing.
  if (given.empty() || given.find('\0') != std::string::npos) {
    return Status::Error(
        given.empty() ? ErrorKind::kInvalidPath : ErrorKind::kNotText,
        std::string(kPrefix) + "CanonicalizePath { original: " + Quote(given) + " }");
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
  if (name.empty())
    return Status::Error(ErrorKind::kInvalidPath, std::string(kPrefix) + "TargetedRoot");
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  // The parent is opened through no link: what GIO is given below is this
  // very folder, unless a folder on its way is swapped for a link in the
  // meantime (the item is then not found where it went, and not reported
  // moved).
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const UniqueFd dir(
      static_cast<int>(syscall(SYS_openat2, AT_FDCWD, parent.c_str(), &how, sizeof how)));
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(dir.get());
  const ssize_t n = dir.valid() ? readlink(link.c_str(), buf, sizeof buf) : -1;
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf || buf[0] != '/') {
    const int code = !dir.valid() || n < 0 ? errno : ENAMETOOLONG;
    return Status::Error(
        KindOfOsError(code),
        std::string(kPrefix) + "CanonicalizePath { original: " + Quote(parent) + " }", code);
  }
  const std::string canonical(buf, static_cast<size_t>(n));
  std::string item = canonical;
  if (item != "/") item.push_back('/');
  item += name;

  // The item as it is before the move, to find it in the Trash afterwards and
  // put it back into this very directory if need be.
  struct stat st;
  if (!dir.valid() || fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Without it the move could not be checked: leave the item where it is.
    const int code = errno;
    return Status::Error(KindOfOsError(code),
                         std::string(kPrefix) + "CouldNotAccess { target: " + Quote(item) +
                             ", error: " + Quote(OsErrorText(code)) + " }",
                         code);
  }
  if (expect != nullptr && !(Identity{st.st_dev, st.st_ino} == *expect)) return ReplacedStatus();

  // The move is made here, relative to the folder checked above: a path
  // handed to another library would be looked up again, and whatever a
  // swap put on its way would go instead. The desktop's own rules say
  // whether another file system than the home folder's has a Trash that
  // takes the item.
  struct stat home;
  if (stat(g_get_home_dir(), &home) != 0 || home.st_dev != st.st_dev) {
    if (Status takes = CheckTrashTakes(item); !takes.ok()) return takes;
  }
  std::string relative_to;
  const std::optional<TrashDir> t = TrashFor(dir.get(), canonical, st.st_dev, &relative_to);
  if (!t) {
    return Status::Error(ErrorKind::kNoTrash, std::string(kPrefix) + "the Trash does not take it");
  }
  const std::string text = InfoText(item, relative_to);
  for (int n = 1;; ++n) {
    const std::string entry = TrashName(name, n);
    if (Exists(t->files.get(), entry.c_str())) continue;
    // The info file first, complete and synced: a move is never left
    // without what restores it, and its name is then ours.
    const std::string info = entry + ".trashinfo";
    if (const int err = WriteNew(t->info.get(), info, text); err != 0) {
      if (err == EEXIST) continue;
      return Status::Error(KindOfOsError(err),
                           std::string(kPrefix) + "TrashInfo { reason: " +
                               Quote("trash info file cannot be written: " + OsErrorText(err)) +
                               ", item: " + Quote(item) + " }",
                           err);
    }
    if (renameat2(dir.get(), name.c_str(), t->files.get(), entry.c_str(), RENAME_NOREPLACE) != 0) {
      const int err = errno;
      unlinkat(t->info.get(), info.c_str(), 0);
      if (err == EEXIST) continue;
      return Status::Error(err == EXDEV ? ErrorKind::kNoTrash : KindOfOsError(err),
                           std::string(kPrefix) + "Rename { item: " + Quote(item) +
                               ", error: " + Quote(OsErrorText(err)) + " }",
                           err);
    }
    const auto put_back = [&] {
      if (renameat2(t->files.get(), entry.c_str(), dir.get(), name.c_str(), RENAME_NOREPLACE) ==
          0) {
        unlinkat(t->info.get(), info.c_str(), 0);
      }
    };
    // Swapped for another between the look and the move: that one goes back.
    struct stat moved;
    if (fstatat(t->files.get(), entry.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
        moved.st_dev != st.st_dev || moved.st_ino != st.st_ino) {
      put_back();
      return ReplacedStatus();
    }
    std::string files_path = t->path + "/files";
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(t->files.get());
    const ssize_t len = readlink(link.c_str(), buf, sizeof buf);
    if (len > 0 && static_cast<size_t>(len) < sizeof buf && buf[0] == '/') {
      files_path.assign(buf, static_cast<size_t>(len));
    }
    // A file system mounted inside meanwhile went with it: back where it
    // was, so that emptying the Trash never reaches it.
    if (Status st_mount = CheckNoMountsBelow(files_path + "/" + entry); !st_mount.ok()) {
      put_back();
      return st_mount.Is(ErrorKind::kMountPoint) ? MountedAt(item) : st_mount;
    }
    if (trashed_at) *trashed_at = files_path + "/" + entry;
    return Status::Ok();
  }
}

}  // namespace vornix::platform
