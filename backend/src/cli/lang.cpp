#include "cli/lang.h"

#include <cstdlib>

namespace vornix::cli {
namespace {

// Whether a locale or language name ("zh_CN.UTF-8", "zh", "zh@x") is of the
// language `code`.
bool IsLanguage(std::string_view name, std::string_view code) {
  if (!name.starts_with(code)) return false;
  name.remove_prefix(code.size());
  return name.empty() || name[0] == '_' || name[0] == '.' || name[0] == '@';
}

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

Lang LangOf(std::string_view language, std::string_view lc_all, std::string_view lc_messages,
            std::string_view lang) {
  std::string_view locale = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) {
    return Lang::kEn;
  }
  // LANGUAGE lists languages by preference: the first this program speaks.
  while (!language.empty()) {
    const size_t colon = language.find(':');
    const std::string_view entry = language.substr(0, colon);
    if (IsLanguage(entry, "zh")) return Lang::kZh;
    if (IsLanguage(entry, "en")) return Lang::kEn;
    if (colon == std::string_view::npos) break;
    language.remove_prefix(colon + 1);
  }
  return IsLanguage(locale, "zh") ? Lang::kZh : Lang::kEn;
}

Lang LangFromEnvironment() {
  return LangOf(Env("LANGUAGE"), Env("LC_ALL"), Env("LC_MESSAGES"), Env("LANG"));
}

}  // namespace vornix::cli
