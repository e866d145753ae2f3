// Whether a folder is judged tracked: git tracks files inside it, and
// removing it would lose work. One rule, for the scan's records (ScanJudge)
// and for one folder a caller names (JudgeTracked): a folder is tracked when
// a repository inside it has anything staged, or else when the repository it
// lies in holds a file at or below it; an index that cannot be read counts
// as holding one. The two differ only in how they find that repository. The
// index query is in tracked.h; the other verdicts are in verdict.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"
#include "scanner/tracked.h"

namespace vornix {

struct Discovery;

// The tracked verdicts of a scan's found folders. The repository a folder
// lies in is the nearest work tree above it that discovery met and git takes
// for a repository; failing that, the repository the root lies in (looked up
// once, when first needed). One thread at a time.
class ScanJudge {
 public:
  // `root` is the root discovery walked; both must outlive the judge.
  ScanJudge(const std::string& root, const Discovery& discovery, platform::Disk& disk);

  // Whether discovery's found folder `i`, whose measurement found the
  // repositories `inside` it (their work trees), is tracked.
  bool Tracked(size_t i, const std::vector<std::string>& inside);

 private:
  // Where the root lies in a repository above it: its work tree, and the
  // root's path relative to it, empty or ending in '/'.
  struct Above {
    std::string work_tree;
    std::string prefix;
  };
  bool HeldWhereItLies(size_t i);

  const std::string& root_;
  const Discovery& discovery_;
  GitTracking git_;
  std::optional<Above> above_;
  bool looked_above_ = false;
};

// Whether a scan would find git tracking files inside the folder `path`: a
// repository inside it with anything staged, or the repository it lies in
// (found from its real path, and from the source of a bind mount it is
// reached through) holding a file inside it. A link is never tracked, nor a
// mount point, nor a path that names nothing. Fails when `path` cannot be
// resolved: then nobody knows. Blocks the caller; one thread at a time per
// GitTracking.
Status JudgeTracked(const std::string& path, GitTracking* git, bool* tracked);

}  // namespace vornix
