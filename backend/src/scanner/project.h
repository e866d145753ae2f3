// Which project a found folder belongs to. Reads the file system only; any
// thread, no shared state.
#pragma once

#include <string>
#include <string_view>

namespace vornix {

// The label of the nearest folder from `found`'s parent up to `root`
// (inclusive) that holds a project marker; without one, the first component
// of `found` below `root`. `found` lies strictly below `root`.
std::string DetectProject(std::string_view root, std::string_view found);

// The label of `dir`, which lies under `root`: its path below the root, or
// for the root itself the root's last component (its whole text for "/").
std::string ProjectLabel(std::string_view root, std::string_view dir);

// True when one of the project markers exists in `dir` (links followed).
bool HasProjectMarker(std::string_view dir);

}  // namespace vornix
