// The file system as the scanner, the cleaner, the Trash move and reveal see
// it: one seam, so that all of them run unchanged on the system's disk or on
// an in-memory one.
//
// - Dir: one open directory (abstract): listing, metadata, opening what lies
//   below it, removing and moving entries, all relative to it.
// - DirReader: the value handle callers hold; it owns one Dir and forwards to
//   it. An invalid reader carries the reason it could not be opened.
// - Disk: the roots (abstract): opening by path, the mount table's answers,
//   where the Trash for an item is. SystemDisk() is the system's own.
//
// Failures are Status values; no descriptor, OS number (but as a Status's
// detail) or OS type crosses this interface. Paths and names are bytes as
// the system gives them (UTF-8 or not). A Dir and its DirReader are owned by
// one thread at a time; a Disk's functions may be called from any thread.
// Whatever is opened from a DirReader comes from the disk that opened it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_form.h"
#include "core/status.h"

namespace vornix::platform {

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

struct FileInfo {
  bool is_directory;
  uint64_t size;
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
// The failure of a path refused by its form (core/path_form.h): one of the
// two above.
Status FormStatus(PathFault fault);
// The failure of an operation on a directory given something else.
Status NotDirectoryStatus();
// The failure (kReplaced) of an operation told which object to act on,
// finding another one at the path: nothing was touched.
Status ReplacedStatus();

class DirReader;

// One open directory. Entries "." and ".." are never listed. Owned by one
// thread at a time; held through a DirReader, whose comments give the
// contract of each operation.
//
// Mount points the mount table named below the directory when it was opened
// are never looked at, by any call here: the file system mounted there may
// never answer. StatChild() says such a name is a mount point (of kind
// kOther, with no identity), Stat(), ChildExists() and ChildIsDirectory() say
// no, ReadChildPrefix() fails with MountPointStatus(), and a listing gives it
// as kOther without size.
class Dir {
 public:
  virtual ~Dir() = default;

  virtual bool Next(DirEntry* entry) = 0;
  // The listing's error, once Next() has returned false on one.
  virtual const Status& error() const = 0;
  virtual const Identity& identity() const = 0;
  virtual void ReadIdentity() = 0;
  virtual Identity ObjectIdentity() const = 0;
  virtual uint64_t SelfInListing() = 0;

  virtual DirReader OpenChild(std::string_view name, bool restore_access,
                              bool read_identity) const = 0;
  virtual DirReader OpenBeneath(std::string_view relative) const = 0;
  virtual DirReader OpenUp(size_t levels) const = 0;

  virtual Status StatChild(std::string_view name, EntryInfo* info) const = 0;
  virtual bool Stat(std::string_view name, EntryKind* kind, uint64_t* size, int64_t* modified,
                    DiskUse* use) const = 0;
  virtual int64_t ModifiedTime() const = 0;
  virtual void OwnTimeAndAllocated(int64_t* modified, uint64_t* allocated) const = 0;
  virtual Status ReadChildPrefix(std::string_view name, size_t max, std::string* out,
                                 bool follow_link) const = 0;
  virtual bool ChildExists(std::string_view name) const = 0;
  virtual bool ChildIsDirectory(std::string_view name) const = 0;
  virtual Status CanonicalPath(std::string* path) const = 0;

  virtual Status RemoveChild(std::string_view name, bool directory) const = 0;
  virtual Status WriteNewFile(std::string_view name, std::string_view bytes, bool* taken) const = 0;
  virtual Status MoveChild(std::string_view name, const DirReader& to, std::string_view to_name,
                           bool* taken) const = 0;
};

// One open directory being listed, as a value: owns its Dir (or, invalid,
// the reason there is none). Owned by one thread at a time.
class DirReader {
 public:
  DirReader() = default;
  explicit DirReader(std::unique_ptr<Dir> dir) : dir_(std::move(dir)) {}
  // An invalid reader telling why.
  static DirReader Failed(Status error) {
    DirReader r;
    r.error_ = std::move(error);
    return r;
  }
  DirReader(DirReader&&) noexcept = default;
  DirReader& operator=(DirReader&&) noexcept = default;
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;

  // Opens a directory by path on the system's disk (Disk::OpenDir).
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
                      bool read_identity = true) const {
    return dir_ ? dir_->OpenChild(name, restore_access, read_identity) : Failed(Invalid());
  }
  // Opens the directory at `relative` ('/'-separated names below this one;
  // "." for this one) without following any link and without entering
  // another mount on the way or at the end. Fails, and opens nothing, where
  // the system cannot promise that.
  DirReader OpenBeneath(std::string_view relative) const {
    return dir_ ? dir_->OpenBeneath(relative) : Failed(Invalid());
  }
  // Reads the identity of the open directory (for one opened unchecked).
  void ReadIdentity() {
    if (dir_) dir_->ReadIdentity();
  }

