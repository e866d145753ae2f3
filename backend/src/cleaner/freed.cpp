#include "cleaner/freed.h"

#include <map>
#include <utility>

#include "core/saturating.h"
#include "platform/fs.h"
#include "platform/tree_walk.h"

namespace vornix {
namespace {

constexpr size_t kMaxOpenDirs = 10;

// Sums files once per object, counting one with several names only when the
// last of its names has been seen.
class FileCounter {
 public:
  void Add(const platform::EntryInfo& info) {
    if (info.kind != platform::EntryKind::kOther) return;
    if (info.nlink <= 1) {
      bytes_ = SaturatingAdd(bytes_, info.size);
      return;
    }
    uint64_t& seen = seen_[{info.id.dev, info.id.ino}];
    if (++seen == info.nlink) bytes_ = SaturatingAdd(bytes_, info.size);
  }
  uint64_t bytes() const { return bytes_; }

 private:
  uint64_t bytes_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, uint64_t> seen_;
};

}  // namespace

Status MeasureForRemoval(const std::string& path, uint64_t* bytes,
                         const platform::Identity* expect) {
  *bytes = 0;
  std::string name;
  const platform::DirReader parent = platform::OpenParent(path, &name, /*follow_links=*/false);
  if (!parent.valid()) return expect ? parent.error() : Status::Ok();  // the removal will say why
  platform::EntryInfo info;
  if (const Status st = parent.StatChild(name, &info); !st.ok()) {
    return expect ? st : Status::Ok();
  }
  if (expect && !(info.id == *expect)) return platform::MovedStatus();
  FileCounter counter;
  if (info.mount_point) return platform::MountedAt(path);
  if (info.kind != platform::EntryKind::kDirectory) {
    counter.Add(info);
    *bytes = counter.bytes();
    return Status::Ok();
  }
  platform::DirReader top = parent.OpenChild(name);
  if (expect && top.valid() && !top.Is(*expect)) return platform::MovedStatus();
  if (!top.valid()) {
    const bool mount = top.error().os_code() == platform::kMountPointCode;
    return mount ? platform::MountedAt(path) : Status::Ok();
  }
  platform::TreeWalk walk(std::move(top), path, {.max_open = kMaxOpenDirs, .file_sizes = false});
  platform::WalkEntry e;
  for (;;) {
    switch (walk.Next(&e)) {
      case platform::TreeWalk::Item::kEnd:
        *bytes = counter.bytes();
        return Status::Ok();
      case platform::TreeWalk::Item::kLeave:
        continue;
      case platform::TreeWalk::Item::kEntry:
        break;
    }
    if (e.kind == platform::EntryKind::kOther) {
      platform::EntryInfo file;
      if (walk.current().StatChild(e.name, &file).ok()) {
        if (file.mount_point) return platform::MountedAt(walk.EntryPath());
        counter.Add(file);
      }
    } else if (e.kind == platform::EntryKind::kDirectory) {
      const Status st = walk.Enter();
      if (st.os_code() == platform::kMountPointCode) {
        return platform::MountedAt(walk.EntryPath());
      }
    }
  }
}

}  // namespace vornix
