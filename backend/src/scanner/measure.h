// The second phase of a scan: the size, artifacts and project of every found
// folder, measured in parallel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanner/progress.h"

namespace vornix {

inline constexpr size_t kMaxArtifacts = 3;

// One regenerable folder found by a scan. All texts are UTF-8.
struct FoundDir {
  std::string path;
  std::string kind;
  std::string project;
  uint64_t bytes = 0;
  std::vector<std::string> artifacts;  // at most kMaxArtifacts file names
};

// The logical size of everything below `path`. The path itself is followed
// when it is a link; nothing below it is. A path that is not a directory
// measures as its own size; one that cannot be reached measures 0. When
// `artifacts` is given, the names of the first kMaxArtifacts artifact files
// in walk order are appended to it. Runs on the calling thread.
uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts);

// Measures one found folder and emits its "size" event.
struct MeasureContext;
FoundDir MeasureDir(MeasureContext& ctx, const std::string& found);

// Measures every found folder on the parallel work pool and returns the
// records in the order of `found`. Emits one "size" event per folder, from
// the pool's threads; all of them before it returns. Blocks the caller.
std::vector<FoundDir> MeasureAll(const std::string& root, const std::vector<std::string>& found,
                                 ProgressSink* sink);

}  // namespace vornix
