#include "scanner/split_walk.h"

#include <tbb/task_group.h>

#include <deque>

#include "scanner/paths.h"

namespace vornix {
namespace {

// Directories this many levels below a found folder, or fewer, hand their
// subfolders to the pool as separate tasks; deeper ones are walked in one go.
constexpr int kSplitDepth = 2;

}  // namespace

void WalkSplit(platform::DirReader dir, const std::string& path, int depth, Tally* tally) {
  struct Part {
    std::string name;  // empty for a run of files
    Tally tally;
  };
  std::deque<Part> parts;  // stable addresses for the tasks
  const Tally empty{0, {}, tally->collect, {}, tally->stop, tally->check_mounts};
  parts.push_back({{}, empty});
  size_t subdirs = 0;
  platform::DirEntry e;
  while (dir.Next(&e)) {
    if (e.kind == platform::EntryKind::kSymlink) continue;
    if (e.kind == platform::EntryKind::kDirectory) {
      parts.push_back({std::string(e.name), empty});
      parts.push_back({{}, empty});
      ++subdirs;
      continue;
    }
    uint64_t size = e.size;
    if (!e.has_size) {
      platform::EntryKind now;
      if (!dir.Stat(e.name, &now, &size) || now != platform::EntryKind::kOther) continue;
    }
    parts.back().tally.File(e.name, size);
  }
  if (subdirs > 0) {
    tbb::task_group group;
    for (Part& part : parts) {
      if (part.name.empty()) continue;
      const auto walk = [&dir, &path, &part, depth] {
        if (part.tally.stop.stop_requested()) return;
        platform::DirReader child =
            OpenWaiting([&] { return dir.OpenChild(part.name, false, part.tally.check_mounts); });
        if (!child.valid()) {
          // Gone, unreadable or a mount point: nothing to add.
          if (platform::IsOutOfHandles(child.error()))
            part.tally.incomplete = child.error().message();
          return;
        }
        const std::string child_path = JoinPath(path, part.name);
        if (depth < kSplitDepth) {
          WalkSplit(std::move(child), child_path, depth + 1, &part.tally);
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
  for (const Part& part : parts) tally->Append(part.tally);
}

}  // namespace vornix
