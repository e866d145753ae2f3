/*
 * Matches names against kConfirmRules, with one RuleSet bit per rule index. BesideRulesNamed turns
 * a name into bits that ConfirmedBeside later tests for a given folder. InsideSigns picks the
 * folder's other rules when built, takes its entries one by one, and answers through Confirms.
 */
#include "scanner/verdict.h"

#include <iterator>
#include <string>

#include "scanner/catalogue.h"

namespace vornix {
namespace {

static_assert(std::size(kConfirmRules) <= 64, "a RuleSet holds 64 rules");

constexpr RuleSet Bit(size_t i) { return RuleSet{1} << i; }

bool RuleFor(const ConfirmRule& rule, std::string_view folder) {
  return rule.folder == "*" || rule.folder == folder;
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kTracked:
      return "tracked";
    case Verdict::kConfirmed:
      return "confirmed";
    case Verdict::kNameOnly:
      break;
  }
  return "name-only";
}

RuleSet BesideRulesNamed(std::string_view name) {
  RuleSet set = 0;
  for (size_t i = 0; i < std::size(kConfirmRules); ++i) {
    const ConfirmRule& r = kConfirmRules[i];
    if (r.evidence == Evidence::kBeside && r.name == name) set |= Bit(i);
  }
  return set;
}

bool ConfirmedBeside(std::string_view folder, RuleSet shown) {
  for (size_t i = 0; shown != 0 && i < std::size(kConfirmRules); ++i) {
    // A set bit is not enough: the rule shown may be for another folder.
    if ((shown & Bit(i)) && RuleFor(kConfirmRules[i], folder)) return true;
  }
  return false;
}

InsideSigns::InsideSigns(std::string_view folder) {
  for (size_t i = 0; i < std::size(kConfirmRules); ++i) {
    const ConfirmRule& r = kConfirmRules[i];
    if (r.evidence != Evidence::kBeside && RuleFor(r, folder)) rules_ |= Bit(i);
  }
}

void InsideSigns::Entry(const platform::DirReader& dir, std::string_view name,
                        platform::EntryKind kind) {
  if (rules_ == 0) return;
  const bool file = kind == platform::EntryKind::kOther;
  for (size_t i = 0; i < std::size(kConfirmRules); ++i) {
    if (!(rules_ & Bit(i))) continue;
    const ConfirmRule& r = kConfirmRules[i];
    switch (r.evidence) {
      case Evidence::kInside:
        if (file && name == r.name) shown_ |= Bit(i);
        break;
      case Evidence::kCacheDirTag:
        // The name is compared first, so other files are never read; a failed or short read leaves
        // the bit clear.
        if (file && name == r.name && !(shown_ & Bit(i))) {
          std::string head;
          if (dir.ReadChildPrefix(name, kCacheDirSignature.size(), &head).ok() &&
              head == kCacheDirSignature) {
            shown_ |= Bit(i);
          }
        }
        break;
      case Evidence::kOnlyExtension:
        // With ".x" as the rule's name, "a.x" counts, while a file named just ".x", a subfolder or
        // a link breaks the rule for good.
        if (file && name.size() > r.name.size() && name.ends_with(r.name)) {
          seen_ |= Bit(i);
        } else {
          broken_ |= Bit(i);
        }
        break;
      case Evidence::kBeside:
        break;
    }
  }
}

// Seen 0b110 with broken 0b010 leaves 0b100, which confirms; an empty folder has seen nothing and
// does not. Ask after the last entry, since a later one can still break a rule.
bool InsideSigns::Confirms() const { return (shown_ | (seen_ & ~broken_)) != 0; }

}  // namespace vornix
