#include "scanner/measure.h"

#include <tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/fs.h"
#include "platform/text.h"
#include "platform/tree_walk.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"
#include "scanner/project.h"

namespace vornix {
namespace {

constexpr size_t kMaxOpenDirs = 10;
// Directories this many levels below a found folder, or fewer, hand their
// subfolders to the pool as separate tasks; deeper ones are walked in one go.
constexpr int kSplitDepth = 2;

// The part of a measurement that one walk contributes.
struct Tally {
  uint64_t bytes = 0;
  std::vector<std::string> artifacts;
  bool collect = false;
  std::string incomplete;  // why a folder below could not be read, if it matters
  std::stop_token stop;    // the walk ends at its next folder once requested
  bool check_mounts = true;

  void File(std::string_view name, uint64_t size) {
    if (collect && artifacts.size() < kMaxArtifacts && HasArtifactExtension(name)) {
      artifacts.push_back(platform::ToUtf8Lossy(name));
    }
    bytes += size;
  }
  // Appends what a later part of the walk found.
  void Append(const Tally& later) {
    bytes += later.bytes;
    if (incomplete.empty()) incomplete = later.incomplete;
    for (const std::string& a : later.artifacts) {
      if (artifacts.size() == kMaxArtifacts) break;
      artifacts.push_back(a);
    }
  }
};

// Opens a directory, waiting a little for other threads to give back
// handles when the process has run out of them.
template <class Open>
platform::DirReader OpenWaiting(const Open& open) {
  platform::DirReader dir = open();
  for (int attempt = 0; attempt < 200 && platform::IsOutOfHandles(dir.error()); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dir = open();
  }
  return dir;
}

// Walks everything below `dir` into `tally`, keeping at most kMaxOpenDirs
// directories open.
void WalkSequential(platform::DirReader dir, const std::string& path, Tally* tally) {
  platform::TreeWalk walk(std::move(dir), path,
                          {.max_open = kMaxOpenDirs,
                           .file_sizes = true,
                           .lazy_reopen = true,
                           .check_mounts = tally->check_mounts});
  platform::WalkEntry e;
  for (;;) {
    switch (walk.Next(&e)) {
      case platform::TreeWalk::Item::kEnd:
        if (!walk.status().ok()) tally->incomplete = walk.status().message();
        return;
      case platform::TreeWalk::Item::kLeave:
        continue;
      case platform::TreeWalk::Item::kEntry:
        if (e.kind == platform::EntryKind::kOther) {
          tally->File(e.name, e.size);
        } else if (e.kind == platform::EntryKind::kDirectory) {
          if (tally->stop.stop_requested()) return;
          // What cannot be entered adds nothing; a shortage of handles is told.
          const Status st = walk.Enter();
          if (platform::IsOutOfHandles(st)) tally->incomplete = st.message();
        }
        continue;
    }
  }
}

// Walks `dir` with its subfolders measured as pool tasks, then merges the
// parts in listing order, which is the order a sequential walk meets them.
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

// Measures the open directory `dir`, in one go or split across the pool.
uint64_t MeasureDir(platform::DirReader dir, const std::string& path,
                    std::vector<std::string>* artifacts, bool split,
                    std::string* incomplete = nullptr, std::stop_token stop = {},
                    bool check_mounts = true) {
  Tally tally;
  tally.collect = artifacts != nullptr;
  tally.stop = std::move(stop);
  tally.check_mounts = check_mounts;
  if (split) {
    WalkSplit(std::move(dir), path, 1, &tally);
  } else {
    WalkSequential(std::move(dir), path, &tally);
  }
  if (artifacts) *artifacts = std::move(tally.artifacts);
  if (incomplete) *incomplete = std::move(tally.incomplete);
  return tally.bytes;
}

}  // namespace

uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts) {
  platform::DirReader dir = platform::DirReader::Open(path, /*follow_link=*/true);
  if (!dir.valid()) {
    if (!platform::IsNotDirectory(dir.error())) return 0;
    const std::optional<platform::FileInfo> info = platform::StatFollow(path);
    return info && !info->is_directory ? info->size : 0;
  }
  return MeasureDir(std::move(dir), path, artifacts, /*split=*/false);
}

