// A backend failure said plainly, in the user's language. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "cli/texts.h"
#include "core/status.h"

namespace vornix::cli {

// Why something failed, from the failure's kind; for a failure of no known
// kind, the system's words for its OS number, else its own text, printable.
std::string Reason(const Texts& t, ErrorKind kind, int os_detail, std::string_view text);
inline std::string Reason(const Texts& t, const Status& st) {
  return Reason(t, st.kind(), st.os_detail(), st.message());
}

}  // namespace vornix::cli
