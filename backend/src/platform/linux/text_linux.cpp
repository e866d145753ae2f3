#include <glib.h>

#include <cstring>
#include <memory>

#include "platform/linux/errors.h"
#include "platform/text.h"

namespace vornix {

namespace platform {

Status OsStatus(int code) { return Status::Error(KindOfOsError(code), OsErrorText(code), code); }

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 with *bad set to the
// length of the maximal invalid subpart to replace by one U+FFFD.
size_t ValidSequence(std::string_view s, size_t i, size_t* bad) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) break;
    const unsigned char t = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (t < l || t > h) break;
  }
  if (k > need) return need + 1;
  *bad = k;
  return 0;
}

}  // namespace

void AppendUtf8Lossy(std::string_view bytes, std::string* out) {
  size_t i = 0;
  // Fast path: most names are ASCII.
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  out->append(bytes.data(), i);
  while (i < bytes.size()) {
    size_t bad = 0;
    const size_t n = ValidSequence(bytes, i, &bad);
    if (n) {
      out->append(bytes.data() + i, n);
      i += n;
    } else {
      out->append("\xEF\xBF\xBD");
      i += bad;
    }
  }
}

std::string ToUtf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendUtf8Lossy(bytes, &out);
  return out;
}

std::string LowerCase(std::string_view utf8) {
  const std::unique_ptr<gchar, decltype(&g_free)> lowered(
      g_utf8_strdown(utf8.data(), static_cast<gssize>(utf8.size())), g_free);
  return lowered.get();
}

std::string OsErrorText(int code) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace platform
}  // namespace vornix
