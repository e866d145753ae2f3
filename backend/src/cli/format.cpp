/*
 * Writes sizes, ages, counts and arbitrary text for a terminal, and reads sizes that a person
 * typed. Printable walks its input character by character: Utf8Length decides what counts as a
 * character, and AppendEscaped spells out the bytes that must not reach the terminal as they are.
 * FormatSize picks the unit and leaves the rounding to Scaled. Sizes and ages are worked out in
 * integers, so no result hangs on floating-point rounding.
 */
#include "cli/format.h"

#include <algorithm>
#include <cstdio>

#include "cli/texts.h"

namespace vornix::cli {
namespace {

// bytes / 2^shift with `decimals` decimals, rounded half up, in exact integers.
std::string Scaled(uint64_t bytes, int shift, int decimals, const char* unit) {
  unsigned __int128 scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Adding half of 2^shift first rounds halves up, and needs a shift of at least 1. 1610612736
  // bytes with shift 30 and two decimals give 150, split below into 1 and 50. The product is 128
  // bits wide because a large count times 100 does not fit 64.
  const unsigned __int128 v = (static_cast<unsigned __int128>(bytes) * scale +
                               (static_cast<unsigned __int128>(1) << (shift - 1))) >>
                              shift;
  const uint64_t whole = static_cast<uint64_t>(v / scale);
  const uint64_t frac = static_cast<uint64_t>(v % scale);
  char buf[64];
  if (decimals == 0) {
    std::snprintf(buf, sizeof buf, "%llu %s", static_cast<unsigned long long>(whole), unit);
  } else {
    // The fraction is padded with zeros to `decimals` digits: 5 hundredths must read .05, not .5.
    std::snprintf(buf, sizeof buf, "%llu.%0*llu %s", static_cast<unsigned long long>(whole),
                  decimals, static_cast<unsigned long long>(frac), unit);
  }
  return buf;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not
// one (overlong forms, surrogates and code points past U+10FFFF included).
size_t Utf8Length(std::string_view s, uint32_t* code_point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // Read unchecked, so `s` must not be empty; the loop in Printable sees to that.
  const unsigned char lead = byte(0);
  size_t len;
  uint32_t cp, min;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // The lead byte does not rule these out: E0 80 80 decodes to 0, below its minimum of 0x800, and
  // ED A0 80 to the surrogate U+D800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *code_point = cp;
  return len;
}

void AppendEscaped(std::string_view bytes, std::string* out) {
  // Unsigned, since a negative char would widen to ffffff80 and be cut to \xff by the five-byte
  // buffer.
  for (unsigned char c : bytes) {
    char esc[5];
    std::snprintf(esc, sizeof esc, "\\x%02x", c);
    *out += esc;
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    uint32_t cp = 0;
    const size_t len = Utf8Length(text, &cp);
    if (len == 0) {
      // One byte only, so that reading resumes right after it: a stray E2 before an A gives \xe2
      // and then a plain A.
      AppendEscaped(text.substr(0, 1), &out);
      text.remove_prefix(1);
      continue;
    }
    // Controls, and the marks that reorder or break what follows them on the
    // line (bidirectional overrides and isolates, line and paragraph
    // separators): a name must not rearrange the table around it.
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E ||
                         cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
                         (cp >= 0x2066 && cp <= 0x2069);
    if (control) {
      AppendEscaped(text.substr(0, len), &out);
    } else if (cp == '\\') {
      out += "\\\\";
    } else {
      out.append(text.substr(0, len));
    }
    text.remove_prefix(len);
  }
  return out;
}

std::string FormatSize(uint64_t b) {
  if (b >= (1ull << 30)) return Scaled(b, 30, 2, "GB");
  if (b >= (1ull << 20)) return Scaled(b, 20, 1, "MB");
  // 1048575 bytes stay in this unit and show as 1024 KB.
  if (b >= (1ull << 10)) return Scaled(b, 10, 0, "KB");
  return std::to_string(b) + " B";
}

std::string AgeText(int64_t now, int64_t then, Lang lang) {
  if (then <= 0) return {};
  const Texts& t = TextsFor(lang);
  if (then >= now) return t.just_now;
  const int64_t s = now - then;
  if (s < 60) return t.just_now;
  if (s < 3600) return t.ago(s / 60, AgeUnit::kMinute);
  if (s < 86400) return t.ago(s / 3600, AgeUnit::kHour);
  // The page's rule (src/age.js), in the same integers: months are twelfths of
  // a mean Gregorian year of 146097/400 days, counted down, at least one.
  const int64_t days = s / 86400;
  if (days < 30) return t.ago(days, AgeUnit::kDay);
  // Counting down gives 0 at the start of both ranges, 144000 / 146097 for 30 days and 146000 /
  // 146097 for 365, hence the minimum of 1.
  if (days < 365) return t.ago(std::max<int64_t>(1, days * 4800 / 146097), AgeUnit::kMonth);
  return t.ago(std::max<int64_t>(1, days * 400 / 146097), AgeUnit::kYear);
}

bool ParseSize(std::string_view text, uint64_t* bytes) {
  size_t digits = 0;
  uint64_t n = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    if (n > (UINT64_MAX - 9) / 10) return false;
    n = n * 10 + static_cast<uint64_t>(text[digits] - '0');
  }
  if (digits == 0) return false;
  std::string unit(text.substr(digits));
  for (char& c : unit) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (unit.size() == 3 && unit.ends_with("IB")) {
    unit.resize(unit.size() - 2);
  } else if (unit.size() == 2 && unit[1] == 'B') {
    unit.resize(1);
  }
  int shift = 0;
  if (unit == "" || unit == "B") {
    shift = 0;
  } else if (unit == "K") {
    shift = 10;
  } else if (unit == "M") {
    shift = 20;
  } else if (unit == "G") {
    shift = 30;
  } else if (unit == "T") {
    shift = 40;
  } else {
    return false;
  }
  // Catches bits the shift would push out: 16777216T is 2^24 * 2^40 = 2^64 and is turned down.
  if (shift && n > (UINT64_MAX >> shift)) return false;
  *bytes = n << shift;
  return true;
}

std::string GroupDigits(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits is left: at i = 1 and i = 4 for 1234567.
    // Testing `i` keeps 123 from starting with one.
    if (i && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace vornix::cli
