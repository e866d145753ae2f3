// vornix-cli's help texts and usage errors.
#pragma once

#include <string>
#include <string_view>

#include "cli/lang.h"

namespace vornix::cli {

// The help of `command` ("" for vornix-cli as a whole) in `lang`, beginning
// with its usage lines; null when there is no such command.
const char* HelpText(std::string_view command, Lang lang);

// Prints the help of `command` on stdout; returns 0.
int ShowHelp(std::string_view command, Lang lang);

// Says `message`, the usage lines of `command` and where its help is, on
// stderr; returns 2, the exit status of a usage error.
int UsageError(Lang lang, std::string_view command, const std::string& message);

}  // namespace vornix::cli
