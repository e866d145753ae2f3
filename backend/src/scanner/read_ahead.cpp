#include "scanner/read_ahead.h"

#include <algorithm>
#include <system_error>

#include "platform/fs.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"

namespace vornix {

ReadAhead::ReadAhead(const std::string& root, const std::vector<std::string>& targets,
                     bool check_mounts)
    : root_(root), targets_(targets), check_mounts_(check_mounts) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  threads_.clear();  // joins
}

void ReadAhead::Start(int threads) {
  if (started()) return;
  {
    std::lock_guard lock(mu_);
    stack_.push_back({{}, {}});
  }
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // the ones made do the work
    }
  }
}

void ReadAhead::Work() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stop_ || !stack_.empty(); });
      if (stop_) return;
      item = std::move(stack_.back());
      stack_.pop_back();
    }
    List(item);
  }
}

void ReadAhead::List(const Item& item) {
  // The parent is opened again by path (cached: it was just listed) so that
  // the child is opened from it, with the walk's own mount check.
  platform::DirReader dir;
  std::string path;
  if (item.parent.empty()) {
    dir = platform::DirReader::Open(root_, /*follow_link=*/true);
    path = root_;
  } else {
    const platform::DirReader parent = platform::DirReader::Open(item.parent, false);
    if (!parent.valid()) return;
    dir = parent.OpenChild(item.name, false, check_mounts_);
    path = JoinPath(item.parent, item.name);
  }
  if (!dir.valid()) return;
  listed_.fetch_add(1, std::memory_order_relaxed);
  // Target folders are the measurement's, which has threads enough; reading
  // them here too costs the cores what the disk gains.
  std::vector<std::string> subfolders;
  platform::DirEntry e;
  while (dir.Next(&e)) {
    if (e.kind == platform::EntryKind::kDirectory && !MatchesTarget(e.name, targets_))
      subfolders.emplace_back(e.name);
  }
  if (subfolders.empty()) return;
  {
    std::lock_guard lock(mu_);
    if (stop_) return;
    // The walk goes through them in listing order: the first on top.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
      stack_.push_back({path, std::move(*it)});
  }
  // As many as there is work for: waking them all costs more than it reads.
  for (size_t i = 0; i < subfolders.size() && i < threads_.size(); ++i) cv_.notify_one();
}

}  // namespace vornix
