// The standard streams and the terminal they may be. Any thread.
#pragma once

#include <optional>

namespace vornix::platform {

bool StdinIsTerminal();
bool StdoutIsTerminal();
bool StderrIsTerminal();

// The width in columns of the terminal standard output is, when it is one
// and says a width.
std::optional<int> StdoutColumns();
// The same for standard error.
std::optional<int> StderrColumns();

}  // namespace vornix::platform
