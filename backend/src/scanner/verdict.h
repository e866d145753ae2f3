// How sure a scan is that a found folder can be regenerated, and the signs
// that decide it, read from the listings the scan already makes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fs.h"

namespace vornix {

enum class Verdict : uint8_t {
  kNameOnly,   // matched by its name alone
  kConfirmed,  // the tool that writes it is evidently there
  kTracked,    // git tracks a file inside it: removing it loses work
};

// "name-only", "confirmed" or "tracked".
std::string_view VerdictName(Verdict verdict);

// A set of rules of kConfirmRules, by their place in the table.
using RuleSet = uint64_t;

// The beside-rules whose entry is named `name`: a listing that holds it
// shows them for the folders beside it.
RuleSet BesideRulesNamed(std::string_view name);
// Whether one of the beside-rules in `shown` confirms a folder named `folder`.
bool ConfirmedBeside(std::string_view folder, RuleSet shown);

// What a found folder's own listing shows, entry by entry.
class InsideSigns {
 public:
  InsideSigns() = default;
  // For a found folder named `folder`: only its rules are looked at.
  explicit InsideSigns(std::string_view folder);

  // One entry of the folder's listing, never followed when a link; `dir` is
  // the folder itself, for reading a tag file.
  void Entry(const platform::DirReader& dir, std::string_view name, platform::EntryKind kind);

  // Whether the listing confirms the folder.
  bool Confirms() const;

 private:
  RuleSet rules_ = 0;   // the folder's own rules
  RuleSet shown_ = 0;   // file rules whose file is there
  RuleSet seen_ = 0;    // extension rules with a matching file
  RuleSet broken_ = 0;  // extension rules with another entry
};

}  // namespace vornix
