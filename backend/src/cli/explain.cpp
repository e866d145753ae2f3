/*
 * Turns a failure into words for the user, trying three sources in turn. A kind with a text of its
 * own is answered from the language table passed in; otherwise a positive OS number is put into
 * the system's words, and failing that the message itself is shown. The number and the message
 * therefore have no say once the kind has matched a text.
 */
#include "cli/explain.h"

#include "cli/format.h"
#include "platform/text.h"

namespace vornix::cli {

std::string Reason(const Texts& t, ErrorKind kind, int os_detail, std::string_view text) {
  // There is no default label, so a compiler that checks enum switches can point out a kind added
  // later.
  switch (kind) {
    case ErrorKind::kNotFound:
      return t.why_not_found;
    case ErrorKind::kNotADirectory:
      return t.why_not_a_directory;
    case ErrorKind::kIsADirectory:
      return t.why_is_a_directory;
    case ErrorKind::kPermission:
      return t.why_permission;
    case ErrorKind::kBusy:
      return t.why_busy;
    case ErrorKind::kMountPoint:
      return t.why_mount_point;
    case ErrorKind::kLink:
      return t.why_link;
    case ErrorKind::kNotText:
      return t.why_not_text;
    case ErrorKind::kOutsideTree:
      return t.why_outside_tree;
    case ErrorKind::kNoSpace:
      return t.why_no_space;
    case ErrorKind::kReadOnly:
      return t.why_read_only;
    case ErrorKind::kNoTrash:
      return t.why_trash_unavailable;
    case ErrorKind::kCancelled:
      return t.why_cancelled;
    case ErrorKind::kOutOfHandles:
      return t.why_out_of_handles;
    case ErrorKind::kChanged:
      return t.why_changed;
    case ErrorKind::kInvalidPath:
      return t.why_invalid;
    case ErrorKind::kReplaced:
      return t.why_replaced;
    case ErrorKind::kMoved:
      return t.why_moved;
    case ErrorKind::kInTrash:
      return t.why_in_trash;
    case ErrorKind::kStillThere:
      return t.why_still_there;
    case ErrorKind::kExists:
      return t.why_exists;
    case ErrorKind::kNotInTrash:
      return t.why_not_in_trash;
    case ErrorKind::kOther:
      break;
  }
  // Another OS error: the system's own words for it, not the backend's text.
  if (os_detail > 0) return platform::OsErrorText(os_detail);
  // Escaped because the message may hold any bytes: a newline in it comes out as \x0a.
  return Printable(text);
}

}  // namespace vornix::cli
