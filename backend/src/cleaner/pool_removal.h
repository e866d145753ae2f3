// Permanent removal with the folders of a tree emptied in parallel on the
// work pool. Any thread; blocks the caller.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "platform/remove.h"

namespace vornix {

// platform::RemoveTree of `path` with the work pool as its pool: the same
// safety, result and progress (told from the pool's threads, one call at a
// time).
Status RemoveTreeOnPool(const std::string& path, uint64_t* freed,
                        platform::RemovalProgress* progress);

}  // namespace vornix