uint64_t MeasureFound(const std::string& path, std::optional<platform::Identity> id,
                      std::vector<std::string>* artifacts, std::string* incomplete,
                      std::stop_token stop, bool check_mounts) {
  if (id && id->ino == 0) return 0;
  platform::DirReader dir =
      OpenWaiting([&] { return platform::DirReader::Open(path, /*follow_link=*/false); });
  if (platform::IsOutOfHandles(dir.error()) && incomplete) *incomplete = dir.error().message();
  // Replaced since it was found (a link swapped in on the way, say): the
  // folder that was found is not there to measure.
  if (!dir.valid() || (id && !dir.Is(*id))) return 0;
  return MeasureDir(std::move(dir), path, artifacts, /*split=*/true, incomplete, std::move(stop),
                    check_mounts);
}

struct Measurer::Slot {
  std::string found;  // native path
  std::optional<platform::Identity> id;
  FoundDir record;
};

struct Measurer::Shared {
  std::string root;
  ProgressSink* sink;
  bool attribute;
  std::stop_token stop;
  bool check_mounts = true;
  std::deque<Slot> slots;  // stable addresses: tasks hold pointers
  tbb::task_group group;

  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> bytes{0};
  std::mutex mu;
  bool discovery_over = false;  // guarded by mu
  bool abandoned = false;       // guarded by mu
  std::vector<Slot*> waiting;   // measured before discovery ended; guarded by mu
  uint64_t total = 0;           // written under mu before discovery_over is set
};

Measurer::Measurer(std::string root, ProgressSink* sink, bool attribute, std::stop_token stop,
                   bool check_mounts)
    : shared_(std::make_unique<Shared>()) {
  shared_->check_mounts = check_mounts;
  shared_->root = std::move(root);
  shared_->sink = sink;
  shared_->attribute = attribute;
  shared_->stop = std::move(stop);
}

Measurer::~Measurer() { shared_->group.wait(); }

void Measurer::Add(const std::string& path, std::optional<platform::Identity> id) {
  Slot* slot = &shared_->slots.emplace_back(Slot{path, id, {}});
  shared_->group.run([this, slot] {
    FoundDir& rec = slot->record;
    rec.path = platform::ToUtf8Lossy(slot->found);
    rec.exact_path = rec.path == slot->found;
    if (!rec.exact_path) rec.native_path = slot->found;
    const std::string_view name = LastComponent(slot->found);
    rec.kind = platform::ToUtf8Lossy(name);
    if (shared_->stop.stop_requested()) return Measured(slot);
    rec.bytes =
        MeasureFound(slot->found, slot->id, name == "node_modules" ? nullptr : &rec.artifacts,
                     &rec.incomplete, shared_->stop, shared_->check_mounts);
    if (shared_->attribute) rec.project = DetectProject(shared_->root, slot->found);
    Measured(slot);
  });
}

void Measurer::Measured(Slot* slot) {
  {
    std::lock_guard lock(shared_->mu);
    if (shared_->abandoned) return;
    if (!shared_->discovery_over) {
      shared_->waiting.push_back(slot);
      return;
    }
  }
  EmitSize(*slot);
}

void Measurer::EmitSize(const Slot& slot) {
  const uint64_t bytes = slot.record.bytes;
  Progress p;
  p.phase = "size";
  p.done = shared_->done.fetch_add(1) + 1;
  p.total = shared_->total;
  p.current = slot.record.path;
  p.found = shared_->total;
  p.bytes_so_far = shared_->bytes.fetch_add(bytes) + bytes;
  shared_->sink->Emit(kScanProgress, p);
}

std::vector<FoundDir> Measurer::Finish() {
  std::vector<Slot*> waiting;
  {
    std::lock_guard lock(shared_->mu);
    shared_->total = shared_->slots.size();
    shared_->discovery_over = true;
    waiting.swap(shared_->waiting);
  }
  for (const Slot* slot : waiting) EmitSize(*slot);
  shared_->group.wait();
  std::vector<FoundDir> out;
  out.reserve(shared_->slots.size());
  for (Slot& slot : shared_->slots) out.push_back(std::move(slot.record));
  return out;
}

void Measurer::Abandon() {
  {
    std::lock_guard lock(shared_->mu);
    shared_->abandoned = true;
    shared_->waiting.clear();
  }
  shared_->group.wait();
}

std::vector<FoundDir> MeasureAll(const std::string& root, const std::vector<std::string>& found,
                                 ProgressSink* sink) {
  Measurer measurer(root, sink);
  for (const std::string& path : found) measurer.Add(path);
  return measurer.Finish();
}

}  // namespace vornix
