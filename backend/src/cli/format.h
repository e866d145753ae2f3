// Text formatting for people at a terminal. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/lang.h"

namespace vornix::cli {

// A byte count as the window shows it: "1.50 GB", "12.3 MB", "4 KB", "12 B"
// (the unit picked before rounding; halves round up).
std::string FormatSize(uint64_t bytes);

// How long ago `then` was at `now` (seconds since 1970 UTC), in the largest
// whole unit, counted down, as the window's page says it: "just now" under a
// minute, then minutes, hours, days under 30 days (no weeks), months of
// 30.436875 days under 365 days, years of 365.2425 days ("5 minutes ago",
// "14 days ago", "11 months ago", "2 years ago", in `lang`). Empty when `then`
// is 0 or less (unknown); a time ahead of `now` is "just now".
// tests/data/ages.json is the table both follow.
std::string AgeText(int64_t now, int64_t then, Lang lang = Lang::kEn);

// A size as a person writes it: digits with an optional unit K, M, G or T
// (powers of 1024, as sizes are shown; "KB", "KiB" and lower case too).
// False for anything else, or a size that does not fit 64 bits.
bool ParseSize(std::string_view text, uint64_t* bytes);

// Digits grouped by thousands: 1234567 -> "1,234,567".
std::string GroupDigits(uint64_t n);

// `text` safe to print: the bytes of control characters (C0, DEL and C1,
// U+0080-U+009F), of bidirectional marks, overrides and isolates and of line
// and paragraph separators, and bytes that are not valid UTF-8 shown as \xNN,
// so that a file name cannot move the cursor or rearrange what the terminal
// shows; a backslash shown as \\, so that a name holding the text "\xff"
// never looks like one holding the byte. Reading \\ and \xNN back (as a
// shell's $'...' does) gives the text. Other UTF-8 (any script, emoji) is
// copied unchanged.
std::string Printable(std::string_view text);

}  // namespace vornix::cli