  bool valid() const { return dir_ != nullptr; }
  // Why the reader is invalid, or why its listing ended early (ok else).
  const Status& error() const { return dir_ ? dir_->error() : error_; }
  // The directory's identity, read when it was opened.
  const Identity& identity() const { return dir_ ? dir_->identity() : kNoIdentity; }
  // The same, looked up now for one opened unchecked (which stays unchecked:
  // its mount id is left 0); empty when it cannot be had.
  Identity ObjectIdentity() const { return dir_ ? dir_->ObjectIdentity() : Identity{}; }
  // The inode number the directory's listing gives itself (its "." entry),
  // found in the part of the listing read first, which Next() then goes on
  // from: no look-up beyond the listing itself. 0 where none is found there.
  uint64_t SelfInListing() { return dir_ ? dir_->SelfInListing() : 0; }

  // The next entry; false at the end of the listing or on a listing error,
  // which then is in error().
  bool Next(DirEntry* entry) { return dir_ && dir_->Next(entry); }

  // Metadata of the entry `name`, without following a link.
  Status StatChild(std::string_view name, EntryInfo* info) const {
    return dir_ ? dir_->StatChild(name, info) : Invalid();
  }
  // Kind, logical size and (when `modified` is given) modification time in
  // seconds since 1970 UTC of the entry `name`, without following a link,
  // and (when `use` is given) what it takes on the disk, from the same
  // look-up; false when it cannot be had or the entry is a mount point (a
  // file bind mounted there, say), whose size is not this tree's.
  bool Stat(std::string_view name, EntryKind* kind, uint64_t* size, int64_t* modified = nullptr,
            DiskUse* use = nullptr) const {
    return dir_ && dir_->Stat(name, kind, size, modified, use);
  }
  // The open directory's own modification time, in seconds since 1970 UTC;
  // 0 when it cannot be had.
  int64_t ModifiedTime() const { return dir_ ? dir_->ModifiedTime() : 0; }
  // The same time and the bytes allocated to the directory itself, from one
  // look-up of the open directory; both 0 when they cannot be had. Either
  // may be null.
  void OwnTimeAndAllocated(int64_t* modified, uint64_t* allocated) const;
  // Up to `max` bytes from the start of the regular file `name`, following a
  // link only when `follow_link`; EINVAL for anything but a regular file.
  Status ReadChildPrefix(std::string_view name, size_t max, std::string* out,
                         bool follow_link = false) const;
  // True when `name` exists with links followed.
  bool ChildExists(std::string_view name) const { return dir_ && dir_->ChildExists(name); }
  // True when `name` is a directory with links followed.
  bool ChildIsDirectory(std::string_view name) const {
    return dir_ && dir_->ChildIsDirectory(name);
  }
  // Removes the entry `name` (a directory when `directory`, which must be
  // empty), never following a link. A busy entry, and a directory that still
  // reports entries, are retried: 50 attempts in all, yielding between.
  Status RemoveChild(std::string_view name, bool directory) const {
    return dir_ ? dir_->RemoveChild(name, directory) : Invalid();
  }
  // Makes the new file `name` holding `bytes`, written out and synced to the
  // disk before it returns, never through a link. When the name is taken it
  // fails with `*taken` set and leaves that entry alone; on any other failure
  // no file is left.
  Status WriteNewFile(std::string_view name, std::string_view bytes, bool* taken) const {
    *taken = false;
    return dir_ ? dir_->WriteNewFile(name, bytes, taken) : Invalid();
  }
  // Moves the entry `name` (whatever it is, never following a link) to
  // `to_name` in `to`, in one step, never replacing what is there: then it
  // fails with `*taken` set. `to` on another file system fails with
  // kOutsideTree and nothing moves.
  Status MoveChild(std::string_view name, const DirReader& to, std::string_view to_name,
                   bool* taken) const {
    *taken = false;
    return dir_ ? dir_->MoveChild(name, to, to_name, taken) : Invalid();
  }
  // The directory's absolute path now, links resolved.
  Status CanonicalPath(std::string* path) const {
    return dir_ ? dir_->CanonicalPath(path) : Invalid();
  }
  // Opens the directory `levels` above this one, through "..": its physical
  // ancestor, whatever its path is now.
  DirReader OpenUp(size_t levels = 1) const {
    return dir_ ? dir_->OpenUp(levels) : Failed(Invalid());
  }
  // Whether the reader's directory is still `id` (it may have been
  // swapped meanwhile when it was reopened).
  bool Is(const Identity& id) const { return valid() && identity() == id; }

  // The directory itself, for the disk that made it (null when invalid).
  const Dir* get() const { return dir_.get(); }

 private:
  static const Identity kNoIdentity;
  // What an operation on an invalid reader fails with: why it is invalid.
  Status Invalid() const;

  std::unique_ptr<Dir> dir_;
  Status error_;
};

// Where the Trash that takes an item is (Disk::FindTrash).
struct TrashPlace {
  DirReader files;   // the trash's files/, where the item goes
  DirReader info;    // its info/, where the info file goes
  std::string path;  // the trash folder's path, for messages and when files/ has none
  // The folder that info paths are relative to; empty for absolute ones.
  std::string relative_to;
};

// The file system below the roots: everything that starts from a path.
class Disk {
 public:
  virtual ~Disk() = default;

