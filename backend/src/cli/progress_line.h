// One progress line on stderr, redrawn in place, only when stderr is a
// terminal. Emit is called from many threads.
#pragma once

#include <chrono>
#include <mutex>

#include "cli/texts.h"
#include "core/progress.h"

namespace vornix::cli {

class ProgressLine final : public ProgressSink {
 public:
  explicit ProgressLine(const Texts& texts);
  // Draws at most every 80 ms, so that a fast scan is not slowed by the
  // terminal.
  void Emit(const char* event, const Progress& p) noexcept override;
  // Erases the line, if one was drawn.
  void Clear();

 private:
  const Texts& texts_;
  const bool on_terminal_;
  const int columns_;  // the terminal's width; 0 when unknown
  std::mutex mu_;
  std::chrono::steady_clock::time_point last_{};
  bool drawn_ = false;
};

}  // namespace vornix::cli
