// vornix-cli's usage text and usage errors.
#pragma once

#include <string>

namespace vornix::cli {

extern const char kUsage[];

// Prints `message` and the usage to stderr and returns 2.
int UsageError(const std::string& message);

}  // namespace vornix::cli
