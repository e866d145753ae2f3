#include "cleaner/remove.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "core/saturating.h"
#include "platform/fs.h"
#include "walk/tree_walk.h"

namespace vornix {
namespace {

using platform::DirEntry;
using platform::DirReader;
using platform::EntryInfo;
using platform::EntryKind;
using platform::Identity;
using platform::MountedAt;

// Directory handles kept open at once; deeper levels are closed and found
// again through ".." (checked by device and inode) when the walk climbs back.
constexpr size_t kMaxOpenDirs = 32;

// Files with several names met by the parts of a parallel removal, which
// may take the names of one file at once (each then sees the others): a
// file frees its space when as many of its names have gone as it had when
// first met.
class SharedLinks {
 public:
  // Counts one removed name of the file `id`, seen with `names` names;
  // answers whether that was its last.
  bool Removed(const Identity& id, uint64_t names) {
    std::lock_guard lock(mu_);
    Seen& seen = files_[{id.dev, id.ino}];
    seen.names = std::max(seen.names, names);
    return ++seen.removed == seen.names;
  }

 private:
  struct Seen {
    uint64_t names = 0, removed = 0;
  };
  std::mutex mu_;
  std::map<std::pair<uint64_t, uint64_t>, Seen> files_;
};

// `path` + "/" + `name`, without doubling a slash the path ends in.
std::string ChildPath(const std::string& path, std::string_view name) {
  std::string out = path;
  AppendName(&out, name);
  return out;
}

void Add(FreedSpace* to, const FreedSpace& more) {
  to->bytes = SaturatingAdd(to->bytes, more.bytes);
  to->disk = SaturatingAdd(to->disk, more.disk);
}

// Removes the non-directory `name` of the walk's current directory, adding
// what it frees: a file its length and space, a link its space (it holds
// no file's bytes). kIsADirectory when it became a directory meanwhile.
Status RemoveFile(const DirReader& dir, std::string_view name, const std::string& path,
                  FreedSpace* freed, SharedLinks* links = nullptr) {
  EntryInfo info;
  const bool known = dir.StatChild(name, &info).ok() && info.kind != EntryKind::kDirectory;
  const bool file = known && info.kind == EntryKind::kOther;
  if (file && info.mount_point) return MountedAt(path);  // a file bind mounted here
  const Status st = dir.RemoveChild(name, /*directory=*/false);
  if (st.ok() && known) {
    const bool last = info.nlink == 1 || (links != nullptr && links->Removed(info.id, info.nlink));
    if (last) Add(freed, {file ? info.size : 0, info.allocated});
  }
  return st.Is(ErrorKind::kNotFound) ? Status::Ok() : st;
}

// Removes the emptied directory `name` of `parent`, adding the bytes
// allocated to it (`allocated`) to `freed`; one a file system was mounted on
// meanwhile fails as a mount point, not as busy.
Status RemoveEmptied(const DirReader& parent, std::string_view name, const std::string& path,
                     uint64_t allocated, FreedSpace* freed) {
  const Status st = parent.RemoveChild(name, /*directory=*/true);
  if (st.ok()) freed->disk = SaturatingAdd(freed->disk, allocated);
  if (st.ok() || st.Is(ErrorKind::kNotFound)) return Status::Ok();
  EntryInfo info;
  if (st.Is(ErrorKind::kBusy) && parent.StatChild(name, &info).ok() && info.mount_point) {
    return MountedAt(path);
  }
  return st;
}

// Set once a part of a parallel removal fails: the others stop.
using Abandon = std::atomic<bool>;

// The status of a part stopped because another failed; never returned.
Status AbandonedStatus() { return Status::Error(ErrorKind::kCancelled, "abandoned"); }

// Empties the walk's start directory.
Status RemoveContents(TreeWalk* walk, FreedSpace* freed, RemovalProgress* progress,
                      const Abandon* abandon = nullptr, SharedLinks* links = nullptr) {
  WalkEntry e;
  // The bytes allocated to each folder entered and not yet left, read as it
  // was opened: a folder does not give its blocks back as it is emptied.
  std::vector<uint64_t> entered;
  for (;;) {
    if (abandon != nullptr && abandon->load(std::memory_order_relaxed)) return AbandonedStatus();
    if (progress != nullptr) progress->Freed(freed->bytes);
    switch (walk->Next(&e)) {
      case TreeWalk::Item::kEnd:
        return walk->status();
      case TreeWalk::Item::kLeave: {
        const uint64_t allocated = entered.back();
        entered.pop_back();
        // A file system mounted on it while it was emptied stays, and says so.
        const Status st =
            RemoveEmptied(walk->current(), e.name, walk->EntryPath(), allocated, freed);
        if (!st.ok()) return st;
        continue;
      }
      case TreeWalk::Item::kEntry:
        break;
    }
    if (e.kind != EntryKind::kDirectory) {
      const Status st = RemoveFile(walk->current(), e.name, walk->EntryPath(), freed, links);
      if (!st.Is(ErrorKind::kIsADirectory)) {
        if (st.ok()) continue;
        return st;
      }
      // It became a directory meanwhile: empty it like any other.
    }
    const std::string name(e.name);
    uint64_t allocated = 0;
    const Status st = walk->Enter(nullptr, true, &allocated);
    if (st.ok()) entered.push_back(allocated);
    if (st.ok() || st.Is(ErrorKind::kNotFound)) continue;
    if (st.Is(ErrorKind::kMountPoint)) return MountedAt(walk->EntryPath());
    // No longer a directory (swapped for a link or a file): remove it as such.
    if ((st.Is(ErrorKind::kNotADirectory) || st.Is(ErrorKind::kLink))) {
      const Status fst = RemoveFile(walk->current(), name, walk->EntryPath(), freed, links);
      if (!fst.ok()) return fst;
      continue;
    }
    return st;
  }
}

constexpr TreeWalk::Options kWalkOptions{
    .max_open = kMaxOpenDirs, .file_sizes = false, .restore_access = true};

// Removes the directory `name` of `parent` and everything below it.
Status RemoveSubtree(const DirReader& parent, std::string_view name, const std::string& path,
                     FreedSpace* freed, RemovalProgress* progress, const Abandon* abandon,
                     SharedLinks* links) {
  DirReader dir = parent.OpenChild(name, /*restore_access=*/true);
  if (!dir.valid()) {
    const Status& st = dir.error();
    if (st.Is(ErrorKind::kNotFound)) return Status::Ok();
    if (st.Is(ErrorKind::kMountPoint)) return MountedAt(path);
    // No longer a directory (swapped for a link or a file): remove it as such.
    if ((st.Is(ErrorKind::kNotADirectory) || st.Is(ErrorKind::kLink)))
      return RemoveFile(parent, name, path, freed, links);
    return st;
  }
  uint64_t allocated = 0;
  dir.OwnTimeAndAllocated(nullptr, &allocated);
  TreeWalk walk(std::move(dir), path, kWalkOptions);
  if (Status st = RemoveContents(&walk, freed, progress, abandon, links); !st.ok()) return st;
  return RemoveEmptied(parent, name, path, allocated, freed);
}

// What the parts of a parallel removal have freed, told on to the caller's
// progress one call at a time (a short wait: the call is quick by contract).
class SharedProgress {
 public:
  SharedProgress(RemovalProgress* to, uint64_t before) : to_(to), before_(before) {}
  void Add(uint64_t bytes) { SaturatingAdd(&total_, bytes, std::memory_order_relaxed); }
  void Tell() {
    if (to_ == nullptr) return;
    std::lock_guard lock(mu_);
    // Read under the lock: each call sees at least what the last one did.
    to_->Freed(SaturatingAdd(before_, total_.load(std::memory_order_relaxed)));
  }
  uint64_t total() const { return total_.load(); }
  // The space the parts freed, told to no one as they go.
  void AddDisk(uint64_t bytes) { SaturatingAdd(&disk_, bytes, std::memory_order_relaxed); }
  uint64_t disk() const { return disk_.load(); }

