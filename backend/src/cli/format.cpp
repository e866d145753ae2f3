#include "cli/format.h"

#include <cstdio>

namespace vornix::cli {
namespace {

// bytes / 2^shift with `decimals` decimals, rounded half up, in exact integers.
std::string Scaled(uint64_t bytes, int shift, int decimals, const char* unit) {
  unsigned __int128 scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const unsigned __int128 v = (static_cast<unsigned __int128>(bytes) * scale +
                               (static_cast<unsigned __int128>(1) << (shift - 1))) >>
                              shift;
  const uint64_t whole = static_cast<uint64_t>(v / scale);
  const uint64_t frac = static_cast<uint64_t>(v % scale);
  char buf[64];
  if (decimals == 0) {
    std::snprintf(buf, sizeof buf, "%llu %s", static_cast<unsigned long long>(whole), unit);
  } else {
    std::snprintf(buf, sizeof buf, "%llu.%0*llu %s", static_cast<unsigned long long>(whole),
                  decimals, static_cast<unsigned long long>(frac), unit);
  }
  return buf;
}

}  // namespace

std::string FormatSize(uint64_t b) {
  if (b >= (1ull << 30)) return Scaled(b, 30, 2, "GB");
  if (b >= (1ull << 20)) return Scaled(b, 20, 1, "MB");
  if (b >= (1ull << 10)) return Scaled(b, 10, 0, "KB");
  return std::to_string(b) + " B";
}

std::string GroupDigits(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace vornix::cli
