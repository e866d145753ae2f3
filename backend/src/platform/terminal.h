// The standard streams and the terminal they may be. Any thread.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "core/status.h"

namespace vornix::platform {

// Writes out what standard output holds; fails with the system's text when
// any of it could not be written (a full disk, a closed stream).
Status FlushStdout();

bool StdinIsTerminal();
bool StdoutIsTerminal();
bool StderrIsTerminal();

// The width in columns of the terminal standard output is, when it is one
// and says a width.
std::optional<int> StdoutColumns();
// The same for standard error.
std::optional<int> StderrColumns();

// One line from standard input, without its newline; nullopt at the end of
// input, on a read error, or once `stop` is requested (the wait ends within
// a tenth of a second of that).
std::optional<std::string> ReadStdinLine(std::stop_token stop);

}  // namespace vornix::platform
