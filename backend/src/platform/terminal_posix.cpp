/*
 * Asks the kernel about the standard descriptors afresh on each call, so nothing is cached.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace vornix::platform {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

namespace {

std::optional<int> Columns(int fd) {
  struct winsize size {};
  // A terminal whose size was never set reports 0 columns; that becomes nullopt, so no caller gets
  // a width of 0.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace

std::optional<int> StdoutColumns() { return Columns(STDOUT_FILENO); }
std::optional<int> StderrColumns() { return Columns(STDERR_FILENO); }

}  // namespace vornix::platform
