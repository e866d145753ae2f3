/*
 * Measures how much space the removal of one path would free, changing nothing on disk. The object
 * is looked up by name in its opened parent, checked against `expect`, then counted alone or
 * walked as a tree, with what is found summed in one FileCounter. `*freed` is zeroed first and
 * filled only once the count is complete, so an early return leaves zeros.
 */
#include "cleaner/freed.h"

#include <map>
#include <utility>

#include "core/saturating.h"
#include "platform/fs.h"
#include "walk/tree_walk.h"

namespace vornix {
namespace {

constexpr size_t kMaxOpenDirs = 10;

// Sums files and links once per object, counting one with several names
// only when the last of its names has been seen; a link holds no file's
// bytes, only its own space. Folders count their space.
class FileCounter {
 public:
  void Add(const platform::EntryInfo& info) {
    if (info.kind == platform::EntryKind::kDirectory) {
      freed_.disk = SaturatingAdd(freed_.disk, info.allocated);
      return;
    }
    // With nlink 3 and only two names in the tree, the tally stops at 2 and nothing is added,
    // since the third name keeps the data alive; with all three inside, the third sighting adds
    // the file once.
    if (info.nlink > 1 && ++seen_[{info.id.dev, info.id.ino}] != info.nlink) return;
    if (info.kind == platform::EntryKind::kOther) {
      freed_.bytes = SaturatingAdd(freed_.bytes, info.size);
    }
    freed_.disk = SaturatingAdd(freed_.disk, info.allocated);
  }
  void Folder(uint64_t allocated) { freed_.disk = SaturatingAdd(freed_.disk, allocated); }
  const FreedSpace& freed() const { return freed_; }

 private:
  FreedSpace freed_;
  std::map<std::pair<uint64_t, uint64_t>, uint64_t> seen_;
};

}  // namespace

Status MeasureForRemoval(const std::string& path, FreedSpace* freed,
                         const platform::Identity* expect, platform::Disk& disk) {
  *freed = FreedSpace{};
  std::string name;
  const platform::DirReader parent = disk.OpenParent(path, &name, /*follow_links=*/false);
  if (!parent.valid()) return expect ? parent.error() : Status::Ok();  // the removal will say why
  platform::EntryInfo info;
  if (const Status st = parent.StatChild(name, &info); !st.ok()) {
    // Without `expect`, an object that cannot be read measures as zero and is no error.
    return expect ? st : Status::Ok();
  }
  if (expect && !(info.id == *expect)) return platform::MovedStatus();
  FileCounter counter;
  if (info.mount_point) return platform::MountedAt(path);
  if (info.kind != platform::EntryKind::kDirectory) {
    counter.Add(info);
    *freed = counter.freed();
    return Status::Ok();
  }
  platform::DirReader top = parent.OpenChild(name);
  // The name may have been given to another folder since StatChild, so the opened one is compared
  // again.
  if (expect && top.valid() && !top.Is(*expect)) return platform::MovedStatus();
  if (!top.valid()) {
    const bool mount = top.error().Is(ErrorKind::kMountPoint);
    return mount ? platform::MountedAt(path) : Status::Ok();
  }
  counter.Add(info);
  TreeWalk walk(std::move(top), path, {.max_open = kMaxOpenDirs, .file_sizes = false});
  WalkEntry e;
  for (;;) {
    switch (walk.Next(&e)) {
      case TreeWalk::Item::kEnd:
        *freed = counter.freed();
        return Status::Ok();
      case TreeWalk::Item::kLeave:
        // A folder's own space was added on entering it, so leaving adds nothing.
        continue;
      case TreeWalk::Item::kEntry:
        break;
    }
    if (e.kind != platform::EntryKind::kDirectory) {
      platform::EntryInfo file;
      // An entry that is gone, unreadable or now a folder is skipped, which makes the total lower
      // rather than failing.
      if (walk.current().StatChild(e.name, &file).ok() &&
          file.kind != platform::EntryKind::kDirectory) {
        if (file.mount_point && file.kind == platform::EntryKind::kOther) {
          return platform::MountedAt(walk.EntryPath());
        }
        counter.Add(file);
      }
    } else {
      uint64_t allocated = 0;
      const Status st = walk.Enter(nullptr, true, &allocated);
      if (st.Is(ErrorKind::kMountPoint)) {
        return platform::MountedAt(walk.EntryPath());
      }
      if (st.ok()) counter.Folder(allocated);
    }
  }
}

}  // namespace vornix
