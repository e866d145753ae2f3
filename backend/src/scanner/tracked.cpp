#include "scanner/tracked.h"

#include <git2.h>

#include <algorithm>
#include <vector>

#include "platform/fs.h"
#include "platform/mounts.h"
#include "scanner/paths.h"

namespace vornix {
namespace {

// Set up once per process and never shut down: libgit2's global state must
// outlive every object any thread still holds.
void InitLibgit2() {
  static const int ready = git_libgit2_init();
  (void)ready;
}

struct IndexFree {
  void operator()(git_index* i) const { git_index_free(i); }
};

// The git folder of the repository whose work tree is `work_tree`: its `.git`
// folder, or the folder its `.git` file names (worktrees, submodules); that
// is where the work tree's index lives. Found here rather than by opening the
// repository with libgit2: 1.5 leaks memory on every open of a repository of
// format version 1 (a partial clone, say), and checks owners and reads config
// we have no use for.
platform::DirReader GitDirOf(platform::Disk& disk, const std::string& work_tree) {
  const platform::DirReader dir = disk.OpenDir(work_tree, /*follow_link=*/true);
  if (!dir.valid()) return {};
  if (dir.ChildIsDirectory(".git")) {
    return disk.OpenDir(JoinPath(work_tree, ".git"), /*follow_link=*/true);
  }
  constexpr std::string_view kPrefix = "gitdir: ";
  constexpr size_t kMax = 2 * 4096;
  std::string text;
  // git follows a `.git` link to such a file too.
  if (!dir.ReadChildPrefix(".git", kMax, &text, /*follow_link=*/true).ok() ||
      !text.starts_with(kPrefix)) {
    return {};
  }
  const size_t end = text.find('\n');
  if (end == std::string::npos && text.size() == kMax) return {};
  std::string_view gitdir = std::string_view(text).substr(0, end).substr(kPrefix.size());
  if (gitdir.ends_with('\r')) gitdir.remove_suffix(1);
  if (gitdir.empty() || gitdir.find('\0') != std::string_view::npos) return {};
  // A relative path is relative to the folder holding the file.
  return disk.OpenDir(gitdir.front() == '/' ? std::string(gitdir) : JoinPath(work_tree, gitdir),
                      /*follow_link=*/true);
}

// Larger index files are not read (about 1.5 million entries): a planted one
// would cost minutes and gigabytes, and unknown counts as tracked.
constexpr uint64_t kMaxIndexBytes = 128ull << 20;

// Whether the index file in `git_dir` can hold as many entries as its header
// claims. libgit2 sizes its tables by that count before reading any entry, so
// a corrupt count would cost seconds and gigabytes. False when there is none.
bool PlausibleIndex(const platform::DirReader& git_dir) {
  constexpr size_t kHeader = 12;  // "DIRC", version, entry count
  constexpr uint64_t kMinEntry = 62, kTrailer = 20;
  // Twice: git may replace the file between our two looks.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string head;
    platform::EntryInfo info;
    if (!git_dir.ReadChildPrefix("index", kHeader, &head).ok() || head.size() < kHeader ||
        head.compare(0, 4, "DIRC") != 0 || !git_dir.StatChild("index", &info).ok()) {
      return false;
    }
    uint64_t count = 0;
    for (size_t i = 8; i < kHeader; ++i) count = count << 8 | static_cast<uint8_t>(head[i]);
    if (kHeader + count * kMinEntry + kTrailer <= info.size) return true;
  }
  return false;
}

// Where `path` leads with every link resolved; nullopt when it cannot be had.
std::optional<std::string> Canonical(platform::Disk& disk, const std::string& path) {
  std::string out;
  const platform::DirReader dir = disk.OpenDir(path, /*follow_link=*/true);
  if (dir.valid()) {
    if (!dir.CanonicalPath(&out).ok()) return std::nullopt;
    return out;
  }
  // A file, or a folder we may not open: its parent names it, unless the
  // last component is a link we could not resolve.
  std::string name;
  const platform::DirReader parent = disk.OpenParent(path, &name);
  platform::EntryInfo info;
  if (!parent.valid() || !parent.StatChild(name, &info).ok() ||
      info.kind == platform::EntryKind::kSymlink || !parent.CanonicalPath(&out).ok()) {
    return std::nullopt;
  }
  AppendComponent(&out, name);
  return out;
}

// Whether `git_dir` is a repository's folder, as git decides it before
// looking further up: it has a HEAD.
bool IsGitDir(const platform::DirReader& git_dir) {
  return git_dir.valid() && git_dir.ChildExists("HEAD");
}

// The nearest folder from the canonical `path` upwards whose `.git` names a
// repository; a stray `.git` (an empty folder, a stale worktree's file) is
// passed over, as git passes over it.
std::optional<std::string> WorkTreeAbove(platform::Disk& disk, std::string_view path) {
  std::optional<std::string_view> at = path;
  while (at) {
    const std::string tree(*at);
    if (disk.Exists(JoinPath(tree, ".git")) && IsGitDir(GitDirOf(disk, tree))) return tree;
    at = ParentPath(*at);
  }
  return std::nullopt;
}

}  // namespace