 private:
  RemovalProgress* to_;
  uint64_t before_;
  std::atomic<uint64_t> total_{0};
  std::atomic<uint64_t> disk_{0};
  std::mutex mu_;
};

// One part's progress: its own running figure, added to the shared one.
class PartProgress final : public RemovalProgress {
 public:
  explicit PartProgress(SharedProgress* shared) : shared_(shared) {}
  void Freed(uint64_t so_far) noexcept override {
    shared_->Add(so_far - told_);
    told_ = so_far;
    shared_->Tell();
  }
  uint64_t told() const { return told_; }

 private:
  SharedProgress* shared_;
  uint64_t told_ = 0;
};

// Empties `top` (at `path`) with the parts shared out over `pool`.
Status RemoveContentsInParallel(DirReader top, const std::string& path, FreedSpace* freed,
                                RemovalProgress* progress, RemovalPool* pool) {
  constexpr size_t kMaxLevels = 8;
  const size_t enough = std::max<size_t>(8, 4 * pool->Concurrency());
  struct Open {
    DirReader reader;
    size_t parent;  // index in the level above
    std::string name, path;
    uint64_t allocated = 0;  // to the folder itself
  };
  struct Part {
    size_t parent;  // index in the last level
    std::string name;
  };
  SharedLinks links;
  std::vector<std::vector<Open>> levels(1);
  levels[0].push_back({std::move(top), 0, {}, path});
  std::vector<Part> parts;
  for (;;) {
    // List the last level: its files go now, its folders are the next parts.
    parts.clear();
    std::vector<Open>& level = levels.back();
    for (size_t i = 0; i < level.size(); ++i) {
      DirReader& dir = level[i].reader;
      DirEntry e;
      while (dir.Next(&e)) {
        if (progress != nullptr) progress->Freed(freed->bytes);
        if (e.kind != EntryKind::kDirectory) {
          const Status st =
              RemoveFile(dir, e.name, ChildPath(level[i].path, e.name), freed, &links);
          if (!st.Is(ErrorKind::kIsADirectory)) {
            if (st.ok()) continue;
            return st;
          }
        }
        parts.push_back({i, std::string(e.name)});
      }
      // A folder removed meanwhile by someone else is as good as emptied.
      if (!dir.error().ok() && !dir.error().Is(ErrorKind::kNotFound)) return dir.error();
    }
    if (parts.empty() || parts.size() >= enough || levels.size() >= kMaxLevels) break;
    // Too few to share out: open them and list one level further.
    std::vector<Open> next;
    for (const Part& part : parts) {
      const Open& parent = level[part.parent];
      std::string part_path = ChildPath(parent.path, part.name);
      DirReader dir = parent.reader.OpenChild(part.name, /*restore_access=*/true);
      if (!dir.valid()) {
        const Status& st = dir.error();
        if (st.Is(ErrorKind::kNotFound)) continue;
        if (st.Is(ErrorKind::kMountPoint)) return MountedAt(part_path);
        if (!(st.Is(ErrorKind::kNotADirectory) || st.Is(ErrorKind::kLink)))
          return st;  // out of handles too: the caller goes on alone
        if (Status fst = RemoveFile(parent.reader, part.name, part_path, freed, &links);
            !fst.ok()) {
          return fst;
        }
        continue;
      }
      uint64_t allocated = 0;
      dir.OwnTimeAndAllocated(nullptr, &allocated);
      next.push_back({std::move(dir), part.parent, part.name, std::move(part_path), allocated});
    }
    parts.clear();
    levels.push_back(std::move(next));
  }

  if (!parts.empty()) {
    const std::vector<Open>& level = levels.back();
    SharedProgress shared(progress, freed->bytes);
    Abandon abandon{false};
    std::mutex mu;
    size_t failed_at = parts.size();
    Status failure;
    bool short_of_handles = false;
    pool->ForEach(parts.size(), [&](size_t i) {
      if (abandon.load(std::memory_order_relaxed)) return;
      const Open& parent = level[parts[i].parent];
      PartProgress part_progress(&shared);
      FreedSpace part_freed;
      const Status st =
          RemoveSubtree(parent.reader, parts[i].name, ChildPath(parent.path, parts[i].name),
                        &part_freed, &part_progress, &abandon, &links);
      shared.Add(part_freed.bytes - part_progress.told());
      shared.AddDisk(part_freed.disk);
      if (st.ok() || st.Is(ErrorKind::kCancelled)) return;
      std::lock_guard lock(mu);
      // Out of handles with every part holding some: the caller goes on alone
      // once these are closed. The other parts may finish meanwhile.
      if (st.Is(ErrorKind::kOutOfHandles)) {
        if (!short_of_handles) failure = st;
        short_of_handles = true;
        return;
      }
      abandon.store(true);
      if (i < failed_at) {
        failed_at = i;
        failure = st;
      }
    });
    Add(freed, {shared.total(), shared.disk()});
    if (failed_at < parts.size() || short_of_handles) return failure;
  }
  // The levels held open are empty now: remove them, deepest first.
  for (size_t k = levels.size() - 1; k > 0; --k) {
    for (Open& dir : levels[k]) {
      dir.reader = DirReader();
      const Status st =
          RemoveEmptied(levels[k - 1][dir.parent].reader, dir.name, dir.path, dir.allocated, freed);
      if (!st.ok()) return st;
    }
  }
  // The last bytes may have gone after the last call.
  if (progress != nullptr) progress->Freed(freed->bytes);
  return Status::Ok();
}

}  // namespace

Status RemoveTree(const std::string& path, FreedSpace* freed, RemovalProgress* progress,
                  RemovalPool* pool, const Identity* expect, platform::Disk& disk) {
  *freed = FreedSpace{};
  // Everything goes through the parent's handle and the last name: no second
  // lookup of the path text, and no limit on its length.
  std::string name;
  const DirReader parent = disk.OpenParent(path, &name, /*follow_links=*/false);
  if (!parent.valid()) return parent.error();
  EntryInfo info;
  if (const Status st = parent.StatChild(name, &info); !st.ok()) return st;
  if (expect != nullptr && !(info.id == *expect)) return platform::ReplacedStatus();
  if (info.mount_point) return MountedAt(path);
  if (info.kind == EntryKind::kSymlink) {
    if (!parent.ChildIsDirectory(name)) return platform::NotDirectoryStatus();
    const Status st = parent.RemoveChild(name, /*directory=*/false);
    if (st.ok() && info.nlink == 1) freed->disk = info.allocated;
    return st.Is(ErrorKind::kNotFound) ? Status::Ok() : st;
  }
  if (info.kind != EntryKind::kDirectory) return platform::NotDirectoryStatus();

  DirReader top = parent.OpenChild(name, /*restore_access=*/true);
  if (!top.valid()) {
    return top.error().Is(ErrorKind::kMountPoint) ? MountedAt(path) : top.error();
  }
  // The handle all of the removal goes through is the folder checked.
  if (!top.Is(info.id)) return platform::ReplacedStatus();
  bool alone = pool == nullptr;
  if (!alone) {
    const Status st = RemoveContentsInParallel(std::move(top), path, freed, progress, pool);
    if (!st.ok() && !st.Is(ErrorKind::kOutOfHandles)) return st;
    if (!st.ok()) {
      // The parts together could not get handles enough: go on alone from
      // what is left, with every handle of theirs closed; a lone walk sheds
      // its own as it must.
      alone = true;
      top = parent.OpenChild(name, /*restore_access=*/true);
      if (!top.valid() && top.error().Is(ErrorKind::kNotFound)) return Status::Ok();
      if (!top.valid()) {
        return top.error().Is(ErrorKind::kMountPoint) ? MountedAt(path) : top.error();
      }
      if (!top.Is(info.id)) return platform::ReplacedStatus();
    }
  }
  if (alone) {
    TreeWalk walk(std::move(top), path, kWalkOptions);
    if (const Status st = RemoveContents(&walk, freed, progress); !st.ok()) return st;
  }
  // The system takes the emptied folder away by its name alone: one moved
  // away meanwhile leaves the name to another folder, which is not this one
  // (what is left is the moment between this look and the removal).
  EntryInfo now;
  const Status now_st = parent.StatChild(name, &now);
  if (now_st.Is(ErrorKind::kNotFound)) return Status::Ok();
  if (now_st.ok() && now.mount_point) return MountedAt(path);
  if (now_st.ok() && !(now.id == info.id)) return platform::MovedStatus();
  const Status st = parent.RemoveChild(name, /*directory=*/true);
  if (st.ok()) freed->disk = SaturatingAdd(freed->disk, info.allocated);
  return st.Is(ErrorKind::kNotFound) ? Status::Ok() : st;
}

}  // namespace vornix
