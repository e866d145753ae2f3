/*
 * Opens directories, lists them and looks up files by raw descriptor; a failure gives an invalid
 * or empty result, with the reason in errno. Paths enter through OpenLong(), shared by
 * DirReader::Open(), OpenParent() and, for long paths, StatFollow(). A listing is driven by
 * Next(), which walks a buffer that Fill() reloads from the kernel; pos_ and end_ mark what is
 * left of it. UniqueFd closes the descriptors it holds.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/fs.h"

namespace vornix::platform {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

EntryKind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kSymlink;
  return EntryKind::kOther;
}

// open() of a path that may be longer than PATH_MAX: the path is opened piece
// by piece, each piece relative to the directory before it.
int OpenLong(const std::string& path, int flags) {
  // The kernel would stop at a NUL and act on a shorter path.
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  if (path.size() < PATH_MAX) return open(path.c_str(), flags);
  UniqueFd base(path[0] == '/' ? open("/", kDirFlags) : AT_FDCWD);
  size_t pos = 0;
  while (pos < path.size() && path[pos] == '/') ++pos;
  for (;;) {
    if (path.size() - pos < PATH_MAX) {
      const int fd = openat(base.valid() ? base.get() : AT_FDCWD, path.c_str() + pos, flags);
      if (base.get() == AT_FDCWD) base.release();
      return fd;
    }
    // The longest prefix below PATH_MAX that ends at a separator.
    size_t cut = path.rfind('/', pos + PATH_MAX - 1);
    // No separator past pos in this window means that one component alone is too long. Otherwise
    // cut - pos is at most PATH_MAX - 1: with PATH_MAX 4096, a piece has up to 4095 bytes and room
    // for its NUL.
    if (cut == std::string::npos || cut <= pos) {
      if (base.get() == AT_FDCWD) base.release();
      errno = ENAMETOOLONG;
      return -1;
    }
    const std::string piece = path.substr(pos, cut - pos);
    // Pieces before the last are opened with kDirFlags, so links in them are followed even when
    // `flags` holds O_NOFOLLOW, which governs the final component alone.
    const int next = openat(base.valid() ? base.get() : AT_FDCWD, piece.c_str(), kDirFlags);
    if (base.get() == AT_FDCWD) base.release();
    if (next < 0) return -1;
    base = UniqueFd(next);
    pos = cut;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // Without this test a self-assignment would close the very descriptor it goes on to keep.
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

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

DirReader::DirReader(int fd)
    : fd_(fd), buf_(std::make_unique_for_overwrite<char[]>(kListingBuffer)) {}

DirReader DirReader::Open(const std::string& path, bool follow_link) {
  const int fd = OpenLong(path, kDirFlags | (follow_link ? 0 : O_NOFOLLOW));
  return fd < 0 ? DirReader() : DirReader(fd);
}

DirReader DirReader::OpenAt(int dirfd, const char* name) {
  const int fd = openat(dirfd, name, kDirFlags | O_NOFOLLOW);
  return fd < 0 ? DirReader() : DirReader(fd);
}

bool DirReader::Fill() {
  const long n = syscall(SYS_getdents64, fd_.get(), buf_.get(), kListingBuffer);
  if (n <= 0) {
    // The end of the listing clears errno, so that a caller whose Next() returned false can tell
    // it from an error.
    if (n == 0) errno = 0;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<size_t>(n);
  return true;
}

bool DirReader::Next(DirEntry* entry) {
  for (;;) {
    if (pos_ >= end_ && !Fill()) return false;
    const auto* d = reinterpret_cast<const LinuxDirent64*>(buf_.get() + pos_);
    // Stepping by the record's own length before the entry is judged lets each `continue` below go
    // on to the next record.
    pos_ += d->d_reclen;
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    // The view points into the buffer, which the next Fill() overwrites.
    entry->name = std::string_view(n);
    entry->has_size = false;
    entry->size = 0;
    switch (d->d_type) {
      case DT_DIR:
        entry->kind = EntryKind::kDirectory;
        return true;
      case DT_LNK:
        entry->kind = EntryKind::kSymlink;
        return true;
      case DT_UNKNOWN:
        // Some file systems leave the type out of the listing.
        if (!Stat(n, &entry->kind, &entry->size)) continue;  // vanished: skip
        entry->has_size = true;
        return true;
      default:
        entry->kind = EntryKind::kOther;
        return true;
    }
  }
}

// Describes a link itself, not its target; on failure `kind` and `size` are left as they were.
bool DirReader::Stat(const char* name, EntryKind* kind, uint64_t* size) const {
  struct stat st;
  if (fstatat(fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *kind = KindOfMode(st.st_mode);
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

UniqueFd OpenParent(const std::string& given, std::string* name) {
  std::string path = given;
  for (;;) {
    // Trailing "/" and "/." are peeled off in turn: "/a/b/./" becomes "/a/b/.", then "/a/b",
    // giving the name "b" and the parent "/a". The size limits keep "/" and "/." whole, to be
    // refused below.
    if (path.size() > 1 && path.back() == '/') {
      path.pop_back();
    } else if (path.size() > 2 && path.ends_with("/.")) {
      path.resize(path.size() - 2);
    } else {
      break;
    }
  }
  const size_t slash = path.rfind('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (path.find('\0') != std::string::npos || name->empty() || *name == "." || *name == "..") {
    errno = EINVAL;
    return UniqueFd();
  }
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return UniqueFd(OpenLong(parent, kDirFlags));
}

std::optional<FileInfo> StatFollow(const std::string& path) {
  struct stat st;
  int rc;
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return std::nullopt;
  }
  if (path.size() < PATH_MAX) {
    rc = stat(path.c_str(), &st);
  } else {
    // Too long for one call: open the parent piecewise, then stat the name.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    UniqueFd parent(OpenLong(path.substr(0, slash), kDirFlags));
    if (!parent.valid()) return std::nullopt;
    // Flags of 0 follow a link at the end, as stat() does for shorter paths.
    rc = fstatat(parent.get(), path.c_str() + slash + 1, &st, 0);
  }
  if (rc != 0) return std::nullopt;
  return FileInfo{S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size)};
}

// Also false for a link whose target is gone, or where the look-up is refused.
bool Exists(const std::string& path) { return StatFollow(path).has_value(); }

}  // namespace vornix::platform
