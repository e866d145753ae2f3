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

#include "platform/fs.h"
#include "platform/linux/errors.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/linux_dir.h"
#include "platform/linux/posix_fd.h"
#include "platform/text.h"
#include "platform/trash.h"

namespace vornix::platform {
namespace {

constexpr const char* kPrefix = kTrashFailed;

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

// The mount a path is reached on (links on the way followed, not one at its
// end); 0 when it cannot be told.
uint64_t MountOf(const std::string& path) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) !=
          0 ||
      !(sx.stx_mask & STATX_MNT_ID)) {
    return 0;
  }
  return sx.stx_mnt_id;
}

// The mount the home Trash's files/ is on, or is made on where it is
// missing: that of the nearest folder on its path; 0 when it cannot be told.
uint64_t HomeTrashMount() {
  std::string at = std::string(g_get_user_data_dir()) + "/Trash/files";
  for (;;) {
    struct statx sx;
    if (statx(AT_FDCWD, at.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) == 0) {
      return (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    }
    if (errno != ENOENT || at == "/") return 0;
    at = Dirname(at);
  }
}

}  // namespace

std::string sys::LinuxDisk::HomeTrashPath() {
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
  return data + "/Trash";
}

Status sys::LinuxDisk::CheckTrashTakes(const std::string& path) {
  // The home Trash takes whatever lies on the home folder's file system: GIO
  // is asked only of the others, as the move itself asks it. The move is a
  // rename, which no other mount of that file system (a bind mount) reaches.
  struct stat st;
  struct stat home;
  if (lstat(path.c_str(), &st) == 0 && stat(g_get_home_dir(), &home) == 0 &&
      st.st_dev == home.st_dev) {
    const uint64_t item = MountOf(path), trash = HomeTrashMount();
    if (item != 0 && trash != 0 && item != trash) {
      return Status::Error(ErrorKind::kNoTrash,
                           std::string(kPrefix) + "the Trash is on another mount than the item");
    }
    return Status::Ok();
  }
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

Status sys::LinuxDisk::FindTrash(const DirReader& parent, const std::string& parent_path,
                                 const std::string& item, const EntryInfo& info,
                                 TrashPlace* place) {
  const Status none =
      Status::Error(ErrorKind::kNoTrash, std::string(kPrefix) + "the Trash does not take it");
  const int dir = FdOf(parent);
  if (dir < 0) return none;
  const dev_t dev = static_cast<dev_t>(info.id.dev);
  // The desktop's own rules say whether another file system than the home
  // folder's has a Trash that takes the item.
  struct stat home;
  if (stat(g_get_home_dir(), &home) != 0 || home.st_dev != dev) {
    if (Status takes = CheckTrashTakes(item); !takes.ok()) return takes;
  }
  std::optional<TrashDir> t = TrashFor(dir, parent_path, dev, &place->relative_to);
  if (!t) return none;
  place->files = ReaderFromFd(t->files.release(), Status(), /*look_up_mounts=*/false);
  place->info = ReaderFromFd(t->info.release(), Status(), /*look_up_mounts=*/false);
  place->path = std::move(t->path);
  if (!place->files.valid()) return place->files.error();
  if (!place->info.valid()) return place->info.error();
  return Status::Ok();
}

std::string sys::LinuxDisk::LocalTimeNow() {
  const GDateTimePtr now(g_date_time_new_now_local());
  const GCharPtr date(now ? g_date_time_format(now.get(), "%Y-%m-%dT%H:%M:%S") : nullptr);
  return date ? date.get() : "1970-01-01T00:00:00";
}

}  // namespace vornix::platform
