// File-system access for the scanner and the cleaner: directory listing
// relative to an open directory, metadata, existence probes. Failures are
// reported as Status values; no descriptor or errno crosses this interface.
// Every object here is owned by one thread at a time; the free functions may
// be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace vornix::platform {

struct MountNames;  // the mount table's names below a directory (platform only)

enum class EntryKind : uint8_t {
  kDirectory,
  kSymlink,  // never followed by a walk
  kOther,    // regular files, FIFOs, sockets, devices: all count as files
};

// Which object a directory is, and on which mount it was reached. Two
// identities with equal dev and ino are the same object.
struct Identity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint64_t mount = 0;  // mount id; 0 where the system cannot tell
  bool operator==(const Identity& o) const { return dev == o.dev && ino == o.ino; }
};

// An identity as opaque text ("" for one that was never read), for callers
// to hand back later; ParseIdentity reads it back (false for anything this
// system did not write).
std::string IdentityText(const Identity& id);
bool ParseIdentity(std::string_view text, Identity* id);

// What an object takes on the disk, as du counts it: read from the same
// look-up as its size, at no further cost.
struct DiskUse {
  uint64_t allocated = 0;  // bytes of the blocks allocated to it (st_blocks x 512)
  uint64_t nlink = 1;      // names the object has
  Identity id;             // which object it is (mount id left 0)
};

// What a metadata query of one entry (never following a link) tells.
struct EntryInfo {
  EntryKind kind = EntryKind::kOther;
  uint64_t size = 0;       // logical length
  uint64_t allocated = 0;  // bytes of the blocks allocated to it (st_blocks x 512)
  uint64_t nlink = 1;      // names the object has
  Identity id;
  bool mount_point = false;  // the root of a mount other than its parent's
  int64_t modified = 0;      // last modification, whole seconds since 1970 UTC
};

struct DirEntry {
  std::string_view name;  // valid until the next call of Next()
  EntryKind kind;
  bool has_size;  // size and time already known (the kind had to be looked up)
  uint64_t size;
  int64_t modified;  // seconds since 1970 UTC, when has_size
  DiskUse use;       // when has_size
};

// The failure (kMountPoint) of opening a directory that is a mount point;
// opening one through OpenChild never enters it.
Status MountPointStatus();
// The same failure, naming the mount point's path.
Status MountedAt(const std::string& path);
// The failure (kMoved) of a walk whose folder was moved out of its place meanwhile.
Status MovedStatus();
// The failure (kInvalidPath) of an operation given a path it must not act on.
Status InvalidPathStatus();
// The same for a path or name holding a NUL byte (kNotText).
Status NotTextStatus();
// The failure of an operation on a directory given something else.
Status NotDirectoryStatus();
// The failure (kReplaced) of an operation told which object to act on,
// finding another one at the path: nothing was touched.
Status ReplacedStatus();

// One open directory being listed. Entries "." and ".." are never returned.
// Owned by one thread at a time. An invalid reader carries the reason.
class DirReader {
 public:
  DirReader() = default;
  DirReader(DirReader&& o) noexcept;
  DirReader& operator=(DirReader&& o) noexcept;
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;
  ~DirReader();

  // Opens a directory by path; a link at the end of the path is followed only
  // when follow_link is true. Paths longer than PATH_MAX are fine; a path
  // holding a NUL byte fails with EINVAL.
  static DirReader Open(const std::string& path, bool follow_link);
  // Opens the child directory `name`, never following a link. A child that is
  // the root of another mount (a bind mount of the same file system too) is
  // never entered, whenever it was mounted: the reader is invalid with
  // MountPointStatus(). When `restore_access` is true, a child whose mode
  // lacks any of its owner's rights gets them back (that very directory only),
  // so that its entries can be listed and removed.
  // With `read_identity` false the child's identity is not read (one call
  // less): identity() is empty until ReadIdentity().
  DirReader OpenChild(std::string_view name, bool restore_access = false,
                      bool read_identity = true) const;
  // Opens the directory at `relative` ('/'-separated names below this one;
  // "." for this one) without following any link and without entering
  // another mount on the way or at the end. Fails, and opens nothing, where
  // the system cannot promise that.
  DirReader OpenBeneath(std::string_view relative) const;
  // Reads the identity of the open directory (for one opened unchecked).
  void ReadIdentity();

  bool valid() const { return fd_ >= 0; }
  // Why the reader is invalid (ok for a valid one).
  const Status& error() const { return error_; }
  // The directory's identity, read when it was opened.
  const Identity& identity() const { return id_; }
  // The same, looked up now for one opened unchecked (which stays unchecked:
  // its mount id is left 0); empty when it cannot be had.
  Identity ObjectIdentity() const;
  // The inode number the directory's listing gives itself (its "." entry),
  // found in the part of the listing read first, which Next() then goes on
  // from: no look-up beyond the listing itself. 0 where none is found there.
  uint64_t SelfInListing();

