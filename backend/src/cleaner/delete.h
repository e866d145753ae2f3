// The clean command's work: remove each given path, one after another.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "core/progress.h"
#include "core/status.h"
#include "platform/remove.h"
#include "platform/trash.h"

namespace vornix {

struct DeleteFailure {
  std::string path;  // exactly as received
  std::string error;
};

struct DeleteReport {
  uint64_t freed_bytes = 0;
  uint64_t ok = 0;
  std::vector<DeleteFailure> failed;  // in input order
};

// Text of a Trash move that reported success while the path is still there.
inline constexpr char kStillThere[] = "未能移到回收站";

// The two ways of removing one path. The permanent one reports the bytes it
// freed.
struct Removers {
  Status (*to_trash)(const std::string& path, std::string* trashed_at) = platform::MoveToTrash;
  Status (*permanently)(const std::string& path, uint64_t* freed) = platform::RemoveTree;
};

// Whether `path` may be given to a removal: not empty, not "/", no NUL byte,
// no ".." component anywhere (the system would resolve it after any link on
// the way) and not ending in a "." component. Fails with EINVAL.
Status CheckRemovalPath(const std::string& path);

// Removes each path in order: to the Trash, or permanently when `permanent`
// (never following a link). A path that CheckRemovalPath refuses, or that has
// a mount point at or below it, fails with nothing touched. Freed bytes are
// what went: in the Trash, what MeasureForRemoval finds in the item where the
// move put it; permanently, what the removal took away. A failed path adds nothing. Emits
// one "delete" event after each path. Blocks the calling thread; per-path
// trouble never stops the run. Once `stop` is requested, the path in hand is
// finished and the rest are skipped: neither ok nor failed, and no event.
DeleteReport RunDelete(const std::vector<std::string>& paths, bool permanent, ProgressSink* sink,
                       const Removers& removers = {}, std::stop_token stop = {});

}  // namespace vornix
