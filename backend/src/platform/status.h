// The one error convention of the backend: an operation that can fail returns
// a Status, which is either ok or carries the failure text meant for the user.
#pragma once

#include <string>
#include <utility>

namespace vornix {

class Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return {}; }
  static Status Error(std::string message) { return Status(std::move(message)); }
  // An OS error number, as "<system text> (os error N)".
  static Status Os(int code);

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }
  // The OS error number for failures made by Os(); 0 otherwise.
  int os_code() const { return os_code_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  int os_code_ = 0;
  std::string message_;
};

}  // namespace vornix
