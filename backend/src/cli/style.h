// Colour in what vornix-cli prints for people: only where it helps (sizes,
// warnings, failures), only on a terminal unless asked, never when the user
// has said no (NO_COLOR, --color=never). Any thread.
#pragma once

#include <string>
#include <string_view>

namespace vornix::cli {

enum class ColorMode { kAuto, kAlways, kNever };

// The WHEN of --color=WHEN: "auto", "always" or "never". False otherwise.
bool ParseColorMode(std::string_view when, ColorMode* mode);

// Reads `arg` when it is "--color" (always) or "--color=WHEN".
enum class ColorOption { kNone, kTaken, kBadWhen };
ColorOption TakeColorOption(std::string_view arg, ColorMode* mode);

// Whether to colour a stream: always or never when asked; on auto, when the
// stream is a terminal and NO_COLOR is unset or empty (`no_color` its value,
// null when unset).
bool UseColor(ColorMode mode, bool terminal, const char* no_color);

class Style {
 public:
  explicit Style(bool on) : on_(on) {}
  std::string Size(std::string_view text) const { return Wrap("1", text); }
  std::string Warn(std::string_view text) const { return Wrap("33", text); }
  std::string Fail(std::string_view text) const { return Wrap("31", text); }
  std::string Quiet(std::string_view text) const { return Wrap("2", text); }

 private:
  std::string Wrap(const char* sgr, std::string_view text) const;
  bool on_;
};

}  // namespace vornix::cli