  // Opens a directory by path; a link at the end of the path is followed only
  // when follow_link is true. Paths longer than PATH_MAX are fine; a path
  // holding a NUL byte fails with EINVAL.
  virtual DirReader OpenDir(const std::string& path, bool follow_link) = 0;

  // Opens the directory that holds the last component of `path` and stores
  // that component in `name`. Links on the way are followed when
  // `follow_links`; else a link anywhere on the way fails the open (ELOOP),
  // whatever is swapped in meanwhile. Trailing "/" are ignored. Fails with
  // EINVAL for an empty path, a path holding a NUL byte, "/", and for a ".."
  // component anywhere or a last component ".". With `listing` false the
  // folder is opened only to look names up in it and move them: no right to
  // read it is needed, and it cannot be listed.
  virtual DirReader OpenParent(const std::string& path, std::string* name, bool follow_links = true,
                               bool listing = true) = 0;

  // Metadata of a path, following links; the OS error when it cannot be had.
  virtual Status StatFollow(const std::string& path, FileInfo* info) = 0;

  // The absolute path of the working folder, that relative paths start from.
  virtual Status WorkingFolder(std::string* path) = 0;

  // Fails with MountedAt(<mount point>) when a file system is mounted at
  // `path` or anywhere below it (a link at the end of `path` is the link
  // itself, with nothing below it). Mount points are compared inside the
  // file system that holds them, so one is found also when `path` reaches
  // the folder through another bind mount that does not show it. Fails (EIO)
  // when this cannot be told: the mount table or the folder's own path
  // cannot be read. Ok for a path that names nothing (the removal says why).
  virtual Status CheckNoMountsBelow(const std::string& path) = 0;

  // Fails when the folder holding the last component of `path` (links on the
  // way followed) does not let this process take entries out of it:
  // kPermission without the right to write in it and search it, kReadOnly on
  // a read-only file system. Ok where the folder cannot be looked at (the
  // removal then says why).
  virtual Status CheckMayRemove(const std::string& path) = 0;

  // Fails with MountedAt(path) when the mount table names a mount point at
  // `path`, told from the table and the path of its parent alone: the mounted
  // file system is never asked, so one that does not answer cannot stall the
  // caller. Ok for anything else, also for a path that names nothing.
  virtual Status CheckNotMountPoint(const std::string& path) = 0;

  // The other paths that the folder at `path` (absolute, without links, on
  // mount `mount_id` as its identity says) can be reached by: where `path`
  // lies in a bind mount of a folder inside a file system, the same folder
  // through each other mount of that file system that shows it; the mount
  // that shows most of the file system comes first. Empty when there are
  // none or the table cannot be read.
  virtual std::vector<std::string> OtherPathsOf(const std::string& path, uint64_t mount_id) = 0;

  // Where the home Trash is, as the environment names it now (links not
  // resolved); empty when there is none.
  virtual std::string HomeTrashPath() = 0;

  // Whether a move of `path` (never following a link at its end) would be
  // taken by a Trash, without moving anything: fails with kNoTrash when its
  // file system has no Trash that takes it (or the user may not move it),
  // or with the error of looking it up. Whatever lies on the home folder's
  // file system is taken by the home Trash.
  virtual Status CheckTrashTakes(const std::string& path) = 0;

  // The Trash the item `item` (the entry of `parent`, whose canonical path is
  // `parent_path`, that `info` describes) goes to, made where it is missing,
  // as the desktop's own move chooses it: the home Trash when the item is on
  // the home folder's file system, else, when CheckTrashTakes(item) allows,
  // the volume's $topdir/.Trash/$uid (a sticky .Trash, not a link) or
  // $topdir/.Trash-$uid. Only a Trash on the item's file system is given.
  // Fails with CheckTrashTakes's failure, or with kNoTrash.
  virtual Status FindTrash(const DirReader& parent, const std::string& parent_path,
                           const std::string& item, const EntryInfo& info, TrashPlace* place) = 0;

  // Local time now as "YYYY-MM-DDTHH:MM:SS", for a Trash's info file.
  virtual std::string LocalTimeNow() = 0;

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

  // True when a metadata query of the path, following links, succeeds.
  bool Exists(const std::string& path);
};

// The system's own disk. Lives as long as the process.
Disk& SystemDisk();

// The same operations on the system's disk, for callers that act on it alone.
DirReader OpenParent(const std::string& path, std::string* name, bool follow_links = true);
Status StatPath(const std::string& path, EntryInfo* info, bool follow_links = true);
Status RealPath(const std::string& path, std::string* real, bool* followed);
Status StatFollow(const std::string& path, FileInfo* info);
// The same, nullopt when it cannot be had.
std::optional<FileInfo> StatFollow(const std::string& path);
bool Exists(const std::string& path);

}  // namespace vornix::platform
