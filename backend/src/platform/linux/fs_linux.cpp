#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/saturating.h"
#include "platform/fs.h"
#include "platform/linux/errors.h"
#include "platform/linux/linux_dir.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/posix_fd.h"
#include "platform/text.h"

namespace vornix::platform {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

EntryKind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kSymlink;
  return EntryKind::kOther;
}

// The kernel would stop at a NUL and act on a shorter name.
bool HoldsNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// openat() that, with `no_links`, follows no link anywhere in `path`, nor
// magic links: a folder swapped for a link on the way fails with ELOOP.
int OpenAt(int dirfd, const char* path, int flags, bool no_links) {
  if (!no_links) return openat(dirfd, path, flags);
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, dirfd, path, &how, sizeof how));
}

// open() of a path that may be longer than PATH_MAX: the path is opened piece
// by piece, each piece relative to the directory before it.
int OpenLong(const std::string& path, int flags, bool no_links = false) {
  if (HoldsNul(path)) {
    errno = EINVAL;
    return -1;
  }
  if (path.size() < PATH_MAX) return OpenAt(AT_FDCWD, path.c_str(), flags, no_links);
  UniqueFd base(path[0] == '/' ? open("/", kDirFlags) : AT_FDCWD);
  size_t pos = 0;
  while (pos < path.size() && path[pos] == '/') ++pos;
  for (;;) {
    if (path.size() - pos < PATH_MAX) {
      const int fd =
          OpenAt(base.valid() ? base.get() : AT_FDCWD, path.c_str() + pos, flags, no_links);
      if (base.get() == AT_FDCWD) base.release();
      return fd;
    }
    // The longest prefix below PATH_MAX that ends at a separator.
    size_t cut = path.rfind('/', pos + PATH_MAX - 1);
    if (cut == std::string::npos || cut <= pos) {
      if (base.get() == AT_FDCWD) base.release();
      errno = ENAMETOOLONG;
      return -1;
    }
    const std::string piece = path.substr(pos, cut - pos);
    const int next =
        OpenAt(base.valid() ? base.get() : AT_FDCWD, piece.c_str(), kDirFlags, no_links);
    if (base.get() == AT_FDCWD) base.release();
    if (next < 0) return -1;
    base = UniqueFd(next);
    pos = cut;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
}

// statx() of `name` relative to `dirfd` (or of dirfd itself for ""), never
// following a link and never triggering an automount.
constexpr unsigned kAllFields = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BLOCKS |
                                STATX_NLINK | STATX_MTIME | STATX_MNT_ID;
int StatxAt(int dirfd, const char* name, struct statx* sx, unsigned fields = kAllFields) {
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH);
  return statx(dirfd, name, flags, fields, sx);
}

// st_blocks counts 512-byte units, whatever the file system's block size.
uint64_t AllocatedBytes(uint64_t blocks) { return SaturatingMul(blocks, 512); }

DiskUse UseOf(const struct statx& sx) {
  DiskUse use;
  use.allocated = AllocatedBytes(sx.stx_blocks);
  use.nlink = sx.stx_nlink;
  use.id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  use.id.ino = sx.stx_ino;
  return use;
}

Identity IdentityOf(const struct statx& sx) {
  Identity id;
  id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  id.ino = sx.stx_ino;
  id.mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
  return id;
}

// Set once the system is found to have no openat2().
std::atomic<bool> no_openat2{false};

