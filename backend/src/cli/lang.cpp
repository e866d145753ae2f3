#include "cli/lang.h"

#include <cstdlib>

namespace vornix::cli {
namespace {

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
  const std::string_view first = language.substr(0, language.find(':'));
  if (!first.empty()) locale = first;
  return locale.starts_with("zh") ? Lang::kZh : Lang::kEn;
}

Lang LangFromEnvironment() {
  return LangOf(Env("LANGUAGE"), Env("LC_ALL"), Env("LC_MESSAGES"), Env("LANG"));
}

}  // namespace vornix::cli
