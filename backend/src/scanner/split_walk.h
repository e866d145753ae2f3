// The walk of a large folder split across the work pool: the subfolders of
// its top levels are walked as pool tasks, and the parts merged in listing
// order, so the sum and the first artifacts equal a sequential walk's.
#pragma once

#include <string>

#include "platform/fs.h"
#include "scanner/tally.h"

namespace vornix {

// Walks below `dir` (whose path is `path`, `depth` levels below the folder
// being measured, 1 for the folder itself) into `tally`. Call it from a pool
// task or any thread; it waits for its tasks.
void WalkSplit(platform::DirReader dir, const std::string& path, int depth, Tally* tally);

}  // namespace vornix
