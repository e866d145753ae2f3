// Which folders hold files that a git repository tracks, read from the
// repositories' index files (no git process, no walk of the work tree). The
// verdict a folder is given from these answers is judged in judge.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

// What a repository's index says of a folder.
enum class Tracking : uint8_t {
  kNone,            // no entry at or below it (no index yet: nothing was ever staged)
  kTracked,         // an entry at or below it, or an index that cannot be read in
                    // full (a split or sparse one, a corrupt or huge one): unknown
                    // is taken as tracked
  kNotARepository,  // the `.git` there names no repository; git looks further up
};

// Answers "does the repository whose work tree is W track a file at or below
// W/rel?" for many folders, loading each repository's index once. Owned by
// one thread at a time.
class GitTracking {
 public:
  // Reads the repositories on `disk` (the index files themselves are read
  // by libgit2, by path, once their folder was found through the disk).
  explicit GitTracking(platform::Disk& disk = platform::SystemDisk());
  ~GitTracking();
  GitTracking(const GitTracking&) = delete;
  GitTracking& operator=(const GitTracking&) = delete;

  // True when the index of the repository whose work tree is `work_tree` (a
  // folder holding a `.git` folder, or a `.git` file naming one, as worktrees
  // and submodules have) has an entry whose path is `rel` or starts with
  // `rel` + "/". `rel` is relative to the work tree, '/'-separated, raw bytes
  // ("" for the work tree itself; a trailing '/' is ignored). A submodule is
  // one entry of its parent's index. Answer() tells the three cases apart
  // (see Tracking); TracksBelow() is true only for kTracked.
  bool TracksBelow(const std::string& work_tree, std::string_view rel) {
    return Answer(work_tree, rel) == Tracking::kTracked;
  }
  Tracking Answer(const std::string& work_tree, std::string_view rel);

  // The work tree of the repository that `path` lies in: the canonical path
  // of the nearest folder from `path` itself upwards whose `.git` entry names
  // a repository, links in `path` resolved first; nullopt when there is none
  // or `path` cannot be resolved.
  std::optional<std::string> WorkTreeOf(const std::string& path);

  platform::Disk& disk() const { return disk_; }

 private:
  struct Index;
  platform::Disk& disk_;
  std::map<std::string, std::unique_ptr<Index>, std::less<>> indexes_;
};

// Where a folder lies in a repository: the work tree, and the folder's path
// relative to it ("" for the work tree itself).
struct PlaceInRepository {
  std::string work_tree;
  std::string rel;
};

// The repository that the folder `path` (or the file or link it names) lies
// in, as git finds it from there upwards, passing over a `.git` that names
// no repository; failing that, as found from each other path of the same
// folder (the source of a bind mount it is reached through). Links on the
// way are resolved first. Nullopt when there is none, or `path` cannot be
// resolved.
std::optional<PlaceInRepository> RepositoryHolding(const std::string& path, GitTracking* git);

// Whether the repository that `path` lies in (or that `path` is the work
// tree of) tracks a file at or below `path`, into `tracked`. A link at the
// end of `path` is not followed: a link is never a tracked folder; nor is a
// path that does not exist. Fails when `path` cannot be resolved (too long,
// say): then nobody knows. `git`, when given, keeps the indexes it loads
// for later calls.
Status HoldsTrackedFiles(const std::string& path, bool* tracked, GitTracking* git = nullptr);

}  // namespace vornix
