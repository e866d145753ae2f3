// The first phase of a scan: find every folder whose name is a target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanner/progress.h"

namespace vornix {

struct Discovery {
  std::vector<std::string> found;  // full paths, in walk order
  uint64_t visited = 0;            // non-target folders entered
};

// Walks below `root` depth-first, collecting target folders without entering
// them, and emits a "discover" event every 48 folders entered. Symbolic links
// are neither matched nor entered. Runs on the calling thread; never fails.
Discovery Discover(const std::string& root, const std::vector<std::string>& targets,
                   ProgressSink* sink);

}  // namespace vornix