// The paths of one index, sorted bytewise (the order git writes them in),
// back to back in one buffer.
struct GitTracking::Index {
  Tracking unread = Tracking::kNone;  // what every folder gets when not read
  bool read = false;
  std::string bytes;
  std::vector<size_t> starts{0};  // entry i is [starts[i], starts[i + 1])

  size_t size() const { return starts.size() - 1; }
  std::string_view at(size_t i) const {
    return std::string_view(bytes).substr(starts[i], starts[i + 1] - starts[i]);
  }

  // First entry not sorting before `key`.
  size_t LowerBound(std::string_view key) const {
    size_t lo = 0, hi = size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (at(mid) < key) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  bool Below(std::string_view rel) const {
    if (rel.empty()) return size() > 0;
    // "rel" itself (a file, or a submodule's gitlink), else the first entry
    // from "rel/" on; entries like "rel-x" and "rel.x" sort between the two.
    const size_t exact = LowerBound(rel);
    if (exact < size() && at(exact) == rel) return true;
    std::string prefix(rel);
    prefix += '/';
    const size_t below = LowerBound(prefix);
    return below < size() && at(below).starts_with(prefix);
  }

  Tracking Answer(std::string_view rel) const {
    if (!read) return unread;
    return Below(rel) ? Tracking::kTracked : Tracking::kNone;
  }

  // Reads the index of the repository whose work tree is `work_tree`. What
  // cannot be read in full is unknown, and unknown counts as tracked.
  static std::unique_ptr<Index> Load(platform::Disk& disk, const std::string& work_tree) {
    auto index = std::make_unique<Index>();
    const platform::DirReader git_dir = GitDirOf(disk, work_tree);
    if (!IsGitDir(git_dir)) {
      index->unread = Tracking::kNotARepository;
      return index;
    }
    // No index file at all is a repository where nothing was ever staged.
    platform::EntryInfo info;
    const Status found = git_dir.StatChild("index", &info);
    if (found.Is(ErrorKind::kNotFound)) return index;
    index->unread = Tracking::kTracked;
    std::string file;
    if (!found.ok() || info.size > kMaxIndexBytes || !PlausibleIndex(git_dir) ||
        !git_dir.CanonicalPath(&file).ok()) {
      return index;
    }
    AppendComponent(&file, "index");
    InitLibgit2();
    // Read without its repository, so that no core.ignorecase setting
    // reorders the entries: folder names here are case-sensitive.
    git_index* raw_index = nullptr;
    if (git_index_open(&raw_index, file.c_str()) != 0) return index;
    const std::unique_ptr<git_index, IndexFree> source(raw_index);

    const size_t n = git_index_entrycount(source.get());
    std::vector<std::string_view> paths;
    paths.reserve(n);
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
      const git_index_entry* entry = git_index_get_byindex(source.get(), i);
      if (!entry || !entry->path) continue;
      paths.emplace_back(entry->path);
      total += paths.back().size();
    }
    // libgit2 keeps the file's order; a file some tool wrote out of order
    // must still be searchable.
    if (!std::is_sorted(paths.begin(), paths.end())) std::sort(paths.begin(), paths.end());
    index->bytes.reserve(total);
    index->starts.reserve(paths.size() + 1);
    for (const std::string_view p : paths) {
      index->bytes += p;
      index->starts.push_back(index->bytes.size());
    }
    index->read = true;
    return index;
  }
};

