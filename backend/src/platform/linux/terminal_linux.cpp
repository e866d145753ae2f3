/*
 * Flushes standard output, tells which standard streams are terminals and how wide, and reads a
 * line that a stop request can break off.
 */
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/terminal.h"
#include "platform/text.h"

namespace vornix::platform {

Status FlushStdout() {
  // Cleared so that an error left on stdout by an earlier write is reported as EIO and not as a
  // stale code.
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return Status::Ok();
  return OsStatus(errno != 0 ? errno : EIO);
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

namespace {

std::optional<int> Columns(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace

std::optional<int> StdoutColumns() { return Columns(STDOUT_FILENO); }
std::optional<int> StderrColumns() { return Columns(STDERR_FILENO); }

std::optional<std::string> ReadStdinLine(std::stop_token stop) {
  std::string line;
  for (;;) {
    if (stop.stop_requested()) return std::nullopt;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The 100 ms limit lets the loop look at stop again while no input comes.
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    // A byte at a time: what follows the line stays for whoever reads next.
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Input that ends after "ab" still gives "ab"; with nothing read it is nullopt, while a blank
    // line gives an empty string.
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

}  // namespace vornix::platform
