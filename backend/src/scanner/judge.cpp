#include "scanner/judge.h"

#include "platform/fs.h"
#include "scanner/discover.h"
#include "scanner/measure.h"
#include "scanner/paths.h"

namespace vornix {
namespace {

// The rule every tracked verdict follows: a repository inside the folder
// (`inside`, their work trees) with anything staged, or else the repository
// it lies in holding a file at or below it, as `held_where_it_lies()`
// answers; that one is asked only when needed, as finding the repository
// may take a walk up and a look at the mounts.
template <typename HeldWhereItLies>
bool TrackedByRule(const std::vector<std::string>& inside, GitTracking* git,
                   HeldWhereItLies&& held_where_it_lies) {
  for (const std::string& tree : inside) {
    if (git->Answer(tree, "") == Tracking::kTracked) return true;
  }
  return held_where_it_lies();
}

}  // namespace

ScanJudge::ScanJudge(const std::string& root, const Discovery& discovery, platform::Disk& disk)
    : root_(root), discovery_(discovery), git_(disk) {}

bool ScanJudge::Tracked(size_t i, const std::vector<std::string>& inside) {
  return TrackedByRule(inside, &git_, [&] { return HeldWhereItLies(i); });
}

bool ScanJudge::HeldWhereItLies(size_t i) {
  const std::string& found = discovery_.found[i];
  // The nearest work tree that is a repository, as git finds it.
  Tracking answer = Tracking::kNotARepository;
  for (int t = discovery_.facts[i].work_tree; t >= 0 && answer == Tracking::kNotARepository;
       t = discovery_.work_tree_parents[t]) {
    const std::string& tree = discovery_.work_trees[t];
    answer = git_.Answer(tree, RelativePath(found, tree));
  }
  if (answer == Tracking::kNotARepository) {
    if (!looked_above_) {
      if (std::optional<PlaceInRepository> place = RepositoryHolding(root_, &git_)) {
        above_ = Above{std::move(place->work_tree), std::move(place->rel)};
        if (!above_->prefix.empty()) above_->prefix.push_back('/');
      }
    }
    looked_above_ = true;
    if (above_) {
      answer =
          git_.Answer(above_->work_tree, above_->prefix + std::string(RelativePath(found, root_)));
    }
  }
  return answer == Tracking::kTracked;
}

Status JudgeTracked(const std::string& path, GitTracking* git, bool* tracked) {
  *tracked = false;
  platform::EntryInfo info;
  platform::Disk& disk = git->disk();
  const Status st = disk.StatPath(path, &info);
  if (st.Is(ErrorKind::kNotFound)) return Status::Ok();
  if (!st.ok()) return st;
  // A link is never a tracked folder; a mount point is never looked into
  // (it may never answer), and no removal takes it.
  if (info.kind == platform::EntryKind::kSymlink || info.mount_point) return Status::Ok();
  // Repositories inside, found as the scan's measure finds them.
  std::vector<std::string> inside;
  if (info.kind == platform::EntryKind::kDirectory) {
    Tally tally = Tally::Asking(/*collect=*/false);
    TallyFound(path, info.id, &tally, disk);
    inside = std::move(tally.repositories);
  }
  // The repository it lies in, as git finds it.
  Status held = Status::Ok();
  *tracked = TrackedByRule(inside, git, [&] {
    bool holds = false;
    held = HoldsTrackedFiles(path, &holds, git);
    return holds;
  });
  return held;
}

}  // namespace vornix
