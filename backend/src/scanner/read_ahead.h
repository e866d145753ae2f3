// Lists folders ahead of the discovery walk, on threads of its own. The walk
// lists one folder at a time; when the listings are not cached each waits
// for the disk, and the whole scan waits for the walk. Listed here first,
// several at a time, they are in the cache when the walk reaches them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "walk/trashes.h"

namespace vornix {

class ReadAhead {
 public:
  // Nothing is read until Start(). Reads `disk`, which must outlive it.
  ReadAhead(const std::string& root, const std::vector<std::string>& targets,
            platform::Disk& disk = platform::SystemDisk());
  // Stops the threads, each within the listing in hand, and joins them.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts listing every folder the walk below the root would enter (not
  // target folders, links, mount points or Trash folders), in the walk's
  // order, on
  // `threads` threads (fewer if the system will not make them). Folders are
  // opened below the root by relative path, never through a link or into
  // another mount, so nothing outside the root is read even when a folder is
  // swapped for a link meanwhile. Only reads listings: it opens no file and
  // changes nothing. A hint: what it cannot open or hold is left out. Once.
  void Start(int threads);
  // Folders listed so far.
  size_t listed() const { return listed_.load(std::memory_order_relaxed); }

 private:
  struct Item {
    std::shared_ptr<const std::string> parent;  // relative to the root; "." for the root
    std::string name;                           // empty for the root itself
  };
  void Work();
  void List(const Item& item);

  const std::string root_;
  platform::Disk& disk_;
  const std::vector<std::string> targets_;
  platform::DirReader root_dir_;          // opened by Start(); shared, only opened below
  std::optional<const Trashes> trashes_;  // looked up by Start()
  int wanted_ = 0;                        // threads asked for; set before any starts
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Item> stack_;        // guarded by mu_; the next folder at the back
  std::atomic<bool> stop_{false};  // set under mu_
  std::atomic<size_t> listed_{0};
  std::vector<std::jthread> threads_;
};

}  // namespace vornix
