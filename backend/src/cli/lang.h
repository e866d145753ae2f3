// The language vornix-cli speaks to people. Pure functions; any thread.
#pragma once

#include <string_view>

namespace vornix::cli {

enum class Lang { kEn, kZh };

// The language a locale asks for, as gettext picks one: the locale is the
// first set of LC_ALL, LC_MESSAGES and LANG; a C or POSIX locale (or none)
// is English; otherwise the first entry of LANGUAGE (a list by preference)
// that is Chinese or English, and else the locale, names the language:
// Chinese for "zh" (with a territory, codeset or modifier or none), English
// for anything else. Texts are UTF-8 whatever the locale's codeset.
Lang LangOf(std::string_view language, std::string_view lc_all, std::string_view lc_messages,
            std::string_view lang);

// LangOf the process's environment.
Lang LangFromEnvironment();

}  // namespace vornix::cli
