// What a clean does with each path, decided before anything is touched: one
// set of checks for the run, the dry run and the CLI's refusals.
// One planner per run, owned by one thread; it blocks the caller.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cleaner/delete_target.h"
#include "cleaner/remove.h"
#include "core/status.h"
#include "platform/fs.h"
#include "walk/trashes.h"

namespace vornix {

// The judgments of a folder that are the scan's to make: a plan that warns
// asks them of the folders it would let go.
class FolderJudge {
 public:
  // Whether git tracks files inside the folder `real` (its real path);
  // fails when that cannot be told.
  virtual Status Tracked(const std::string& real, bool* tracked) = 0;
  // Whether `name` is a name of the folders the tools regenerate.
  virtual bool IsTargetName(std::string_view name) = 0;
  // The names of the first installer or release files inside `real`.
  virtual std::vector<std::string> Installers(const std::string& real) = 0;

 protected:
  ~FolderJudge() = default;
};

enum class Decision : uint8_t {
  kGo,       // it may go
  kWarned,   // it may go, but a warning plan found reasons to ask first
  kRefused,  // it cannot go; nothing of it is touched
};

// Why a folder that may go should be asked about first.
struct Warnings {
  bool tracked = false;                 // git tracks files inside it
  Status tracking_unknown;              // whether git does could not be told
  bool not_target = false;              // its name is no name the tools regenerate
  std::vector<std::string> installers;  // installer or release files inside

  bool any() const {
    return tracked || !tracking_unknown.ok() || not_target || !installers.empty();
  }
};

// The plan for one path.
struct PlannedPath {
  // The path as given, the real path it was resolved to (the removal goes
  // through that text, following no link), and the object found there,
  // which the removal must find again (none when nothing was found); a
  // refused path keeps what was found too, so that planning it again
  // refuses anything else standing there by then.
  DeleteTarget target;
  bool followed = false;  // a link on the way to it was followed
  Decision decision = Decision::kGo;
  Status refusal;  // why it is refused
  // With a judge: what was found (also of a path a simulated run finds
  // taken along, which the run's own plan finds still there).
  Warnings warnings;
  // With `measure`: what removing it would give back (by a simulated run,
  // less what earlier paths of the run take with them).
  FreedSpace frees;
  std::string taken_with;  // simulated: the earlier path that takes it along
};

struct PlanOptions {
  bool permanent = false;
  // Measure what each path would free (a tree holding a mount point met on
  // the way is refused).
  bool measure = false;
  // Follow the run as if every path that may go went: a path an earlier one
  // takes along (inside it, or the very object by another path) is refused
  // (kNotFound, "taken with <that path>"; judged all the same when it passes
  // the other checks), a path holding earlier ones frees only what they
  // left. Without it each path is judged by what the disk holds when it is
  // planned (the run plans each path just before it acts on it).
  bool simulate = false;
  FolderJudge* judge = nullptr;    // warn, when given
  platform::Disk* disk = nullptr;  // the disk the paths are on; null: the system's
};

// Plans the paths of one run, in order. Each path is checked for, in order:
// its form (core/path_form.h: kInvalidPath, kNotText); being resolved
// (platform::RealPath) unless it comes resolved; lying in a Trash
// (kInTrash); being there (not following a link at its end: without an `id`
// and not simulated, a path that is not goes on without an identity, for
// the removal to fail on in its own words); being a mount
// point itself (kMountPoint, never looked into); being the object `id`
// names (kReplaced); for a permanent removal, being a folder or a link to one
// (kNotADirectory); its folder letting entries out (kPermission,
// kReadOnly: platform::Disk::CheckMayRemove); having a mount point below it
// (kMountPoint); for the Trash, its file
// system having a Trash that takes it (kNoTrash); being measurable without
// meeting a mount. With `simulate`, a path an earlier one takes along is
// refused for that, in place of any other reason found after the identity.
// A path that passes goes, or with a judge is warned when the judge finds a
// reason.
class RemovalPlanner {
 public:
  explicit RemovalPlanner(PlanOptions options);

  PlannedPath Plan(const DeleteTarget& target);

 private:
  struct Going {
    std::string path;       // as given
    FreedSpace whole;       // all it held when measured
    platform::Identity id;  // the object itself
  };
  // The earlier path that takes `real` (the object `id`) along: one of its
  // folders, or the very object reached by another path (a bind mount).
  const Going* Holder(const std::string& real, const platform::Identity& id) const;
  void Judge(const std::string& real, bool directory, PlannedPath* p);
  FreedSpace TakeOver(const std::string& real);

  PlanOptions options_;
  platform::Disk& disk_;
  Trashes trashes_;
  // Simulated: the folders earlier paths take, none inside another, by real
  // path and by identity.
  std::map<std::string, Going, std::less<>> going_;
  std::map<std::pair<uint64_t, uint64_t>, std::string> going_ids_;
};

// The whole plan of a run.
std::vector<PlannedPath> PlanRemoval(const std::vector<DeleteTarget>& targets,
                                     const PlanOptions& options);

// Whether `path` may be given to a removal by its form alone: not empty,
// not "/", no NUL byte (kNotText), no ".." component anywhere (the system
// would resolve it after any link on the way) and not ending in a "."
// component; else kInvalidPath.
Status CheckRemovalPath(const std::string& path);

// Whether the path, as given and as resolved (`real`, platform::RealPath),
// lies outside every Trash; fails with InTrashStatus() when it is
// a Trash or lies in one.
Status CheckNotInTrash(const std::string& path, const std::string& real, const Trashes& trashes);

}  // namespace vornix
