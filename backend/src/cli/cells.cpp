#include "cli/cells.h"

#include <glib.h>

#include <vector>

namespace vornix::cli {
namespace {

// The characters of `text` with their byte lengths and cells.
struct Char {
  size_t bytes;
  size_t cells;
};

std::vector<Char> Chars(std::string_view text) {
  std::vector<Char> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out.push_back({1, 1});  // not UTF-8: one byte, shown as one cell at most
      ++p;
      continue;
    }
    const size_t len = g_utf8_skip[static_cast<unsigned char>(*p)];
    out.push_back({len, g_unichar_iszerowidth(c) ? 0u : g_unichar_iswide(c) ? 2u : 1u});
    p += len;
  }
  return out;
}

}  // namespace

size_t Cells(std::string_view text) {
  size_t n = 0;
  for (const Char& c : Chars(text)) n += c.cells;
  return n;
}

std::string FitMiddle(std::string_view text, size_t cells) {
  const std::vector<Char> chars = Chars(text);
  size_t total = 0;
  for (const Char& c : chars) total += c.cells;
  if (total <= cells) return std::string(text);
  if (cells == 0) return {};
  // The start gets the larger half of what is left beside the ellipsis, and
  // the end what the start could not use (a wide character may not fit).
  const size_t room = cells - 1;
  size_t head = 0, head_bytes = 0, head_cells = 0;
  while (head < chars.size() && head_cells + chars[head].cells <= room - room / 2) {
    head_cells += chars[head].cells;
    head_bytes += chars[head].bytes;
    ++head;
  }
  size_t tail = chars.size(), tail_bytes = 0, tail_cells = 0;
  while (tail > head && head_cells + tail_cells + chars[tail - 1].cells <= room) {
    tail_cells += chars[tail - 1].cells;
    tail_bytes += chars[tail - 1].bytes;
    --tail;
  }
  // A zero-width mark belongs to the character before it, which was cut.
  while (tail < chars.size() && chars[tail].cells == 0) {
    tail_bytes -= chars[tail].bytes;
    ++tail;
  }
  return std::string(text.substr(0, head_bytes)) + "…" +
         std::string(text.substr(text.size() - tail_bytes));
}

std::string PadRight(std::string_view text, size_t cells) {
  const size_t n = Cells(text);
  return std::string(text) + std::string(n < cells ? cells - n : 0, ' ');
}

std::string PadLeft(std::string_view text, size_t cells) {
  const size_t n = Cells(text);
  return std::string(n < cells ? cells - n : 0, ' ') + std::string(text);
}

}  // namespace vornix::cli
