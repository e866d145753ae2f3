/*
 * Instantiates the tree walk template explicitly for walks that read through DirReader.
 */
#include "platform/tree_walk_impl.h"

namespace vornix::platform {

template class BasicTreeWalk<DirReader>;

}  // namespace vornix::platform
