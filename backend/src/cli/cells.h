// Text measured in terminal cells: a wide character (CJK, most emoji) takes
// two, a combining or zero-width one none, any other one. Input is valid
// UTF-8 (as Printable gives). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornix::cli {

size_t Cells(std::string_view text);

// `text` in at most `cells` cells: unchanged when it fits, else its start
// and end with "…" between them (never splitting a character).
std::string FitMiddle(std::string_view text, size_t cells);

// `text` padded with blanks to `cells` cells, after it or before it.
std::string PadRight(std::string_view text, size_t cells);
std::string PadLeft(std::string_view text, size_t cells);

}  // namespace vornix::cli
