// The one error convention of the backend: an operation that can fail returns
// a Status, which is either ok or carries the failure's kind, its text meant
// for the user, and, for a failure the OS reported, the OS's number as detail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vornix {

// What kind of trouble a failure is, whoever found it: callers decide by the
// kind, never by a text or an OS number.
enum class ErrorKind : uint8_t {
  kOther,
  kNotFound,       // nothing by that name
  kNotADirectory,  // something there, but not a folder
  kIsADirectory,   // a folder where something else was expected
  kPermission,     // the user may not do it
  kBusy,           // in use by another program
  kMountPoint,     // a file system is mounted there; it is never entered
  kLink,           // a link where none may be followed
  kNotText,        // a name or path that is not text (a NUL byte in it)
  kOutsideTree,    // it would lead outside the folder it must stay in
  kNoSpace,        // no room left on the device
  kReadOnly,       // on a read-only file system
  kNoTrash,        // the file system has no Trash that takes it
  kCancelled,      // the work was asked to stop
  kOutOfHandles,   // the process or system ran out of open files
  kChanged,        // the contents changed while it was being removed
  kInvalidPath,    // a path refused by its form
  kReplaced,       // another object than the one meant is there now
  kMoved,          // the folder was moved out of its place meanwhile
  kInTrash,        // the path lies in a Trash
  kStillThere,     // a move to the Trash said it succeeded, yet the path is there
  kExists,         // something is at the path already; it is never replaced
  kNotInTrash,     // the item is no longer in the Trash as a clean left it there
  // New kinds go above: KindOfName counts up to the last one.
};

// The kind's stable name, as records give it to other programs.
constexpr std::string_view KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kOther:
      break;
    case ErrorKind::kNotFound:
      return "not_found";
    case ErrorKind::kNotADirectory:
      return "not_a_folder";
    case ErrorKind::kIsADirectory:
      return "is_a_folder";
    case ErrorKind::kPermission:
      return "permission";
    case ErrorKind::kBusy:
      return "busy";
    case ErrorKind::kMountPoint:
      return "mount_point";
    case ErrorKind::kLink:
      return "link";
    case ErrorKind::kNotText:
      return "not_text";
    case ErrorKind::kOutsideTree:
      return "outside_tree";
    case ErrorKind::kNoSpace:
      return "no_space";
    case ErrorKind::kReadOnly:
      return "read_only";
    case ErrorKind::kNoTrash:
      return "no_trash";
    case ErrorKind::kCancelled:
      return "cancelled";
    case ErrorKind::kOutOfHandles:
      return "out_of_handles";
    case ErrorKind::kChanged:
      return "changed";
    case ErrorKind::kInvalidPath:
      return "invalid_path";
    case ErrorKind::kReplaced:
      return "replaced";
    case ErrorKind::kMoved:
      return "moved";
    case ErrorKind::kInTrash:
      return "in_trash";
    case ErrorKind::kStillThere:
      return "still_there";
    case ErrorKind::kExists:
      return "exists";
    case ErrorKind::kNotInTrash:
      return "not_in_trash";
  }
  return "other";
}

// The kind KindName gives `name`; kOther for a name it never gives.
constexpr ErrorKind KindOfName(std::string_view name) {
  for (int k = 0; k <= static_cast<int>(ErrorKind::kNotInTrash); ++k) {
    const auto kind = static_cast<ErrorKind>(k);
    if (KindName(kind) == name) return kind;
  }
  return ErrorKind::kOther;
}

class Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return {}; }
  // A failure of kind kOther with its text.
  static Status Error(std::string message) { return Error(ErrorKind::kOther, std::move(message)); }
  // A failure of `kind` with its text; `os_detail` is the OS's own number
  // for a failure the OS reported (0 for the program's own).
  static Status Error(ErrorKind kind, std::string message, int os_detail = 0) {
    Status s(std::move(message));
    s.kind_ = kind;
    s.os_detail_ = os_detail;
    return s;
  }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }
  // The failure's kind; kOther for ok.
  ErrorKind kind() const { return kind_; }
  bool Is(ErrorKind kind) const { return failed_ && kind_ == kind; }
  // The OS's number for a failure it reported, only to let the system word
  // it; 0 otherwise.
  int os_detail() const { return os_detail_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  ErrorKind kind_ = ErrorKind::kOther;
  int os_detail_ = 0;
  std::string message_;
};

}  // namespace vornix
