// The first phase of a scan: find every folder whose name is a target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scanner/progress.h"

namespace vornix {

// Called on the walking thread for each target folder, in walk order.
using FoundFn = std::function<void(const std::string& path)>;

// Walks below `root` depth-first, reporting target folders without entering
// them, and emits a "discover" event every 48 folders entered. Symbolic links
// are neither matched nor entered. Runs on the calling thread; never fails.
// Returns the number of non-target folders entered.
uint64_t Discover(const std::string& root, const std::vector<std::string>& targets,
                  ProgressSink* sink, const FoundFn& on_found);

struct Discovery {
  std::vector<std::string> found;  // full paths, in walk order
  uint64_t visited = 0;            // non-target folders entered
};

// The same walk, collecting the found folders.
Discovery Discover(const std::string& root, const std::vector<std::string>& targets,
                   ProgressSink* sink);

}  // namespace vornix