// Opens `name` in `dirfd` through no link and across no mount, bind mounts
// included: the kernel refuses with EXDEV before the mounted file system is
// asked anything, and there is no moment at which a mount made meanwhile
// could be entered. -1 with ENOSYS where the system has no openat2().
int OpenNoCross(int dirfd, const char* name, int flags) {
  if (no_openat2.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  const int fd = static_cast<int>(syscall(SYS_openat2, dirfd, name, &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) no_openat2.store(true, std::memory_order_relaxed);
  return fd;
}

// Whether `child`, looked up in the directory `parent_fd` (of identity
// `parent`, when known), is the root of another mount. Bind mounts of the
// same file system count: without the kernel's mount-root mark they are told
// apart by mount id, not device.
bool IsMountRoot(const struct statx& child, int parent_fd, const Identity& parent) {
  if (child.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
    return (child.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  Identity p = parent;
  struct statx sx;
  if (p.ino == 0) {
    if (StatxAt(parent_fd, "", &sx) != 0) return true;  // cannot tell: not entered
    p = IdentityOf(sx);
  }
  const Identity id = IdentityOf(child);
  if (id.mount != 0 && p.mount != 0) return id.mount != p.mount;
  return id.dev != p.dev;
}

// Gives the owner of the directory `name` in `parent` its rights back,
// through an O_PATH fd so that the change can only ever reach that very
// directory: never a link's target, never the root of a mount.
bool RestoreOwnerAccess(int parent, const Identity& parent_id, const char* name) {
  UniqueFd self(OpenNoCross(parent, name, O_PATH));
  const bool checked = self.valid() || errno != ENOSYS;
  if (!checked) self = UniqueFd(openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct statx sx;
  if (!self.valid() || StatxAt(self.get(), "", &sx) != 0 || !S_ISDIR(sx.stx_mode) ||
      (!checked && IsMountRoot(sx, parent, parent_id))) {
    return false;
  }
  const std::string via_fd = "/proc/self/fd/" + std::to_string(self.get());
  return chmod(via_fd.c_str(), (sx.stx_mode & 07777) | S_IRWXU) == 0;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

Status MountPointStatus() {
  return Status::Error(ErrorKind::kMountPoint,
                       "A file system is mounted here; it is left untouched");
}

Status MountedAt(const std::string& path) {
  return Status::Error(ErrorKind::kMountPoint, "A file system is mounted at " + ToUtf8Lossy(path) +
                                                   "; it is left untouched");
}

Status MovedStatus() { return OsStatus(ESTALE); }
Status NotDirectoryStatus() { return OsStatus(ENOTDIR); }
Status ReplacedStatus() {
  return Status::Error(ErrorKind::kReplaced,
                       "This is no longer the folder that was found there; nothing was touched");
}

Status InvalidPathStatus() { return OsStatus(EINVAL); }
Status NotTextStatus() { return Status::Error(ErrorKind::kNotText, OsErrorText(EINVAL), EINVAL); }

// Listing goes straight through getdents64: no DIR stream to set up, and
// the kernel's entry type comes with every name.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

constexpr size_t kListingBuffer = 32 * 1024;

namespace {

// Listing buffers are reused per thread: a walk opens and closes one folder
// after another, and handing 32 KiB back to malloc each time makes it give
// memory back to the system and ask for it again (about a tenth of a scan).
struct BufferPool {
  static constexpr size_t kKept = 16;
  std::vector<char*> free;
  ~BufferPool() {
    for (char* b : free) delete[] b;
  }
};
thread_local BufferPool buffer_pool;

char* TakeBuffer() {
  if (buffer_pool.free.empty()) return new char[kListingBuffer];
  char* b = buffer_pool.free.back();
  buffer_pool.free.pop_back();
  return b;
}

struct BufferReturn {
  void operator()(char* buf) const {
    if (buffer_pool.free.size() < BufferPool::kKept) {
      buffer_pool.free.push_back(buf);
    } else {
      delete[] buf;
    }
  }
};

// One open directory of the system's disk: its descriptor, and the names
// below it that the mount table said were mount points when it was opened.
class LinuxDir final : public Dir {
 public:
  LinuxDir(int fd, const Identity& id) : fd_(fd), id_(id) {}
  ~LinuxDir() override { close(fd_); }
  LinuxDir(const LinuxDir&) = delete;
  LinuxDir& operator=(const LinuxDir&) = delete;

  int fd() const { return fd_; }
  void SetMounts(std::shared_ptr<const MountNames> mounts) { mounts_ = std::move(mounts); }

  bool Next(DirEntry* entry) override;
  const Status& error() const override { return error_; }
  const Identity& identity() const override { return id_; }
  void ReadIdentity() override;
  Identity ObjectIdentity() const override;
  uint64_t SelfInListing() override;
  DirReader OpenChild(std::string_view name, bool restore_access,
                      bool read_identity) const override;
  DirReader OpenBeneath(std::string_view relative) const override;
  DirReader OpenUp(size_t levels) const override;
  Status StatChild(std::string_view name, EntryInfo* info) const override;
  bool Stat(std::string_view name, EntryKind* kind, uint64_t* size, int64_t* modified,
            DiskUse* use) const override;
  int64_t ModifiedTime() const override;
  void OwnTimeAndAllocated(int64_t* modified, uint64_t* allocated) const override;
  Status ReadChildPrefix(std::string_view name, size_t max, std::string* out,
                         bool follow_link) const override;
  bool ChildExists(std::string_view name) const override;
  bool ChildIsDirectory(std::string_view name) const override;
  Status CanonicalPath(std::string* path) const override;
  Status RemoveChild(std::string_view name, bool directory) const override;
  Status WriteNewFile(std::string_view name, std::string_view bytes, bool* taken) const override;
  Status MoveChild(std::string_view name, const DirReader& to, std::string_view to_name,
                   bool* taken) const override;

 private:
  bool Fill();
  bool Mounted(std::string_view name) const { return mounts_ && mounts_->Holds(name); }

  int fd_;
  Status error_;
  Identity id_;
  std::shared_ptr<const MountNames> mounts_;  // null where the table named none
  std::unique_ptr<char[], BufferReturn> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// A reader over `fd` (taken) whose identity is `id`.
DirReader Wrap(int fd, const Identity& id, std::shared_ptr<const MountNames> mounts = nullptr) {
  auto dir = std::make_unique<LinuxDir>(fd, id);
  dir->SetMounts(std::move(mounts));
  return DirReader(std::move(dir));
}

DirReader ReaderFromFdImpl(int fd, Status error, bool look_up_mounts) {
  if (fd < 0) return DirReader::Failed(std::move(error));
  struct statx sx;
  if (StatxAt(fd, "", &sx) != 0) {
    const int err = errno;
    close(fd);
    return DirReader::Failed(OsStatus(err));
  }
  const Identity id = IdentityOf(sx);
  return Wrap(fd, id, look_up_mounts ? MountNamesBelow(fd, id.mount) : nullptr);
}

DirReader LinuxDir::OpenBeneath(std::string_view relative) const {
  if (HoldsNul(relative)) return DirReader::Failed(NotTextStatus());
  const std::string path(relative);
  open_how how{};
  how.flags = kDirFlags | O_NOFOLLOW;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  const int fd = static_cast<int>(syscall(SYS_openat2, fd_, path.c_str(), &how, sizeof how));
  DirReader r = ReaderFromFdImpl(fd, fd < 0 ? OsStatus(errno) : Status(), /*look_up_mounts=*/false);
  if (!r.valid()) return r;
  // The names mounted below it are this reader's, followed down the path:
  // no look at the table for each folder.
  std::shared_ptr<const MountNames> names = mounts_;
  for (size_t pos = 0; names && pos < path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    if (end > pos && path.compare(pos, end - pos, ".") != 0) {
      names = names->Below(std::string_view(path).substr(pos, end - pos));
    }
    pos = end + 1;
  }
  // Made here: the cast only reaches a LinuxDir.
  static_cast<LinuxDir*>(const_cast<Dir*>(r.get()))->SetMounts(std::move(names));
  return r;
}

Identity LinuxDir::ObjectIdentity() const {
  if (id_.ino != 0) return id_;
  struct statx sx;
  if (statx(fd_, "", AT_EMPTY_PATH, STATX_INO, &sx) != 0) return {};
  Identity id;
  id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  id.ino = sx.stx_ino;
  return id;
}

uint64_t LinuxDir::SelfInListing() {
  if (end_ == 0 && !Fill()) return 0;  // nothing read yet
  for (size_t at = pos_; at < end_;) {
    const auto* d = reinterpret_cast<const LinuxDirent64*>(buf_.get() + at);
    if (d->d_name[0] == '.' && d->d_name[1] == 0) return d->d_ino;
    at += d->d_reclen;
  }
  return 0;
}

void LinuxDir::ReadIdentity() {
  struct statx sx;
  if (StatxAt(fd_, "", &sx) == 0) id_ = IdentityOf(sx);
}

DirReader LinuxDir::OpenChild(std::string_view name, bool restore_access,
                              bool read_identity) const {
  if (HoldsNul(name)) return DirReader::Failed(NotTextStatus());
  if (Mounted(name)) return DirReader::Failed(MountPointStatus());
  const std::string n(name);
  // Where openat2() is missing, the mount check follows the opening.
  bool checked = !no_openat2.load(std::memory_order_relaxed);
  const auto open_child = [&] {
    int fd = checked ? OpenNoCross(fd_, n.c_str(), kDirFlags) : -1;
    if (fd < 0 && (!checked || errno == ENOSYS)) {
      checked = false;
      fd = openat(fd_, n.c_str(), kDirFlags | O_NOFOLLOW);
    }
    return fd;
  };
  int fd = open_child();
  int err = fd < 0 ? errno : 0;
  if (err == EACCES && restore_access && RestoreOwnerAccess(fd_, id_, n.c_str())) {
    fd = open_child();
    err = fd < 0 ? errno : 0;
  }
  if (err == EXDEV && checked) return DirReader::Failed(MountPointStatus());
  if (fd < 0) return DirReader::Failed(OsStatus(err));
  std::shared_ptr<const MountNames> below = mounts_ ? mounts_->Below(n) : nullptr;
  if (checked && !read_identity && !restore_access) return Wrap(fd, Identity{}, std::move(below));
  struct statx sx;
  if (StatxAt(fd, "", &sx) != 0) {
    const int err = errno;
    close(fd);
    return DirReader::Failed(OsStatus(err));
  }
  if (!checked && IsMountRoot(sx, fd_, id_)) {
    close(fd);
    return DirReader::Failed(MountPointStatus());
  }
  if (restore_access && (sx.stx_mode & S_IRWXU) != S_IRWXU) {
    // A failure shows up as the real error of the removal that follows.
    (void)fchmod(fd, (sx.stx_mode & 07777) | S_IRWXU);
  }
  return Wrap(fd, IdentityOf(sx), std::move(below));
}

Status LinuxDir::CanonicalPath(std::string* path) const {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd_);
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n < 0) return OsStatus(errno);
  if (static_cast<size_t>(n) == sizeof buf) return OsStatus(ENAMETOOLONG);
  // The kernel marks a folder that is no longer reachable.
  if (n == 0 || buf[0] != '/') return OsStatus(ENOENT);
  path->assign(buf, static_cast<size_t>(n));
  return Status::Ok();
}

DirReader LinuxDir::OpenUp(size_t levels) const {
  // In steps that keep each path well below PATH_MAX.
  constexpr size_t kStep = 1000;
  UniqueFd at;
  int from = fd_;
  while (levels > 0) {
    const size_t n = std::min(levels, kStep);
    std::string up;
    up.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) up += i ? "/.." : "..";
    const int fd = openat(from, up.c_str(), kDirFlags);
    if (fd < 0) return DirReader::Failed(OsStatus(errno));
    at = UniqueFd(fd);
    from = fd;
    levels -= n;
  }
  return ReaderFromFdImpl(at.release(), Status(), true);
}

bool LinuxDir::Fill() {
  if (!buf_) buf_.reset(TakeBuffer());
  const long n = syscall(SYS_getdents64, fd_, buf_.get(), kListingBuffer);
  if (n <= 0) {
    if (n < 0) error_ = OsStatus(errno);
    return false;
  }
  pos_ = 0;
  end_ = static_cast<size_t>(n);
  return true;
}

bool LinuxDir::Next(DirEntry* entry) {
  for (;;) {
    if (pos_ >= end_ && !Fill()) return false;
    const auto* d = reinterpret_cast<const LinuxDirent64*>(buf_.get() + pos_);
    pos_ += d->d_reclen;
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    entry->name = std::string_view(n);
    entry->has_size = false;
    entry->size = 0;
    entry->modified = 0;
    entry->use = DiskUse{};
    switch (d->d_type) {
      case DT_DIR:
        entry->kind = EntryKind::kDirectory;
        return true;
      case DT_LNK:
        entry->kind = EntryKind::kSymlink;
        return true;
      case DT_UNKNOWN: {
        // Some file systems leave the type out of the listing.
        if (Mounted(entry->name)) {
          entry->kind = EntryKind::kOther;
          return true;
        }
        struct statx sx;
        if (StatxAt(fd_, n, &sx) != 0) continue;  // vanished: skip
        entry->kind = KindOfMode(sx.stx_mode);
        entry->size = sx.stx_size;
        entry->modified = sx.stx_mtime.tv_sec;
        entry->use = UseOf(sx);
        // A mount point's size is not this file system's to count.
        entry->has_size = !IsMountRoot(sx, fd_, id_) || entry->kind == EntryKind::kDirectory;
        return true;
      }
      default:
        entry->kind = EntryKind::kOther;
        return true;
    }
  }
}

Status LinuxDir::StatChild(std::string_view name, EntryInfo* info) const {
  if (HoldsNul(name)) return NotTextStatus();
  if (Mounted(name)) {
    *info = EntryInfo{};
    info->mount_point = true;
    return Status::Ok();
  }
  struct statx sx;
  if (StatxAt(fd_, std::string(name).c_str(), &sx) != 0) return OsStatus(errno);
  info->kind = KindOfMode(sx.stx_mode);
  info->size = sx.stx_size;
  info->allocated = AllocatedBytes(sx.stx_blocks);
  info->nlink = sx.stx_nlink;
  info->id = IdentityOf(sx);
  info->mount_point = IsMountRoot(sx, fd_, id_);  // a file can be a mount point too
  info->modified = sx.stx_mtime.tv_sec;
  return Status::Ok();
}

int64_t LinuxDir::ModifiedTime() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? st.st_mtim.tv_sec : 0;
}

void LinuxDir::OwnTimeAndAllocated(int64_t* modified, uint64_t* allocated) const {
  struct stat st;
  const bool known = fstat(fd_, &st) == 0;
  if (modified) *modified = known ? st.st_mtim.tv_sec : 0;
  if (allocated) *allocated = known ? AllocatedBytes(static_cast<uint64_t>(st.st_blocks)) : 0;
}

Status LinuxDir::ReadChildPrefix(std::string_view name, size_t max, std::string* out,
                                 bool follow_link) const {
  out->clear();
  if (HoldsNul(name)) return NotTextStatus();
  if (Mounted(name)) return MountPointStatus();
  const std::string n(name);
  // O_NONBLOCK: a FIFO planted under the name must not hang the scan.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  UniqueFd fd(follow_link ? -1 : OpenNoCross(fd_, n.c_str(), kFlags));
  if (!follow_link && !fd.valid() && errno == EXDEV) return MountPointStatus();
  if (follow_link || (!fd.valid() && errno == ENOSYS)) {
    fd = UniqueFd(openat(fd_, n.c_str(), kFlags | (follow_link ? 0 : O_NOFOLLOW)));
  }
  if (!fd.valid()) return OsStatus(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return OsStatus(errno);
  if (!S_ISREG(st.st_mode)) return OsStatus(EINVAL);
  out->resize(max);
  size_t got = 0;
  while (got < max) {
    const ssize_t n = read(fd.get(), out->data() + got, max - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return OsStatus(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out->resize(got);
  return Status::Ok();
}

bool LinuxDir::Stat(std::string_view name, EntryKind* kind, uint64_t* size, int64_t* modified,
                    DiskUse* use) const {
  if (HoldsNul(name)) return false;
  // Names straight from a listing are NUL-terminated; others are copied.
  const bool terminated = name.data()[name.size()] == '\0';
  const std::string copy = terminated ? std::string() : std::string(name);
  const char* n = terminated ? name.data() : copy.c_str();
  if (Mounted(name)) return false;
  // Only what is asked for: this runs for every file a scan counts.
  const unsigned fields = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME |
                          (use ? STATX_BLOCKS | STATX_NLINK | STATX_INO : 0);
  struct statx sx;
  if (StatxAt(fd_, n, &sx, fields) != 0 || IsMountRoot(sx, fd_, id_)) {
    return false;
  }
  *kind = KindOfMode(sx.stx_mode);
  *size = sx.stx_size;
  if (modified) *modified = sx.stx_mtime.tv_sec;
  if (use) *use = UseOf(sx);
  return true;
}

bool LinuxDir::ChildExists(std::string_view name) const {
  if (HoldsNul(name) || Mounted(name)) return false;
  struct stat st;
  return fstatat(fd_, std::string(name).c_str(), &st, 0) == 0;
}

bool LinuxDir::ChildIsDirectory(std::string_view name) const {
  if (HoldsNul(name) || Mounted(name)) return false;
  struct stat st;
  return fstatat(fd_, std::string(name).c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

Status LinuxDir::RemoveChild(std::string_view name, bool directory) const {
  constexpr int kAttempts = 50;
  if (HoldsNul(name)) return NotTextStatus();
  const std::string n(name);
  for (int attempt = 1;; ++attempt) {
    if (unlinkat(fd_, n.c_str(), directory ? AT_REMOVEDIR : 0) == 0) return Status::Ok();
    const int err = errno;
    const bool retry = err == EBUSY || (directory && err == ENOTEMPTY);
    if (!retry || attempt == kAttempts) return OsStatus(err);
    sched_yield();
  }
}

Status LinuxDir::WriteNewFile(std::string_view name, std::string_view text, bool* taken) const {
  if (HoldsNul(name)) return NotTextStatus();
  const std::string n(name);
  UniqueFd fd(openat(fd_, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    *taken = errno == EEXIST;
    return OsStatus(errno);
  }
  int err = 0;
  for (size_t done = 0; err == 0 && done < text.size();) {
    const ssize_t w = write(fd.get(), text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) err = errno;
    if (w > 0) done += static_cast<size_t>(w);
  }
  if (err == 0 && fsync(fd.get()) != 0) err = errno;
  fd = UniqueFd();
  if (err == 0) return Status::Ok();
  unlinkat(fd_, n.c_str(), 0);
  return OsStatus(err);
}

Status LinuxDir::MoveChild(std::string_view name, const DirReader& to, std::string_view to_name,
                           bool* taken) const {
  if (HoldsNul(name) || HoldsNul(to_name)) return NotTextStatus();
  const auto* target = dynamic_cast<const LinuxDir*>(to.get());
  if (target == nullptr) return OsStatus(EXDEV);  // not this disk's
  if (renameat2(fd_, std::string(name).c_str(), target->fd_, std::string(to_name).c_str(),
                RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  *taken = errno == EEXIST;
  return OsStatus(errno);
}

}  // namespace

DirReader sys::ReaderFromFd(int fd, Status error, bool look_up_mounts) {
  return ReaderFromFdImpl(fd, std::move(error), look_up_mounts);
}

int sys::FdOf(const DirReader& reader) {
  const auto* dir = dynamic_cast<const LinuxDir*>(reader.get());
  return dir ? dir->fd() : -1;
}

namespace {}  // namespace

DirReader sys::LinuxDisk::OpenDir(const std::string& path, bool follow_link) {
  const int fd = OpenLong(path, kDirFlags | (follow_link ? 0 : O_NOFOLLOW));
  return ReaderFromFdImpl(fd, fd < 0 ? OsStatus(errno) : Status(), true);
}

DirReader sys::LinuxDisk::OpenParent(const std::string& given, std::string* name, bool follow_links,
                                     bool listing) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A ".." would be resolved by the kernel after any link on the way, and a
  // last "." or ".." names a folder other than the one the text ends with.
  if (const PathFault fault = FormFault(path); fault != PathFault::kNone) {
    return DirReader::Failed(FormStatus(fault));
  }
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // O_PATH: nothing is read, so the folder's own rights do not matter.
  const int flags = listing ? kDirFlags : O_PATH | O_DIRECTORY | O_CLOEXEC;
  const int fd = OpenLong(parent, flags, !follow_links);
  return ReaderFromFdImpl(fd, fd < 0 ? OsStatus(errno) : Status(), true);
}

Status sys::LinuxDisk::CheckMayRemove(const std::string& given) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (FormFault(path) != PathFault::kNone) return Status::Ok();  // the caller refuses it
  const size_t slash = path.rfind('/');
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // O_PATH: the folder is only asked about, never read.
  const UniqueFd dir(OpenLong(parent, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Status::Ok();
  if (faccessat(dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return OsStatus(errno);
  return Status::Ok();
}

Status sys::LinuxDisk::WorkingFolder(std::string* path) {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return OsStatus(errno);
  *path = cwd;
  return Status::Ok();
}

Status sys::LinuxDisk::StatFollow(const std::string& path, FileInfo* info) {
  struct stat st;
  int rc;
  if (HoldsNul(path)) return NotTextStatus();
  if (path.size() < PATH_MAX) {
    rc = stat(path.c_str(), &st);
  } else {
    // Too long for one call: open the parent piecewise, then stat the name.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return OsStatus(ENAMETOOLONG);
    UniqueFd parent(OpenLong(path.substr(0, slash), kDirFlags));
    if (!parent.valid()) return OsStatus(errno);
    rc = fstatat(parent.get(), path.c_str() + slash + 1, &st, 0);
  }
  if (rc != 0) return OsStatus(errno);
  *info = FileInfo{S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size)};
  return Status::Ok();
}

Disk& SystemDisk() {
  static sys::LinuxDisk disk;
  return disk;
}

}  // namespace vornix::platform
