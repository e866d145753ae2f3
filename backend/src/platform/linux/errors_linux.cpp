/*
 * Sorts errno values into the ErrorKind that callers act on, several numbers sharing a kind where
 * the distinction is dropped; unlisted ones become kOther.
 */
#include <cerrno>

#include "platform/linux/errors.h"

namespace vornix::platform {

ErrorKind KindOfOsError(int code) {
  switch (code) {
    case ENOENT:
      return ErrorKind::kNotFound;
    case ENOTDIR:
      return ErrorKind::kNotADirectory;
    case EISDIR:
      return ErrorKind::kIsADirectory;
    case EACCES:
    case EPERM:
      return ErrorKind::kPermission;
    case EBUSY:
    case ETXTBSY:
      return ErrorKind::kBusy;
    case ELOOP:
      return ErrorKind::kLink;
    case EXDEV:
      return ErrorKind::kOutsideTree;
    case EROFS:
      return ErrorKind::kReadOnly;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::kNoSpace;
    case EMFILE:
    case ENFILE:
      return ErrorKind::kOutOfHandles;
    case ENOTEMPTY:
      return ErrorKind::kChanged;
    case EINVAL:
    case ENAMETOOLONG:
      return ErrorKind::kInvalidPath;
    // MovedStatus() is built from ESTALE and InvalidPathStatus() from EINVAL, and fs.h documents
    // kMoved and kInvalidPath for them, so these pairings must stay in step.
    case ESTALE:
      return ErrorKind::kMoved;
    case ECANCELED:
      return ErrorKind::kCancelled;
    default:
      return ErrorKind::kOther;
  }
}

}  // namespace vornix::platform
