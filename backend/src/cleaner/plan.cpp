#include "cleaner/plan.h"

#include <algorithm>
#include <optional>

#include "cleaner/freed.h"
#include "core/path_form.h"
#include "core/saturating.h"

namespace vornix {
namespace {

// The parent of an absolute path without "." or doubled '/' (as RealPath
// gives it); nullopt for "/".
std::optional<std::string_view> ParentOf(std::string_view real) {
  if (real.size() <= 1) return std::nullopt;
  const size_t slash = real.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return slash == 0 ? real.substr(0, 1) : real.substr(0, slash);
}

std::string_view LastName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Status CheckRemovalPath(const std::string& path) {
  const PathFault fault = FormFault(path);
  return fault == PathFault::kNone ? Status::Ok() : platform::FormStatus(fault);
}

Status CheckNotInTrash(const std::string& path, const std::string& real, const Trashes& trashes) {
  // The resolved path is looked up folder by folder; the given one needs it
  // only when it reads otherwise.
  const bool in_trash = trashes.Holds(real) || (path != real && trashes.Holds(path));
  return in_trash ? InTrashStatus() : Status::Ok();
}

RemovalPlanner::RemovalPlanner(PlanOptions options)
    : options_(options),
      disk_(options.disk ? *options.disk : platform::SystemDisk()),
      trashes_(disk_) {}

const RemovalPlanner::Going* RemovalPlanner::Holder(const std::string& real,
                                                    const platform::Identity& id) const {
  for (std::optional<std::string_view> at = real; at; at = ParentOf(*at)) {
    if (const auto it = going_.find(*at); it != going_.end()) return &it->second;
  }
  if (const auto it = going_ids_.find({id.dev, id.ino}); it != going_ids_.end()) {
    return &going_.find(it->second)->second;
  }
  return nullptr;
}

FreedSpace RemovalPlanner::TakeOver(const std::string& real) {
  FreedSpace inside;
  const std::string below = real == "/" ? real : real + "/";
  auto it = going_.lower_bound(below);
  while (it != going_.end() && it->first.starts_with(below)) {
    inside.bytes = SaturatingAdd(inside.bytes, it->second.whole.bytes);
    inside.disk = SaturatingAdd(inside.disk, it->second.whole.disk);
    going_ids_.erase({it->second.id.dev, it->second.id.ino});
    it = going_.erase(it);
  }
  return inside;
}

PlannedPath RemovalPlanner::Plan(const DeleteTarget& target) {
  PlannedPath p;
  p.target = target;
  const auto refuse = [&p](Status why) {
    p.decision = Decision::kRefused;
    p.refusal = std::move(why);
    return std::move(p);
  };
  if (Status st = CheckRemovalPath(target.path); !st.ok()) return refuse(st);
  std::string& real = p.target.real;
  if (real.empty()) {
    if (Status st = disk_.RealPath(target.path, &real, &p.followed); !st.ok()) {
      if (target.id || options_.simulate) {
        real.clear();
        return refuse(st);
      }
      // It names nothing a removal could reach either: the removal fails on
      // it in its own words.
      real = target.path;
    }
  }
  if (Status st = CheckNotInTrash(target.path, real, trashes_); !st.ok()) return refuse(st);
  // What the path names now, through no link: the folder asked for, or the
  // one the removal then holds to (a swap after this fails the removal).
  platform::EntryInfo seen;
  const Status seen_st = disk_.StatPath(real, &seen, /*follow_links=*/false);
  if (seen_st.ok()) {
    // Never looked into (it may not answer), whatever the scan found there.
    // A later plan of the path must find it again: unmounted, it leaves
    // another folder there.
    if (seen.mount_point) {
      if (!target.id) p.target.id = seen.id;
      return refuse(platform::MountedAt(target.path));
    }
    if (target.id && !(seen.id == *target.id)) return refuse(platform::ReplacedStatus());
    p.target.id = seen.id;
  } else if (target.id || options_.simulate) {
    return refuse(seen_st);
  } else {
    // Nothing to check: the removal fails on it in its own words.
    p.target.id.reset();
    if (options_.judge) Judge(real, /*directory=*/false, &p);
    return p;
  }
  // Simulated, a path an earlier one takes along is gone by its turn: that
  // is why it fails, whatever else would refuse it now. It is still judged
  // as the run's own plan judges it, finding it there: a warning stops the
  // whole run, whether the path would be gone by its turn or not.
  const Going* holder = options_.simulate ? Holder(real, seen.id) : nullptr;
  const auto refuse_now = [&](Status why) {
    if (holder == nullptr) return refuse(std::move(why));
    p.taken_with = holder->path;
    return refuse(Status::Error(ErrorKind::kNotFound, "taken with " + holder->path));
  };
  // A permanent removal takes a folder, or a link to one as the link.
  if (options_.permanent && seen.kind != platform::EntryKind::kDirectory) {
    platform::FileInfo followed;
    const bool to_folder = seen.kind == platform::EntryKind::kSymlink &&
                           disk_.StatFollow(real, &followed).ok() && followed.is_directory;
    if (!to_folder) return refuse_now(platform::NotDirectoryStatus());
  }
  // Else a removal empties the folder and then fails on it, or a move fails.
  if (Status st = disk_.CheckMayRemove(real); !st.ok()) return refuse_now(st);
  // Also mounts in folders no walk could read.
  if (Status st = disk_.CheckNoMountsBelow(real); !st.ok()) return refuse_now(st);
  if (!options_.permanent) {
    if (Status st = disk_.CheckTrashTakes(real); !st.ok()) return refuse_now(st);
  }
  const bool directory = seen.kind == platform::EntryKind::kDirectory;
  if (holder != nullptr) {
    if (options_.judge) Judge(real, directory, &p);
    return refuse_now({});
  }
  // A tree holding a mount point is never removed (a mount seen here is one
  // the table did not show yet).
  if (options_.measure) {
    if (Status st = MeasureForRemoval(real, &p.frees, &seen.id, disk_); !st.ok()) return refuse(st);
  }
  if (options_.simulate) {
    const FreedSpace whole = p.frees;
    const FreedSpace inside = TakeOver(real);
    p.frees.bytes -= std::min(p.frees.bytes, inside.bytes);
    p.frees.disk -= std::min(p.frees.disk, inside.disk);
    going_.emplace(real, Going{target.path, whole, seen.id});
    going_ids_.emplace(std::pair{seen.id.dev, seen.id.ino}, real);
  }
  if (options_.judge) Judge(real, directory, &p);
  return p;
}

void RemovalPlanner::Judge(const std::string& real, bool directory, PlannedPath* p) {
  Warnings& w = p->warnings;
  w.tracking_unknown = options_.judge->Tracked(real, &w.tracked);
  w.not_target = !options_.judge->IsTargetName(LastName(p->target.path));
  if (directory) w.installers = options_.judge->Installers(real);
  if (w.any()) p->decision = Decision::kWarned;
}

std::vector<PlannedPath> PlanRemoval(const std::vector<DeleteTarget>& targets,
                                     const PlanOptions& options) {
  RemovalPlanner planner(options);
  std::vector<PlannedPath> plan;
  plan.reserve(targets.size());
  for (const DeleteTarget& t : targets) plan.push_back(planner.Plan(t));
  return plan;
}

}  // namespace vornix
