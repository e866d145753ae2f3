#include "cli/explain.h"

#include "cleaner/delete.h"
#include "cli/format.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace vornix::cli {

std::string Reason(const Texts& t, int code, std::string_view text) {
  using platform::ErrorKind;
  switch (platform::KindOf(code)) {
    case ErrorKind::kNotFound:
      return t.why_not_found;
    case ErrorKind::kNotADirectory:
      return t.why_not_a_directory;
    case ErrorKind::kPermission:
      return t.why_permission;
    case ErrorKind::kBusy:
      return t.why_busy;
    case ErrorKind::kReadOnly:
      return t.why_read_only;
    case ErrorKind::kNoSpace:
      return t.why_no_space;
    case ErrorKind::kChanged:
      return t.why_changed;
    case ErrorKind::kInvalid:
      return t.why_invalid;
    case ErrorKind::kMountPoint:
      return t.why_mount_point;
    case ErrorKind::kTrashUnavailable:
      return t.why_trash_unavailable;
    case ErrorKind::kReplaced:
      return t.why_replaced;
    case ErrorKind::kInTrash:
      return t.why_in_trash;
    case ErrorKind::kOther:
      break;
  }
  if (text == kStillThere) return t.why_still_there;
  // Another OS error: the system's own words for it, not the backend's text.
  if (code > 0) return platform::OsErrorText(code);
  return Printable(text);
}

}  // namespace vornix::cli
