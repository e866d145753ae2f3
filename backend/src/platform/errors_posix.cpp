/*
 * Translates between POSIX error numbers and the program's own error kinds, in both directions.
 * Several numbers may share a kind, and the way back picks one of them: EPERM becomes kPermission,
 * which becomes EACCES. A kind other than kOther survives the trip to a code and back.
 */
#include <cerrno>

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/trash.h"

namespace vornix::platform {

ErrorKind KindOf(int code) {
  switch (code) {
    case ENOENT:
      return ErrorKind::kNotFound;
    case ENOTDIR:
      return ErrorKind::kNotADirectory;
    case EACCES:
    case EPERM:
      return ErrorKind::kPermission;
    case EBUSY:
    case ETXTBSY:
      return ErrorKind::kBusy;
    case EROFS:
      return ErrorKind::kReadOnly;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::kNoSpace;
    case ENOTEMPTY:
      return ErrorKind::kChanged;
    case EINVAL:
      return ErrorKind::kInvalid;
    case kMountPointCode:
      return ErrorKind::kMountPoint;
    case kTrashUnavailableCode:
      return ErrorKind::kTrashUnavailable;
    case kReplacedCode:
      return ErrorKind::kReplaced;
    case kInTrashCode:
      return ErrorKind::kInTrash;
    // Unlisted numbers, 0 among them, end here, so this result does not prove that anything
    // failed.
    default:
      return ErrorKind::kOther;
  }
}

int CodeOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNotFound:
      return ENOENT;
    case ErrorKind::kNotADirectory:
      return ENOTDIR;
    case ErrorKind::kPermission:
      return EACCES;
    case ErrorKind::kBusy:
      return EBUSY;
    case ErrorKind::kReadOnly:
      return EROFS;
    case ErrorKind::kNoSpace:
      return ENOSPC;
    case ErrorKind::kChanged:
      return ENOTEMPTY;
    case ErrorKind::kInvalid:
      return EINVAL;
    case ErrorKind::kMountPoint:
      return kMountPointCode;
    case ErrorKind::kTrashUnavailable:
      return kTrashUnavailableCode;
    case ErrorKind::kReplaced:
      return kReplacedCode;
    case ErrorKind::kInTrash:
      return kInTrashCode;
    // Without a default label, compilers that check enum switches can point out a newly added
    // kind.
    case ErrorKind::kOther:
      break;
  }
  // kOther has no number of its own to give.
  return 0;
}

}  // namespace vornix::platform
