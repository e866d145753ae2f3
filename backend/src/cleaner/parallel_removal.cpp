#include "cleaner/parallel_removal.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace vornix {
namespace {

// Threads of their own rather than the work pool's: a removal mostly waits on
// the file system's journal, so more of them than cores keeps it busy.
class RemovalThreads final : public RemovalPool {
 public:
  explicit RemovalThreads(size_t threads) : threads_(threads) {}
  size_t Concurrency() const override { return threads_; }
  void ForEach(size_t count, const std::function<void(size_t)>& body) override {
    std::atomic<size_t> next{0};
    const auto run = [&] {
      for (size_t i; (i = next.fetch_add(1)) < count;) body(i);
    };
    std::vector<std::jthread> helpers;
    for (size_t k = 1; k < std::min(threads_, count); ++k) {
      try {
        helpers.emplace_back(run);
      } catch (const std::system_error&) {
        break;  // no more threads to be had (a process limit): fewer do the work
      }
    }
    run();
  }

 private:
  size_t threads_;
};

}  // namespace

Status RemoveTreeInParallel(const std::string& path, const platform::Identity* expect,
                            FreedSpace* freed, RemovalProgress* progress, platform::Disk& disk) {
  // Measured on a 2-core machine: 8 threads took 0.5x the time of 1 on a
  // 56,000-entry tree, 16 no better than 8.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::clamp<size_t>(4 * cores, 4, 32);
  // Sharing out holds handles: up to 8 levels of 4 folders a thread, and each
  // thread's walk up to 33. Where the process may not open that many with
  // room to spare, one walk alone does the removal, shedding as it must.
  if (platform::OpenFileLimit() < 4 * (8 * 4 * threads + 33 * threads)) {
    return RemoveTree(path, freed, progress, nullptr, expect, disk);
  }
  RemovalThreads pool(threads);
  return RemoveTree(path, freed, progress, &pool, expect, disk);
}

}  // namespace vornix
