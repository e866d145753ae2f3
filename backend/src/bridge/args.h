// Decoding of a command's arguments from its argument object. Each getter
// fails with the text the caller gets back:
//   "invalid args `KEY` for command `CMD`: command CMD missing required key KEY"
//   "invalid args `KEY` for command `CMD`: invalid type: ..., expected ..."
//   "invalid args `KEY` for command `CMD`: duplicate key NAME"
#pragma once

#include <string>
#include <vector>

#include "bridge/json.h"
#include "core/status.h"

namespace vornix {

class ArgReader {
 public:
  ArgReader(const Json& args, const char* command) : args_(args), command_(command) {}

  Status String(const char* key, std::string* out) const;
  Status StringList(const char* key, std::vector<std::string>* out) const;
  Status Bool(const char* key, bool* out) const;
  // Whether the argument object has `key` (for optional arguments).
  bool Has(const char* key) const;
  // A failure of `key` that the getters cannot see, in their form:
  // "invalid args `KEY` for command `CMD`: <why>".
  Status Invalid(const char* key, const std::string& why) const;

 private:
  const Json* Find(const char* key, Status* missing) const;
  Status Mismatch(const char* key, const Json& value, const char* expected) const;

  const Json& args_;
  const char* command_;
};

// The failure of arguments that hold a key twice somewhere (`repeated`, its
// path from the argument object): which value was meant cannot be known, so
// the command must not run. Ok when `repeated` is empty; the first one is told.
Status RefuseRepeatedKeys(std::string_view command, const std::vector<RepeatedKey>& repeated);

}  // namespace vornix
