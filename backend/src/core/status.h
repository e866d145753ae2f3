// The one error convention of the backend: an operation that can fail returns
// a Status, which is either ok or carries the failure text meant for the user.
#pragma once

#include <string>
#include <utility>

namespace vornix {

// Codes of failures made by this program rather than the OS (negative, so
// they never meet an OS error number).
inline constexpr int kCancelledCode = -2;  // the work was asked to stop

class Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return {}; }
  // A failure with its text; `code` lets callers tell kinds apart (an OS
  // error number, or a negative code of the layer that made it).
  static Status Error(std::string message, int code = 0) {
    Status s(std::move(message));
    s.os_code_ = code;
    return s;
  }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }
  // The code given to Error() (an OS error number for the OS's failures);
  // 0 otherwise.
  int os_code() const { return os_code_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  int os_code_ = 0;
  std::string message_;
};

}  // namespace vornix
