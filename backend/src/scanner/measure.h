// Measuring one folder: the size of everything below a path, and what a
// found folder holds.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "scanner/tally.h"

namespace vornix {

// The logical size of everything below `path`. The path itself is followed
// when it is a link; nothing below it is. A path that is not a directory
// measures as its own size; one that cannot be reached measures 0. When
// `artifacts` is given, the names of the first kMaxArtifacts artifact files
// in walk order are appended to it. Runs on the calling thread and keeps at
// most 10 directory fds open. Mount points below the path are not entered.
uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts,
                     platform::Disk& disk = platform::SystemDisk());

// Measures the found folder `path` into `tally` (which says what to collect),
// never following a link at its end; when `id` is given it must still be
// that directory, else nothing is added. Besides sizes it gathers the newest
// modification time (see FoundDir::modified) and the signs in the
// folder's own listing. The walk of a large folder is split across the work
// pool's threads. No folder is counted twice: a walk that reaches one again
// (moved or exchanged meanwhile) is done again, up to 3 walks in all; the
// last one's figure leaves out what it met twice and is told in the tally's
// `incomplete` (platform::MovedStatus()). Call it from a pool task or any
// thread. Measures on `disk`.
void TallyFound(const std::string& path, std::optional<platform::Identity> id, Tally* tally,
                platform::Disk& disk = platform::SystemDisk());

// The same, for the size and artifacts alone.
uint64_t MeasureFound(const std::string& path, std::optional<platform::Identity> id,
                      std::vector<std::string>* artifacts, std::string* incomplete = nullptr,
                      std::stop_token stop = {}, platform::Disk& disk = platform::SystemDisk());

}  // namespace vornix
