#include "scanner/read_ahead.h"

#include <algorithm>
#include <system_error>

#include "scanner/catalogue.h"

namespace vornix {
namespace {

// Folders waiting to be listed, at most: past that the rest are left to the
// walk (a folder with a million subfolders would otherwise hold them all).
constexpr size_t kMaxWaiting = 1 << 16;

}  // namespace

ReadAhead::ReadAhead(const std::string& root, const std::vector<std::string>& targets,
                     platform::Disk& disk)
    : root_(root), disk_(disk), targets_(targets) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mu_);
    stop_.store(true, std::memory_order_relaxed);
  }
  cv_.notify_all();
  threads_.clear();  // joins
}

void ReadAhead::Start(int threads) {
  if (wanted_ != 0 || threads <= 0) return;
  root_dir_ = disk_.OpenDir(root_, /*follow_link=*/true);
  if (!root_dir_.valid()) return;
  trashes_.emplace(disk_);
  wanted_ = threads;
  stack_.push_back({std::make_shared<const std::string>("."), {}});
  threads_.reserve(threads);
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
      cv_.wait(lock, [this] { return stop_.load(std::memory_order_relaxed) || !stack_.empty(); });
      if (stop_.load(std::memory_order_relaxed)) return;
      item = std::move(stack_.back());
      stack_.pop_back();
    }
    List(item);
  }
}

void ReadAhead::List(const Item& item) {
  auto path = item.name.empty()
                  ? item.parent
                  : std::make_shared<const std::string>(
                        *item.parent == "." ? item.name : *item.parent + '/' + item.name);
  platform::DirReader dir = root_dir_.OpenBeneath(*path);
  if (!dir.valid()) return;
  listed_.fetch_add(1, std::memory_order_relaxed);
  // Target folders are the measurement's, which has threads enough; reading
  // them here too costs the cores what the disk gains.
  std::vector<std::string> subfolders;
  platform::DirEntry e;
  while (dir.Next(&e)) {
    if (stop_.load(std::memory_order_relaxed)) return;
    // Nor Trash folders, which discovery never enters.
    if (e.kind == platform::EntryKind::kDirectory && !MatchesTarget(e.name, targets_) &&
        !trashes_->IsTrash(dir, e.name)) {
      subfolders.emplace_back(e.name);
    }
  }
  if (subfolders.empty()) return;
  size_t pushed = 0;
  {
    std::lock_guard lock(mu_);
    if (stop_.load(std::memory_order_relaxed)) return;
    // The walk goes through them in listing order: the first on top, and the
    // first kept when there is no room for all.
    pushed = std::min(subfolders.size(), kMaxWaiting - std::min(kMaxWaiting, stack_.size()));
    for (size_t i = pushed; i-- > 0;) stack_.push_back({path, std::move(subfolders[i])});
  }
  // As many as there is work for: waking them all costs more than it reads.
  for (size_t i = 0; i < pushed && i < static_cast<size_t>(wanted_); ++i) cv_.notify_one();
}

}  // namespace vornix
