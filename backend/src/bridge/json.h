// JSON text of everything the backend answers or emits: compact, keys in
// declared order, only '"', '\\' and control characters escaped (short
// escapes where they exist, else \u00xx), everything else written as is.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/delete.h"
#include "cleaner/restore.h"
#include "core/progress.h"
#include "scanner/scan.h"

namespace vornix {

using Json = nlohmann::ordered_json;

// The one place where JSON text is written.
std::string WriteJson(const Json& value);
// `text` as a quoted JSON string.
std::string QuoteJson(std::string_view text);

// A key that one object of a JSON text holds twice: the keys leading to that
// object from the top one (empty for the top object itself; array elements
// add none), and the key.
struct RepeatedKey {
  std::vector<std::string> path;
  std::string key;
};

// The one place where JSON text is read: as Json::parse without exceptions
// (a discarded value for what is not JSON text), with every key that an
// object holds twice appended to `repeated`, in the order of the text; the
// value then holds the last one.
Json ReadJson(std::string_view text, std::vector<RepeatedKey>* repeated);

Json ToJson(const Progress& p);
Json ToJson(const FoundDir& d);
Json ToJson(const ScanReport& r);
// After its figures, "history_id" when the run has an entry in the history.
Json ToJson(const DeleteReport& r);
// {"restored":[paths],"failed":[{"path","error","kind"}]}
Json ToJson(const RestoreReport& r);
// {"purged":n,"freed_disk_bytes":b,"failed":[{"path","error","kind"}]}
Json ToJson(const PurgeReport& r);

}  // namespace vornix
