// The one rule for paths refused by their text alone, before anything is
// looked up: whatever the system would make of them is not what they read.
// Paths are '/'-separated byte strings. Pure; any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace vornix {

enum class PathFault : uint8_t {
  kNone,
  kEmpty,
  kHoldsNul,  // the system would cut it short there
  kNoName,    // "/" or separators only: no last component
  kDotDot,    // a ".." anywhere: resolved after any link before it
  kLastDot,   // a last "." names the folder before it, not the one it ends with
  kRelative,  // where only an absolute path is taken
};

// What is wrong with `path`'s form, kNone when nothing is. Trailing and
// doubled '/' are fine; with `absolute_only`, so is only a path from "/".
constexpr PathFault FormFault(std::string_view path, bool absolute_only = false) {
  if (path.empty()) return PathFault::kEmpty;
  if (path.find('\0') != std::string_view::npos) return PathFault::kHoldsNul;
  if (absolute_only && path[0] != '/') return PathFault::kRelative;
  std::string_view last;
  for (size_t pos = 0; pos <= path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view c = path.substr(pos, end - pos);
    if (c == "..") return PathFault::kDotDot;
    if (!c.empty()) last = c;
    pos = end + 1;
  }
  if (last.empty()) return PathFault::kNoName;
  if (last == ".") return PathFault::kLastDot;
  return PathFault::kNone;
}

// Whether `path` has a "." or ".." component anywhere.
constexpr bool HasDotComponent(std::string_view path) {
  for (size_t pos = 0; pos <= path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view c = path.substr(pos, end - pos);
    if (c == "." || c == "..") return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace vornix
