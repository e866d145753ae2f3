/*
 * Draws the progress of a scan or clean as a single row on stderr. Worker threads call Emit, which
 * drops events that come too soon and redraws the row under a mutex; the command calls Clear once
 * the work has returned.
 */
#include "cli/progress_line.h"

#include <cstdio>
#include <string>

#include "cli/cells.h"
#include "cli/format.h"
#include "platform/terminal.h"

namespace vornix::cli {
namespace {

std::string Bar(uint64_t done, uint64_t total) {
  constexpr int kWidth = 24;
  // 5 of 12 gives 10 marks and 14 dashes; a total of 0 gives an empty bar.
  const int filled = total ? static_cast<int>(done * kWidth / total) : 0;
  return "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "]";
}

}  // namespace

// Only a reference to the texts is kept, so they must outlive this object. The width is read once,
// and 0 turns the fitting to one row off.
ProgressLine::ProgressLine(const Texts& texts)
    : texts_(texts),
      on_terminal_(platform::StderrIsTerminal()),
      columns_(platform::StderrColumns().value_or(0)) {}

void ProgressLine::Emit(const char*, const Progress& p) noexcept {
  if (!on_terminal_) return;
  try {
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(80)) return;
    last_ = now;
    std::string line;
    if (p.phase == "discover") {
      line = texts_.discovering(GroupDigits(p.visited), GroupDigits(p.found));
    } else {
      line = std::string(p.phase == "size" ? texts_.measuring : texts_.cleaning) + " " +
             std::to_string(p.done) + "/" + std::to_string(p.total) + " " + Bar(p.done, p.total) +
             " " + FormatSize(p.bytes_so_far);
    }
    // Within one row, or the return to its start would leave the rest above.
    if (columns_ > 1) line = FitMiddle(line, static_cast<size_t>(columns_ - 1));
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  } catch (...) {
    // A lost progress line never stops the work.
  }
}

void ProgressLine::Clear() {
  std::lock_guard lock(mu_);
  if (drawn_) std::fputs("\r\033[K", stderr);
}

}  // namespace vornix::cli
