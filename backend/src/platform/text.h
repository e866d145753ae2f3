// Conversions between file-name bytes and text. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace vornix::platform {

// File-name bytes as UTF-8 text: valid UTF-8 is copied unchanged, and each
// maximal invalid sequence becomes one U+FFFD. Never fails.
std::string ToUtf8Lossy(std::string_view bytes);
void AppendUtf8Lossy(std::string_view bytes, std::string* out);

// Full Unicode lower-casing of UTF-8 text (not only A-Z).
std::string LowerCase(std::string_view utf8);

// "<system text> (os error N)" for an errno value.
std::string OsErrorText(int code);
// A failure of the number's kind with that text and the number as detail.
Status OsStatus(int code);

}  // namespace vornix::platform