  // The next entry; false at the end of the listing or on a listing error,
  // which then is in error().
  bool Next(DirEntry* entry);

  // Mount points the mount table named below this directory when it was
  // opened are never looked at, by any call here: the file system mounted
  // there may never answer. StatChild() says such a name is a mount point
  // (of kind kOther, with no identity), Stat(), ChildExists() and
  // ChildIsDirectory() say no, ReadChildPrefix() fails with
  // MountPointStatus(), and a listing gives it as kOther without size.

  // Metadata of the entry `name`, without following a link.
  Status StatChild(std::string_view name, EntryInfo* info) const;
  // Kind, logical size and (when `modified` is given) modification time in
  // seconds since 1970 UTC of the entry `name`, without following a link,
  // and (when `use` is given) what it takes on the disk, from the same
  // look-up; false when it cannot be had or the entry is a mount point (a
  // file bind mounted there, say), whose size is not this tree's.
  bool Stat(std::string_view name, EntryKind* kind, uint64_t* size, int64_t* modified = nullptr,
            DiskUse* use = nullptr) const;
  // The open directory's own modification time, in seconds since 1970 UTC;
  // 0 when it cannot be had.
  int64_t ModifiedTime() const;
  // The same time and the bytes allocated to the directory itself, from one
  // look-up of the open directory; both 0 when they cannot be had. Either
  // may be null.
  void OwnTimeAndAllocated(int64_t* modified, uint64_t* allocated) const;
  // Up to `max` bytes from the start of the regular file `name`, following a
  // link only when `follow_link`; EINVAL for anything but a regular file.
  Status ReadChildPrefix(std::string_view name, size_t max, std::string* out,
                         bool follow_link = false) const;
  // True when `name` exists with links followed.
  bool ChildExists(std::string_view name) const;
  // True when `name` is a directory with links followed.
  bool ChildIsDirectory(std::string_view name) const;
  // Removes the entry `name` (a directory when `directory`, which must be
  // empty), never following a link. A busy entry, and a directory that still
  // reports entries, are retried: 50 attempts in all, yielding between.
  Status RemoveChild(std::string_view name, bool directory) const;
  // The directory's absolute path now, links resolved.
  Status CanonicalPath(std::string* path) const;
  // Opens the directory `levels` above this one, through "..": its physical
  // ancestor, whatever its path is now.
  DirReader OpenUp(size_t levels = 1) const;
  // Whether the reader's directory is still `id` (it may have been
  // swapped meanwhile when it was reopened).
  bool Is(const Identity& id) const { return valid() && id_ == id; }

 private:
  friend DirReader OpenParent(const std::string& path, std::string* name, bool follow_links);

  // Takes `fd` (or, when negative, the failure `error`); with
  // `look_up_mounts`, the reader learns from the table which names below it
  // are mount points.
  static DirReader FromFd(int fd, Status error, bool look_up_mounts = true);
  bool Fill();
  bool Mounted(std::string_view name) const;

  int fd_ = -1;
  Status error_;
  Identity id_;
  std::shared_ptr<const MountNames> mounts_;  // null where the table named none
  struct BufferReturn {
    void operator()(char* buf) const;
  };
  std::unique_ptr<char[], BufferReturn> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

struct FileInfo {
  bool is_directory;
  uint64_t size;
};

// Opens the directory that holds the last component of `path` and stores
// that component in `name`. Links on the way are followed when
// `follow_links`; else a link anywhere on the way fails the open (ELOOP),
// whatever is swapped in meanwhile. Trailing "/" are ignored. Fails with
// EINVAL for an empty path, a path holding a NUL byte, "/", and for a ".."
// component anywhere or a last component ".".
DirReader OpenParent(const std::string& path, std::string* name, bool follow_links = true);

// Metadata of the object `path` names, not following a link at its end (the
// same path rules as OpenParent).
Status StatPath(const std::string& path, EntryInfo* info, bool follow_links = true);

// The path with the links on its way resolved: the absolute path, as the
// system names it now, of the directory holding the last component, joined
// with that component (a link at the end stays the link). `followed` tells
// whether a link was on the way. A path given without links comes back with
// only its form tidied (made absolute, "." and doubled "/" gone), however
// long. The same path rules as OpenParent.
Status RealPath(const std::string& path, std::string* real, bool* followed);

// Metadata of a path, following links; the OS error when it cannot be had.
Status StatFollow(const std::string& path, FileInfo* info);
// The same, nullopt when it cannot be had.
std::optional<FileInfo> StatFollow(const std::string& path);
// True when a metadata query of the path, following links, succeeds.
bool Exists(const std::string& path);

}  // namespace vornix::platform
