/*
 * Lends the tbb threads of the caller's arena to platform::RemoveTree through the pool interface
 * it takes.
 */
#include "cleaner/pool_removal.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace vornix {
namespace {

class WorkPool final : public platform::RemovalPool {
 public:
  // Read from the calling thread's arena, so a caller inside a smaller arena gets its lower limit.
  size_t Concurrency() const override {
    return static_cast<size_t>(tbb::this_task_arena::max_concurrency());
  }
  void ForEach(size_t count, const std::function<void(size_t)>& body) override {
    // One part per task: parts differ in size by orders of magnitude.
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, count, 1),
        [&](const tbb::blocked_range<size_t>& r) {
          // Grain 1 with the simple partitioner splits down to single indexes: a count of 5 makes
          // 5 ranges of one.
          for (size_t i = r.begin(); i != r.end(); ++i) body(i);
        },
        tbb::simple_partitioner());
  }
};

}  // namespace

Status RemoveTreeOnPool(const std::string& path, uint64_t* freed,
                        platform::RemovalProgress* progress) {
  WorkPool pool;
  return platform::RemoveTree(path, freed, progress, &pool);
}

}  // namespace vornix
