// What kind of trouble an OS error code means, so that texts for people can
// say it plainly without knowing the OS's numbers. Pure functions; any thread.
#pragma once

namespace vornix::platform {

enum class ErrorKind {
  kOther,
  kNotFound,          // nothing by that name
  kNotADirectory,     // something there, but not a folder
  kPermission,        // the user may not do it
  kBusy,              // in use by another program
  kReadOnly,          // on a read-only file system
  kNoSpace,           // no room left on the device
  kChanged,           // the contents changed while it was being removed
  kInvalid,           // a path the operation refuses by its form
  kMountPoint,        // a file system is mounted there (kMountPointCode)
  kTrashUnavailable,  // the Trash does not take items from that file system
  kReplaced,          // another object than the one meant is there now (kReplacedCode)
  kInTrash,           // the path lies in a Trash (kInTrashCode)
};

// The kind of a Status code: an OS error number, or one of this program's
// own negative codes.
ErrorKind KindOf(int code);

// The OS error number meaning `kind`, for failures this program finds itself
// (kOther, kMountPoint, kTrashUnavailable, kReplaced and kInTrash give this
// program's own codes).
int CodeOf(ErrorKind kind);

}  // namespace vornix::platform
