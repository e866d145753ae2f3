// A backend failure said plainly, in the user's language. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "cli/texts.h"

namespace vornix::cli {

// Why something failed, from the failure's code (platform/errors.h) when its
// kind is known; the system's text of any other OS error; else the failure's
// own text, made printable.
std::string Reason(const Texts& t, int code, std::string_view text);

}  // namespace vornix::cli
