#include "scanner/split_walk.h"

#include <tbb/task_group.h>

#include <atomic>
#include <deque>

#include "platform/process.h"
#include "scanner/paths.h"

namespace vornix {
namespace {

// Directories this many levels below a found folder, or fewer, hand their
// subfolders to the pool as separate tasks; deeper ones are walked in one go.
constexpr int kSplitDepth = 2;
// While listings come from the disk, each waits for a read: folders down to
// this depth are split, so that every worker has a read in flight. Bounded so
// that the nested walks' stack and open folders stay small.
constexpr int kMaxSplitDepth = 16;

// Folders held open by splits below kSplitDepth, in the whole process: each
// stays open while its subfolders are walked, and every thread of the pool
// may hold a chain of them. Kept to a sixteenth of the open-file limit.
std::atomic<uint64_t> deep_open{0};

bool HoldDeep() {
  const uint64_t budget = platform::OpenFileLimit() / 16;
  uint64_t now = deep_open.load(std::memory_order_relaxed);
  while (now < budget) {
    if (deep_open.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

}  // namespace

void WalkSplit(platform::DirReader dir, const std::string& path, int depth, Tally* tally) {
  struct Part {
    std::string name;  // empty for a run of files
    Tally tally;
  };
  std::deque<Part> parts;  // stable addresses for the tasks
  parts.push_back({{}, tally->Fresh()});
  size_t subdirs = 0;
  platform::DirEntry e;
  while (dir.Next(&e)) {
    if (depth == 1) tally->inside.Entry(dir, e.name, e.kind);
    if (e.name == ".git") parts.back().tally.Repository(path);
    if (e.kind == platform::EntryKind::kDirectory) {
      parts.push_back({std::string(e.name), tally->Fresh()});
      parts.push_back({{}, tally->Fresh()});
      ++subdirs;
      continue;
    }
    platform::EntryKind now = e.kind;
    uint64_t size = e.size;
    int64_t modified = e.modified;
    platform::DiskUse use = e.use;
    // Stat() refuses a mount point, so its time and size are never counted.
    if (!e.has_size && !dir.Stat(e.name, &now, &size, &modified, &use)) continue;  // vanished
    if (e.kind == platform::EntryKind::kSymlink) {
      // Swapped for a folder meanwhile: that is neither walked nor counted.
      parts.back().tally.Link(modified, now == e.kind ? use : platform::DiskUse{});
      continue;
    }
    if (now != platform::EntryKind::kOther) continue;
    parts.back().tally.File(e.name, size, modified, use);
  }
  if (subdirs > 0) {
    tbb::task_group group;
    for (Part& part : parts) {
      if (part.name.empty()) continue;
      const auto walk = [&dir, &path, &part, depth] {
        if (part.tally.stop.stop_requested()) return;
        platform::DirReader child =
            OpenWaiting([&] { return dir.OpenChild(part.name, false, /*read_identity=*/false); });
        if (!child.valid()) {
          // Gone, unreadable or a mount point: nothing to add.
          if (child.error().Is(ErrorKind::kOutOfHandles))
            part.tally.incomplete = child.error().message();
          return;
        }
        if (!part.tally.Reach(child)) return;  // walked already, under another name
        // Its time and space from the opened folder: cheaper than a look-up
        // by name. Only the top levels' times count, however deep the walk
        // splits.
        int64_t modified = 0;
        uint64_t allocated = 0;
        child.OwnTimeAndAllocated(depth <= kSplitDepth ? &modified : nullptr, &allocated);
        part.tally.Touch(modified);
        part.tally.Folder(allocated);
        const std::string child_path = JoinPath(path, part.name);
        if (depth < kSplitDepth) {
          WalkSplit(std::move(child), child_path, depth + 1, &part.tally);
        } else if (depth < kMaxSplitDepth && part.tally.DiskBound() && HoldDeep()) {
          WalkSplit(std::move(child), child_path, depth + 1, &part.tally);
          deep_open.fetch_sub(1, std::memory_order_relaxed);
        } else {
          WalkSequential(std::move(child), child_path, &part.tally);
        }
      };
      // A single subfolder gains nothing from a task of its own.
      if (subdirs == 1) {
        walk();
      } else {
        group.run(walk);
      }
    }
    group.wait();
  }
  for (Part& part : parts) tally->Append(std::move(part.tally));
}

}  // namespace vornix
