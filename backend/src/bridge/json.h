// JSON text of everything the backend answers or emits: compact, keys in
// declared order, only '"', '\\' and control characters escaped (short
// escapes where they exist, else \u00xx), everything else written as is.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cleaner/delete.h"
#include "core/progress.h"
#include "scanner/scan.h"

namespace vornix {

using Json = nlohmann::ordered_json;

// The one place where JSON text is written.
std::string WriteJson(const Json& value);
// `text` as a quoted JSON string.
std::string QuoteJson(std::string_view text);

Json ToJson(const Progress& p);
Json ToJson(const FoundDir& d);
Json ToJson(const ScanReport& r);
Json ToJson(const DeleteReport& r);

}  // namespace vornix
