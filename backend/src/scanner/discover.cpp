#include "scanner/discover.h"

#include <algorithm>

#include "platform/process.h"
#include "platform/text.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"
#include "scanner/verdict.h"
#include "walk/trashes.h"
#include "walk/tree_walk.h"

namespace vornix {
namespace {

// Enough to stay clear of the fd limit on any depth, and deep enough that
// ordinary trees never have to be drained.
constexpr size_t kMaxOpenDirs = 64;
constexpr uint64_t kEventEvery = 48;
// Every this many folders entered, the walk looks whether the disk had to be
// read meanwhile.
constexpr uint64_t kColdCheckEvery = 64;
constexpr uint64_t kBlockBytes = 4096;

bool IsMarkerName(std::string_view name) {
  for (std::string_view m : kProjectMarkers) {
    if (m == name) return true;
  }
  return false;
}

// What the walk knows of one open folder: what its listing showed, the
// newest times below it outside found folders, and the found folders below
// it still waiting for their project or their repository.
struct Level {
  bool marker = false;
  bool git = false;
  // Times are looked up here. Inside a repository's `.git` only its own
  // files are: they change with every commit, checkout and fetch, while the
  // objects below only ever repeat those times.
  bool times = true;
  bool is_git_folder = false;
  RuleSet beside = 0;  // build files its listing holds
  int64_t own_modified = 0;
  int64_t newest_file = 0;  // files and links below it
  int64_t newest_dir = 0;   // folders below it
  std::vector<size_t> found_here;
  std::vector<size_t> waiting;  // for a project
  std::vector<size_t> no_repository;
  std::vector<int> orphan_trees;  // work trees below it still without a parent

  void Merge(const Level& child) {
    newest_file = std::max(newest_file, child.newest_file);
    newest_dir = std::max({newest_dir, child.newest_dir, child.own_modified});
  }
  // When the project in it was last worked on. Folders' own times count only
  // where there is no file: removing a found folder touches its parent.
  int64_t ProjectModified() const {
    return newest_file != 0 ? newest_file : std::max(newest_dir, own_modified);
  }
};

class Walker {
 public:
  Walker(const std::string& root, const std::vector<std::string>& targets, const Trashes& trashes,
         ProgressSink* sink, const FoundFn& on_found, std::stop_token stop,
         const std::function<void()>& on_disk_bound, Discovery* out)
      : root_(root),
        targets_(targets),
        trashes_(trashes),
        sink_(sink),
        on_found_(on_found),
        stop_(std::move(stop)),
        on_disk_bound_(on_disk_bound),
        out_(out) {}

  void Run(platform::DirReader dir) {
    if (on_disk_bound_) read_before_ = platform::StorageBytesRead();
    const int64_t root_modified = dir.ModifiedTime();
    TreeWalk walk(std::move(dir), root_,
                  {.max_open = kMaxOpenDirs,
                   .file_sizes = false,
                   .modified_times = true,
                   .lazy_reopen = true});
    levels_.emplace_back().own_modified = root_modified;
    WalkEntry e;
    for (;;) {
      switch (walk.Next(&e)) {
        case TreeWalk::Item::kEnd:
          if (!walk.status().ok()) {
            out_->unread.emplace_back(platform::ToUtf8Lossy(walk.stopped_at()),
                                      walk.status().message());
          }
          while (!levels_.empty()) Close(levels_.size() == 1 ? root_ : std::string());
          return;
        case TreeWalk::Item::kLeave:
          Close(walk.EntryPath());
          continue;
        case TreeWalk::Item::kEntry:
          if (e.kind == platform::EntryKind::kDirectory && stop_.stop_requested()) return;
          Entry(&walk, e);
          continue;
      }
    }
  }

 private:
  // Whether the entry counts as present the way a marker does: a link only
  // when it leads somewhere.
  static bool Present(TreeWalk* walk, const WalkEntry& e) {
    return e.kind != platform::EntryKind::kSymlink || walk->current().ChildExists(e.name);
  }

  void Entry(TreeWalk* walk, const WalkEntry& e) {
    Level& level = levels_.back();
    if (!level.marker && IsMarkerName(e.name)) level.marker = Present(walk, e);
    if (!level.git && e.name == ".git") level.git = Present(walk, e);
    if (const RuleSet beside = BesideRulesNamed(e.name); beside && Present(walk, e)) {
      level.beside |= beside;
    }
    if (e.kind != platform::EntryKind::kDirectory) {
      level.newest_file = std::max(level.newest_file, e.modified);
      return;
    }
    // What the Trash holds was thrown away already: never offered again.
    if (trashes_.IsTrash(walk->current(), e.name)) return;
    if (MatchesTarget(e.name, targets_)) {
      platform::EntryInfo info;
      const Status st = walk->current().StatChild(e.name, &info);
      if (st.ok() && (info.mount_point || info.kind != platform::EntryKind::kDirectory)) return;
      if (!st.ok()) info.id = {};
      const size_t index = out_->found.size();
      level.found_here.push_back(index);
      level.waiting.push_back(index);
      level.no_repository.push_back(index);
      out_->found.push_back(walk->EntryPath());
      out_->projects.emplace_back();
      out_->facts.emplace_back();
      if (on_found_) on_found_(out_->found.back(), info.id);
      return;
    }
    int64_t modified = 0;
    const bool times = level.times && !level.is_git_folder;
    const bool is_git_folder = e.name == ".git";  // the name is gone after Enter()
    const Status st = walk->Enter(times ? &modified : nullptr, times);
    if (st.Is(ErrorKind::kMountPoint)) return;
    const std::string& path = walk->EntryPath();
    if (out_->visited % kColdCheckEvery == 0) LookForColdCache();
    if (++out_->visited % kEventEvery == 0) {
      Progress p;
      p.phase = "discover";
      p.current = platform::ToUtf8Lossy(path);
      p.found = out_->found.size();
      p.visited = out_->visited;
      sink_->Emit(kScanProgress, p);
    }
    if (st.ok()) {
      Level& child = levels_.emplace_back();
      child.own_modified = modified;
      child.times = times;
      child.is_git_folder = is_git_folder;
    } else if (st.Is(ErrorKind::kOutOfHandles)) {
      out_->unread.emplace_back(platform::ToUtf8Lossy(path), st.message());
    }
  }

