// Lists folders ahead of the discovery walk, on threads of its own. The walk
// lists one folder at a time; when the listings are not cached each waits
// for the disk, and the whole scan waits for the walk. Listed here first,
// several at a time, they are in the cache when the walk reaches them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornix {

class ReadAhead {
 public:
  // Nothing is read until Start().
  ReadAhead(const std::string& root, const std::vector<std::string>& targets, bool check_mounts);
  // Stops the threads after the folder each has in hand and joins them.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts listing every folder the walk below the root would enter (not
  // target folders, links or mount points), in the walk's order, on
  // `threads` threads (fewer if the system will not make them). Only reads
  // listings: it opens no file and never changes anything. Once only.
  void Start(int threads);
  bool started() const { return !threads_.empty(); }
  // Folders listed so far.
  size_t listed() const { return listed_.load(std::memory_order_relaxed); }

 private:
  struct Item {
    std::string parent;  // empty for the root itself
    std::string name;
  };
  void Work();
  void List(const Item& item);

  const std::string root_;
  const std::vector<std::string> targets_;
  const bool check_mounts_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Item> stack_;  // guarded by mu_; the next folder at the back
  bool stop_ = false;        // guarded by mu_
  std::atomic<size_t> listed_{0};
  std::vector<std::jthread> threads_;
};

}  // namespace vornix