GitTracking::GitTracking(platform::Disk& disk) : disk_(disk) {}
GitTracking::~GitTracking() = default;

Tracking GitTracking::Answer(const std::string& work_tree, std::string_view rel) {
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  auto it = indexes_.find(work_tree);
  // Failures are kept too: an unreadable index is not read again per folder.
  if (it == indexes_.end()) it = indexes_.emplace(work_tree, Index::Load(disk_, work_tree)).first;
  return it->second->Answer(rel);
}

std::optional<std::string> GitTracking::WorkTreeOf(const std::string& path) {
  const std::optional<std::string> canonical = Canonical(disk_, path);
  if (!canonical) return std::nullopt;
  return WorkTreeAbove(disk_, *canonical);
}

std::optional<PlaceInRepository> RepositoryHolding(const std::string& path, GitTracking* git) {
  platform::Disk& disk = git->disk();
  const std::optional<std::string> canonical = Canonical(disk, path);
  if (!canonical) return std::nullopt;
  // Git's own search, from one path of the folder.
  const auto from = [&](const std::string& start) -> std::optional<PlaceInRepository> {
    std::optional<std::string> tree = WorkTreeAbove(disk, start);
    while (tree) {
      PlaceInRepository place{*tree, std::string(RelativePath(start, *tree))};
      if (git->Answer(place.work_tree, place.rel) != Tracking::kNotARepository) return place;
      const std::optional<std::string_view> up = ParentPath(*tree);
      if (!up || *up == *tree) break;
      tree = WorkTreeAbove(disk, *up);
    }
    return std::nullopt;
  };
  if (auto place = from(*canonical)) return place;
  // Reached through a bind mount of a folder inside a repository: the
  // repository is above the mount's source, not above the mount point.
  platform::EntryInfo info;
  std::string dir = *canonical;
  const bool folder = disk.StatPath(dir, &info).ok() &&
                      (info.mount_point || info.kind == platform::EntryKind::kDirectory);
  if (!folder) {
    const std::optional<std::string_view> up = ParentPath(dir);
    if (!up) return std::nullopt;
    dir = std::string(*up);
    if (!disk.StatPath(dir, &info).ok()) return std::nullopt;
  }
  // A mount point is not asked (it may never answer): the table names its
  // mount by the path alone.
  const uint64_t mount = info.mount_point ? 0 : info.id.mount;
  for (const std::string& other : disk.OtherPathsOf(dir, mount)) {
    std::string start = other;
    if (dir != *canonical) AppendComponent(&start, RelativePath(*canonical, dir));
    if (auto place = from(start)) return place;
  }
  return std::nullopt;
}

Status HoldsTrackedFiles(const std::string& path, bool* tracked, GitTracking* git) {
  *tracked = false;
  GitTracking own;
  GitTracking* tracking = git != nullptr ? git : &own;
  platform::Disk& disk = tracking->disk();
  platform::EntryInfo info;
  const Status st = disk.StatPath(path, &info);
  if (st.Is(ErrorKind::kNotFound)) return Status::Ok();
  if (!st.ok()) return st;
  // A mount point is never opened (it may never answer); the removal refuses it.
  if (info.kind == platform::EntryKind::kSymlink || info.mount_point) return Status::Ok();
  if (!Canonical(disk, path)) return Status::Error("its real path cannot be had");
  const std::optional<PlaceInRepository> place = RepositoryHolding(path, tracking);
  if (!place) return Status::Ok();
  *tracked = tracking->TracksBelow(place->work_tree, place->rel);
  return Status::Ok();
}

}  // namespace vornix