  // Reading ahead pays only where listings come from the disk; from the
  // cache it would double the walk's work. The disk counts as read when the
  // process read about a block per two folders entered since the last look:
  // a stray read (a font, a library, one cold folder) does not count.
  void LookForColdCache() {
    if (!read_before_) return;
    const std::optional<uint64_t> now = platform::StorageBytesRead();
    if (!now) return;
    const uint64_t read = *now - std::min(*now, *read_before_);
    read_before_ = now;
    if (read < kColdCheckEvery / 2 * kBlockBytes) return;
    read_before_.reset();  // once
    on_disk_bound_();
  }

  // The innermost open folder, whose path is `path` (empty when unknown),
  // has been listed. Its found folders take its time and build files; the
  // waiting ones take its label and time when it holds a marker, and its
  // work tree when it holds a `.git`; the rest wait on its parent. Past the
  // root, the first component below it names them.
  void Close(const std::string& path) {
    Level level = std::move(levels_.back());
    levels_.pop_back();
    const int64_t project_modified = level.ProjectModified();
    for (size_t i : level.found_here) {
      FoundFacts& f = out_->facts[i];
      f.project_modified = project_modified;  // unless a marker further up names the project
      f.build_file_beside = ConfirmedBeside(LastComponent(out_->found[i]), level.beside);
    }
    Level* up = levels_.empty() ? nullptr : &levels_.back();
    if (up) up->Merge(level);
    if (level.git && !path.empty() &&
        (!level.no_repository.empty() || !level.orphan_trees.empty())) {
      const int tree = static_cast<int>(out_->work_trees.size());
      out_->work_trees.push_back(path);
      out_->work_tree_parents.push_back(-1);
      for (size_t i : level.no_repository) out_->facts[i].work_tree = tree;
      for (int t : level.orphan_trees) out_->work_tree_parents[t] = tree;
      if (up) up->orphan_trees.push_back(tree);
    } else if (up) {
      up->no_repository.insert(up->no_repository.end(), level.no_repository.begin(),
                               level.no_repository.end());
      up->orphan_trees.insert(up->orphan_trees.end(), level.orphan_trees.begin(),
                              level.orphan_trees.end());
    }
    if (level.waiting.empty()) return;
    if (level.marker && !path.empty()) {
      const std::string label = ProjectLabel(root_, path);
      for (size_t i : level.waiting) {
        out_->projects[i] = label;
        out_->facts[i].project_modified = project_modified;
      }
      return;
    }
    if (up) {
      up->waiting.insert(up->waiting.end(), level.waiting.begin(), level.waiting.end());
      return;
    }
    for (size_t i : level.waiting) {
      const std::string_view rel = RelativePath(out_->found[i], root_);
      out_->projects[i] = platform::ToUtf8Lossy(rel.substr(0, rel.find('/')));
    }
  }

  const std::string& root_;
  const std::vector<std::string>& targets_;
  const Trashes& trashes_;
  ProgressSink* sink_;
  const FoundFn& on_found_;
  std::stop_token stop_;
  const std::function<void()>& on_disk_bound_;
  Discovery* out_;
  std::vector<Level> levels_;
  std::optional<uint64_t> read_before_;
};

}  // namespace

std::string ProjectLabel(std::string_view root, std::string_view dir) {
  const std::string_view rel = RelativePath(dir, root);
  if (!rel.empty()) return platform::ToUtf8Lossy(rel);
  const std::string_view name = FolderName(root);
  return platform::ToUtf8Lossy(name.empty() ? root : name);
}

Discovery Discover(const std::string& root, const std::vector<std::string>& targets,
                   ProgressSink* sink, const FoundFn& on_found, std::stop_token stop,
                   const std::function<void()>& on_disk_bound, platform::Disk& disk) {
  Discovery out;
  platform::DirReader dir = disk.OpenDir(root, /*follow_link=*/true);
  if (!dir.valid()) return out;
  const Trashes trashes(disk);
  std::string real;
  if (trashes.Holds(root) || (dir.CanonicalPath(&real).ok() && trashes.Holds(real))) return out;
  Walker(root, targets, trashes, sink, on_found, std::move(stop), on_disk_bound, &out)
      .Run(std::move(dir));
  return out;
}

}  // namespace vornix
