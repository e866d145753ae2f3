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

#include "platform/glib_ptr.h"
#include "platform/posix_fd.h"
#include "platform/text.h"
#include "platform/trash.h"

namespace vornix::platform {
namespace {

constexpr char kPrefix[] = "Trash operation failed: ";
// Far above any info file GIO writes (a path of PATH_MAX bytes, escaped).
constexpr size_t kMaxInfoBytes = 64 * 1024;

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

struct ItemId {
  dev_t dev;
  ino_t ino;
};

// One trash directory: its files/ and info/ subdirectories.
struct TrashDir {
  UniqueFd files;
  UniqueFd info;
  std::string path;  // for messages
};

// Where the moved item ended up.
struct Entry {
  TrashDir trash;
  std::string name;  // in files/; the info file is name + ".trashinfo"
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

// The trash directories GIO may have moved an item on device `dev` in
// `parent` to: the home trash, then the volume's $topdir/.Trash/$uid and
// $topdir/.Trash-$uid (which GIO takes only when they are not links).
std::vector<TrashDir> Candidates(int parent, const std::string& parent_path, dev_t dev) {
  std::vector<TrashDir> out;
  const std::string home = std::string(g_get_user_data_dir()) + "/Trash";
  if (auto t =
          OpenTrash(UniqueFd(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), home, dev)) {
    out.push_back(std::move(*t));
  }
  std::string top_path;
  const UniqueFd top = TopDir(parent, parent_path, &top_path);
  if (!top.valid()) return out;
  if (top_path != "/") top_path.push_back('/');
  const std::string uid = std::to_string(geteuid());
  const UniqueFd shared = OpenDir(top.get(), ".Trash", false);
  if (shared.valid()) {
    if (auto t =
            OpenTrash(OpenDir(shared.get(), uid.c_str(), false), top_path + ".Trash/" + uid, dev)) {
      out.push_back(std::move(*t));
    }
  }
  const std::string own = ".Trash-" + uid;
  if (auto t = OpenTrash(OpenDir(top.get(), own.c_str(), false), top_path + own, dev)) {
    out.push_back(std::move(*t));
  }
  return out;
}

// The name GIO gives the `n`th item called `base` in one trash: the number
// goes before the first dot ("a.tar.gz", "a.2.tar.gz").
std::string TrashName(const std::string& base, int n) {
  if (n == 1) return base;
  const size_t dot = base.find('.');
  if (dot == std::string::npos) return base + "." + std::to_string(n);
  return base.substr(0, dot) + "." + std::to_string(n) + base.substr(dot);
}

bool IsTrashNameOf(std::string_view name, const std::string& base) {
  if (name == base) return true;
  const size_t dot = base.find('.');
  const std::string_view stem = std::string_view(base).substr(0, dot);
  const std::string_view rest =
      dot == std::string::npos ? std::string_view() : std::string_view(base).substr(dot);
  if (!name.starts_with(stem) || name.size() < stem.size() + 2 || name[stem.size()] != '.') {
    return false;
  }
  name.remove_prefix(stem.size() + 1);
  size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  return digits > 0 && name.substr(digits) == rest;
}

bool IsItem(int dir, const char* name, const ItemId& id) {
  struct stat st;
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == id.dev &&
         st.st_ino == id.ino;
}

bool Exists(int dir, const char* name) {
  struct stat st;
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The entry of `t` that is the item, or an empty name. GIO takes the first
// name whose info file it can create, so the names in use are followed in
// order; the last match wins, as an older entry may be a hard link to the
// same file. A full listing covers gaps left by entries removed since.
std::string FindIn(const TrashDir& t, const std::string& base, const ItemId& id,
                   const std::set<std::string>& before) {
  std::string found;
  for (int n = 1;; ++n) {
    const std::string name = TrashName(base, n);
    if (before.contains(t.path + "/files/" + name)) continue;  // a hard link put there earlier
    if (IsItem(t.files.get(), name.c_str(), id)) {
      found = name;
    } else if (!Exists(t.files.get(), name.c_str()) &&
               !Exists(t.info.get(), (name + ".trashinfo").c_str())) {
      break;
    }
  }
  if (!found.empty()) return found;
  UniqueFd listing = OpenDir(t.files.get(), ".", true);
  if (!listing.valid()) return found;
  const std::unique_ptr<DIR, DirClose> dir(fdopendir(listing.get()));
  if (!dir) return found;
  listing.release();  // now owned by dir
  while (const dirent* e = readdir(dir.get())) {
    if (IsTrashNameOf(e->d_name, base) && !before.contains(t.path + "/files/" + e->d_name) &&
        IsItem(t.files.get(), e->d_name, id)) {
      found = e->d_name;
    }
  }
  return found;
}

// The trash names in use for `base` before a move: none of them can be the
// item afterwards.
std::set<std::string> NamesInUse(int parent, const std::string& parent_path,
                                 const std::string& base, dev_t dev) {
  std::set<std::string> out;
  for (const TrashDir& t : Candidates(parent, parent_path, dev)) {
    UniqueFd listing = OpenDir(t.files.get(), ".", true);
    if (!listing.valid()) continue;
    const std::unique_ptr<DIR, DirClose> dir(fdopendir(listing.get()));
    if (!dir) continue;
    listing.release();  // now owned by dir
    while (const dirent* e = readdir(dir.get())) {
      if (IsTrashNameOf(e->d_name, base)) out.insert(t.path + "/files/" + e->d_name);
    }
  }
  return out;
}

std::optional<Entry> Find(int parent, const std::string& parent_path, const std::string& base,
                          const ItemId& id, const std::set<std::string>& before) {
  for (TrashDir& t : Candidates(parent, parent_path, id.dev)) {
    std::string name = FindIn(t, base, id, before);
    if (!name.empty()) return Entry{std::move(t), std::move(name)};
  }
  return std::nullopt;
}

// Why the info file would not let the item be restored; empty when it would.
// Only whole lines count, so a write cut short is caught too.
std::string InfoProblem(int info, const std::string& file) {
  // Never waits on a FIFO put in its place.
  const UniqueFd fd(openat(info, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    if (err == ENOENT) return "trash info file is missing";
    return "trash info file cannot be opened: " + OsErrorText(err);
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return "trash info is not a file";
  std::string text;
  char buf[4096];
  while (text.size() < kMaxInfoBytes) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "trash info file cannot be read: " + OsErrorText(errno);
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  if (text.empty()) return "trash info file is empty";
  bool in_group = false, path = false, date = false;
  for (size_t pos = 0, end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
    const std::string_view line(text.data() + pos, end - pos);
    if (line.starts_with("[")) {
      in_group = line == "[Trash Info]";
    } else if (in_group && line.starts_with("Path=") && line.size() > 5) {
      path = true;
    } else if (in_group && line.starts_with("DeletionDate=") && line.size() > 13) {
      date = true;
    }
  }
  return path && date ? std::string() : "trash info file is incomplete";
}

// Writes into the info file as GIO did, to learn why its write failed (GIO
// does not say); empty when it works now.
std::string WriteError(int info, const std::string& file) {
  const UniqueFd fd(openat(info, file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return OsErrorText(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd.get(), 0) != 0) {
    return "not a file it can write";
  }
  static constexpr char kProbe[] = "[Trash Info]\n";
  if (write(fd.get(), kProbe, sizeof kProbe - 1) < 0 || fsync(fd.get()) != 0) {
    return OsErrorText(errno);
  }
  return {};
}

// Checks the trash info of an item GIO reports moved; an item whose info
// cannot restore it is put back in `parent` as `name`.
Status CheckMoved(int parent, const std::string& parent_path, const std::string& name,
                  const std::string& item, const ItemId& id, const std::set<std::string>& before,
                  std::string* trashed_at) {
  const std::optional<Entry> entry = Find(parent, parent_path, name, id, before);
  if (!entry) {
    // Not where GIO puts things, or the trash could not be opened (out of
    // handles, say): whether it can be restored is unknown, so it is not
    // reported done.
    return Status::Error(std::string(kPrefix) + "TrashInfo { reason: " +
                         Quote("the moved item could not be found in the trash to check it") +
                         ", item: " + Quote(item) + " }");
  }
  const TrashDir& t = entry->trash;
  const std::string info = entry->name + ".trashinfo";
  std::string reason = InfoProblem(t.info.get(), info);
  if (reason.empty()) {
    if (trashed_at) {
      // Its path as the system resolves it (the data folder's text may hold
      // links or "..").
      char buf[PATH_MAX];
      const std::string link = "/proc/self/fd/" + std::to_string(t.files.get());
      const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
      const bool resolved = n > 0 && static_cast<size_t>(n) < sizeof buf && buf[0] == '/';
      *trashed_at = (resolved ? std::string(buf, static_cast<size_t>(n)) : t.path + "/files") +
                    "/" + entry->name;
    }
    return Status::Ok();
  }

  if (renameat2(t.files.get(), entry->name.c_str(), parent, name.c_str(), RENAME_NOREPLACE) != 0) {
    // The info file stays: it keeps GIO from giving the name to a later item,
    // whose move would replace this one.
    const std::string err = OsErrorText(errno);
    return Status::Error(std::string(kPrefix) + "TrashInfo { reason: " + Quote(reason) +
                         ", now_at: " + Quote(t.path + "/files/" + entry->name) +
                         ", put_back_error: " + Quote(err) + " }");
  }
  if (reason != "trash info file is missing") {
    const std::string err = WriteError(t.info.get(), info);
    if (!err.empty()) reason += ": " + err;
    unlinkat(t.info.get(), info.c_str(), 0);
  }
  return Status::Error(std::string(kPrefix) + "TrashInfo { reason: " + Quote(reason) +
                       ", put_back: " + Quote(item) + " }");
}

// The code of a failed g_file_trash: the OS error it stands for, or
// kTrashUnavailableCode when GIO found no Trash for the file system.
int CodeOfGioError(const GError* error) {
  if (error->domain != G_IO_ERROR) return 0;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
      return ENOENT;
    case G_IO_ERROR_NOT_DIRECTORY:
      return ENOTDIR;
    case G_IO_ERROR_PERMISSION_DENIED:
      return EACCES;
    case G_IO_ERROR_BUSY:
      return EBUSY;
    case G_IO_ERROR_READ_ONLY:
      return EROFS;
    case G_IO_ERROR_NO_SPACE:
      return ENOSPC;
    case G_IO_ERROR_NOT_SUPPORTED:
      return kTrashUnavailableCode;
    default:
      return 0;
  }
}

}  // namespace

Status InTrashStatus() {
  return Status::Error("This folder is in the Trash; nothing was touched", kInTrashCode);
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
  // Where GIO puts the home Trash, read now rather than from GLib's copy of
  // the environment made at its first use. A relative XDG_DATA_HOME is no
  // setting at all.
  std::string data;
  if (const char* xdg = getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    data = xdg;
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
  if (home_.empty() || !path.starts_with(home_)) return false;
  return path.size() == home_.size() || path[home_.size()] == '/' || home_ == "/";
}

Status CheckTrashTakes(const std::string& path) {
  const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GError* raw = nullptr;
  const GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                                     G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr,
                                                     &raw));
  if (!info) {
    const GErrorPtr error(raw);
    return Status::Error(std::string(kPrefix) + "Gio { code: " + std::to_string(error->code) +
                             ", message: " + Quote(error->message) + " }",
                         CodeOfGioError(error.get()));
  }
  if (g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH)) {
    return Status::Ok();
  }
  return Status::Error(std::string(kPrefix) + "the Trash does not take it", kTrashUnavailableCode);
}

Status MoveToTrash(const std::string& given, std::string* trashed_at, const Identity* expect) {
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
    return Status::Error(std::string(kPrefix) + "CouldNotAccess { target: " + Quote(item) +
                             ", error: " + Quote(OsErrorText(code)) + " }",
                         code);
  }
  if (expect != nullptr && !(Identity{st.st_dev, st.st_ino} == *expect)) return ReplacedStatus();

  const std::set<std::string> before = NamesInUse(dir.get(), canonical, name, st.st_dev);
  const GObjectPtr<GFile> file(g_file_new_for_path(item.c_str()));
  GError* raw = nullptr;
  if (g_file_trash(file.get(), nullptr, &raw)) {
    return CheckMoved(dir.get(), canonical, name, item, ItemId{st.st_dev, st.st_ino}, before,
                      trashed_at);
  }
  const GErrorPtr error(raw);
  return Status::Error(std::string(kPrefix) + "Gio { code: " + std::to_string(error->code) +
                           ", message: " + Quote(error->message) + " }",
                       CodeOfGioError(error.get()));
}

}  // namespace vornix::platform
