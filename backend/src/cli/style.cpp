/*
 * Works in three steps: the option text becomes a mode, the mode and the stream's state become a
 * yes or no, and that answer decides whether Style adds ANSI escapes.
 */
#include "cli/style.h"

namespace vornix::cli {

bool ParseColorMode(std::string_view when, ColorMode* mode) {
  if (when == "auto") {
    *mode = ColorMode::kAuto;
  } else if (when == "always") {
    *mode = ColorMode::kAlways;
  } else if (when == "never") {
    *mode = ColorMode::kNever;
  } else {
    return false;
  }
  return true;
}

ColorOption TakeColorOption(std::string_view arg, ColorMode* mode) {
  if (arg == "--color") {
    *mode = ColorMode::kAlways;
    return ColorOption::kTaken;
  }
  // The prefix is 8 characters long: "--color=never" hands on "never", and "--color=" hands on an
  // empty WHEN, which gives kBadWhen.
  if (!arg.starts_with("--color=")) return ColorOption::kNone;
  return ParseColorMode(arg.substr(8), mode) ? ColorOption::kTaken : ColorOption::kBadWhen;
}

bool UseColor(ColorMode mode, bool terminal, const char* no_color) {
  if (mode != ColorMode::kAuto) return mode == ColorMode::kAlways;
  return terminal && (no_color == nullptr || *no_color == '\0');
}

std::string Style::Wrap(const char* sgr, std::string_view text) const {
  if (!on_ || text.empty()) return std::string(text);
  return "\033[" + std::string(sgr) + "m" + std::string(text) + "\033[0m";
}

}  // namespace vornix::cli
