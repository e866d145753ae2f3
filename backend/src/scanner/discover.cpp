#include "scanner/discover.h"

#include "platform/text.h"
#include "platform/tree_walk.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"
#include "scanner/project.h"

namespace vornix {
namespace {

// Enough to stay clear of the fd limit on any depth, and deep enough that
// ordinary trees never have to be drained.
constexpr size_t kMaxOpenDirs = 64;
constexpr uint64_t kEventEvery = 48;

bool MatchesTarget(std::string_view name, const std::vector<std::string>& targets) {
  // Names are matched as text; only names with invalid bytes need converting.
  for (unsigned char c : name) {
    if (c >= 0x80) return IsTarget(platform::ToUtf8Lossy(name), targets);
  }
  return IsTarget(name, targets);
}

bool IsMarkerName(std::string_view name) {
  for (std::string_view m : kProjectMarkers) {
    if (m == name) return true;
  }
  return false;
}

// What the walk knows of one open folder for project attribution: whether
// its listing showed a marker, and the found folders below it still waiting
// for a label.
struct Level {
  bool marker = false;
  std::vector<size_t> waiting;
};

class Walker {
 public:
  Walker(const std::string& root, const std::vector<std::string>& targets, ProgressSink* sink,
         const FoundFn& on_found, std::stop_token stop, Discovery* out)
      : root_(root),
        targets_(targets),
        sink_(sink),
        on_found_(on_found),
        stop_(std::move(stop)),
        out_(out) {}

  void Run(platform::DirReader dir, bool check_mounts) {
    platform::TreeWalk walk(std::move(dir), root_,
                            {.max_open = kMaxOpenDirs,
                             .file_sizes = false,
                             .lazy_reopen = true,
                             .check_mounts = check_mounts});
    levels_.emplace_back();
    platform::WalkEntry e;
    for (;;) {
      switch (walk.Next(&e)) {
        case platform::TreeWalk::Item::kEnd:
          if (!walk.status().ok()) {
            out_->unread.emplace_back(platform::ToUtf8Lossy(walk.stopped_at()),
                                      walk.status().message());
          }
          while (!levels_.empty()) Close(levels_.size() == 1 ? root_ : std::string());
          return;
        case platform::TreeWalk::Item::kLeave:
          Close(walk.EntryPath());
          continue;
        case platform::TreeWalk::Item::kEntry:
          if (e.kind == platform::EntryKind::kDirectory && stop_.stop_requested()) return;
          Entry(&walk, e);
          continue;
      }
    }
  }

 private:
  void Entry(platform::TreeWalk* walk, const platform::WalkEntry& e) {
    Level& level = levels_.back();
    if (!level.marker && IsMarkerName(e.name)) {
      level.marker = e.kind != platform::EntryKind::kSymlink || walk->current().ChildExists(e.name);
    }
    if (e.kind != platform::EntryKind::kDirectory) return;
    if (MatchesTarget(e.name, targets_)) {
      platform::EntryInfo info;
      const Status st = walk->current().StatChild(e.name, &info);
      if (st.ok() && (info.mount_point || info.kind != platform::EntryKind::kDirectory)) return;
      if (!st.ok()) info.id = {};
      levels_.back().waiting.push_back(out_->found.size());
      out_->found.push_back(walk->EntryPath());
      out_->projects.emplace_back();
      if (on_found_) on_found_(out_->found.back(), info.id);
      return;
    }
    const Status st = walk->Enter();
    if (st.os_code() == platform::kMountPointCode) return;
    const std::string& path = walk->EntryPath();
    if (++out_->visited % kEventEvery == 0) {
      Progress p;
      p.phase = "discover";
      p.current = platform::ToUtf8Lossy(path);
      p.found = out_->found.size();
      p.visited = out_->visited;
      sink_->Emit(kScanProgress, p);
    }
    if (st.ok()) {
      levels_.emplace_back();
    } else if (platform::IsOutOfHandles(st)) {
      out_->unread.emplace_back(platform::ToUtf8Lossy(path), st.message());
    }
  }

  // The innermost open folder, whose path is `path`, has been listed: it
  // names the waiting found folders when it holds a marker, else they wait on
  // its parent. Past the root, the first component below it names them.
  void Close(const std::string& path) {
    Level level = std::move(levels_.back());
    levels_.pop_back();
    if (level.waiting.empty()) return;
    if (level.marker && !path.empty()) {
      const std::string label = ProjectLabel(root_, path);
      for (size_t i : level.waiting) out_->projects[i] = label;
      return;
    }
    if (!levels_.empty()) {
      std::vector<size_t>& up = levels_.back().waiting;
      up.insert(up.end(), level.waiting.begin(), level.waiting.end());
      return;
    }
    for (size_t i : level.waiting) {
      const std::string_view rel = RelativePath(out_->found[i], root_);
      out_->projects[i] = platform::ToUtf8Lossy(rel.substr(0, rel.find('/')));
    }
  }

  const std::string& root_;
  const std::vector<std::string>& targets_;
  ProgressSink* sink_;
  const FoundFn& on_found_;
  std::stop_token stop_;
  Discovery* out_;
  std::vector<Level> levels_;
};

}  // namespace

Discovery Discover(const std::string& root, const std::vector<std::string>& targets,
                   ProgressSink* sink, const FoundFn& on_found, std::stop_token stop,
                   bool check_mounts) {
  Discovery out;
  platform::DirReader dir = platform::DirReader::Open(root, /*follow_link=*/true);
  if (!dir.valid()) return out;
  Walker(root, targets, sink, on_found, std::move(stop), &out).Run(std::move(dir), check_mounts);
  return out;
}

}  // namespace vornix
