#include "scanner/tally.h"

#include <algorithm>

#include "core/saturating.h"
#include "platform/text.h"
#include "scanner/catalogue.h"
#include "walk/tree_walk.h"

namespace vornix {
namespace {

constexpr size_t kMaxOpenDirs = 10;

}  // namespace

platform::Identity ReachedDirs::KeyOf(platform::DirReader& dir, bool exact) {
  platform::Identity id = dir.identity();
  // Device 0 keeps these apart from the looked-up identities.
  if (id.ino == 0 && !exact) id.ino = dir.SelfInListing();
  if (id.ino == 0) id = dir.ObjectIdentity();
  id.mount = 0;
  return id;
}

bool AllDifferent(std::vector<platform::Identity>* keys) {
  const auto before = [](const platform::Identity& a, const platform::Identity& b) {
    return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  };
  std::sort(keys->begin(), keys->end(), before);
  return std::adjacent_find(keys->begin(), keys->end()) == keys->end();
}

bool ReachedDirs::First(platform::DirReader& dir) {
  const platform::Identity id = KeyOf(dir, /*exact=*/true);
  std::lock_guard lock(mu_);
  if (seen_.insert(id).second) return true;
  twice_ = true;
  return false;
}

bool ReachedDirs::Twice() const {
  std::lock_guard lock(mu_);
  return twice_;
}

void LinkedObjects::Name(const platform::DiskUse& use) {
  Met& met = objects_[use.id];
  met.allocated = use.allocated;
  met.nlink = std::max(met.nlink, use.nlink);
  ++met.names;
}

void LinkedObjects::Merge(LinkedObjects&& other) {
  if (objects_.empty()) {
    objects_ = std::move(other.objects_);
    return;
  }
  for (const auto& [id, theirs] : other.objects_) {
    Met& met = objects_[id];
    met.allocated = theirs.allocated;
    met.nlink = std::max(met.nlink, theirs.nlink);
    met.names += theirs.names;
  }
}

uint64_t LinkedObjects::Allocated() const {
  uint64_t sum = 0;
  for (const auto& [id, met] : objects_) sum = SaturatingAdd(sum, met.allocated);
  return sum;
}

uint64_t LinkedObjects::Freeable() const {
  uint64_t sum = 0;
  // More names met than it has: some went while the walk went on.
  for (const auto& [id, met] : objects_) {
    if (met.names >= met.nlink) sum = SaturatingAdd(sum, met.allocated);
  }
  return sum;
}

void Tally::File(std::string_view name, uint64_t size, int64_t modified,
                 const platform::DiskUse& use) {
  if (collect && artifacts.size() < kMaxArtifacts && HasArtifactExtension(name)) {
    artifacts.push_back(platform::ToUtf8Lossy(name));
  }
  bytes = SaturatingAdd(bytes, size);
  Occupies(use);
  Touch(modified);
}

void Tally::Occupies(const platform::DiskUse& use) {
  if (use.nlink > 1) {
    linked.Name(use);
  } else {
    allocated = SaturatingAdd(allocated, use.allocated);
  }
}

void Tally::Folder(uint64_t folder_allocated) {
  allocated = SaturatingAdd(allocated, folder_allocated);
}

uint64_t Tally::DiskBytes() const { return SaturatingAdd(allocated, linked.Allocated()); }

uint64_t Tally::FreeableBytes() const { return SaturatingAdd(allocated, linked.Freeable()); }

void Tally::Append(Tally&& later) {
  bytes = SaturatingAdd(bytes, later.bytes);
  allocated = SaturatingAdd(allocated, later.allocated);
  linked.Merge(std::move(later.linked));
  if (opened.empty()) {
    opened = std::move(later.opened);
  } else {
    opened.insert(opened.end(), later.opened.begin(), later.opened.end());
  }
  Touch(later.newest);
  for (const std::string& r : later.repositories) Repository(r);
  if (incomplete.empty()) incomplete = later.incomplete;
  for (const std::string& a : later.artifacts) {
    if (artifacts.size() == kMaxArtifacts) break;
    artifacts.push_back(a);
  }
}

void WalkSequential(platform::DirReader dir, const std::string& path, Tally* tally) {
  TreeWalk walk(std::move(dir), path,
                {.max_open = kMaxOpenDirs,
                 .file_sizes = true,
                 .modified_times = true,
                 .lazy_reopen = true,
                 .disk_use = true});
  WalkEntry e;
  // In a folder reached before: its entries are passed over until the walk
  // leaves it (nothing in it is entered).
  bool passing_over = false;
  for (;;) {
    switch (walk.Next(&e)) {
      case TreeWalk::Item::kEnd:
        if (!walk.status().ok()) tally->incomplete = walk.status().message();
        return;
      case TreeWalk::Item::kLeave:
        passing_over = false;
        continue;
      case TreeWalk::Item::kEntry:
        if (passing_over) continue;
        if (e.name == ".git") {
          const std::string& entry = walk.EntryPath();
          tally->Repository(std::string_view(entry).substr(0, entry.size() - 5));
        }
        if (e.kind == platform::EntryKind::kOther) {
          tally->File(e.name, e.size, e.modified, e.use);
        } else if (e.kind == platform::EntryKind::kSymlink) {
          tally->Link(e.modified, e.use);
        } else {
          if (tally->stop.stop_requested()) return;
          // What cannot be entered adds nothing; a shortage of handles is told.
          // Folders this deep add no time of their own: a package manager
          // makes them together with the ones above, whose times the split
          // walk reads, and a look at each costs a tenth of a scan. Their
          // space is read from the opened folder: cheaper than by name.
          uint64_t folder_allocated = 0;
          const Status st = walk.Enter(nullptr, true, &folder_allocated);
          if (st.Is(ErrorKind::kOutOfHandles)) tally->incomplete = st.message();
          if (st.ok()) {
            passing_over = !tally->Reach(walk.current());
            if (!passing_over) tally->Folder(folder_allocated);
          }
        }
        continue;
    }
  }
}

}  // namespace vornix
