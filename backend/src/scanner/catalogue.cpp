#include "scanner/catalogue.h"

#include <algorithm>

#include "platform/text.h"

namespace vornix {

std::vector<std::string> DefaultTargets() {
  return std::vector<std::string>(kDefaultTargets.begin(), kDefaultTargets.end());
}

bool IsTarget(std::string_view name, const std::vector<std::string>& targets) {
  for (const std::string& t : targets) {
    if (t == name) return true;  // a length mismatch is rejected first
  }
  return false;
}

bool IsArtifactExtension(std::string_view lowered_extension) {
  return std::find(kArtifactExtensions.begin(), kArtifactExtensions.end(), lowered_extension) !=
         kArtifactExtensions.end();
}

bool HasArtifactExtension(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = file_name.substr(dot + 1);
  const bool ascii = std::all_of(ext.begin(), ext.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // ASCII lower-casing is what full Unicode lower-casing does to ASCII.
    if (ext.size() < 3 || ext.size() > 8) return false;
    char lowered[8];
    for (size_t i = 0; i < ext.size(); ++i) {
      const char c = ext[i];
      lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return IsArtifactExtension(std::string_view(lowered, ext.size()));
  }
  // Non-ASCII letters may lower-case to ASCII ones (KELVIN SIGN to 'k').
  return IsArtifactExtension(platform::LowerCase(platform::ToUtf8Lossy(ext)));
}

bool MatchesTarget(std::string_view name, const std::vector<std::string>& targets) {
  // Names are matched as text; only names with invalid bytes need converting.
  for (unsigned char ch : name) {
    if (ch >= 0x80) return IsTarget(platform::ToUtf8Lossy(name), targets);
  }
  return IsTarget(name, targets);
}

}  // namespace vornix
