// The first phase of a scan: find every folder whose name is a target, and
// the project each one belongs to.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress.h"
#include "platform/fs.h"

namespace vornix {

// Called on the walking thread for each target folder, in walk order, with
// the identity it had when found (dev and ino 0 when it could not be read).
using FoundFn = std::function<void(const std::string& path, const platform::Identity& id)>;

// What the walk tells of one found folder besides its project's label.
struct FoundFacts {
  // The newest modification time under its project folder (the marker
  // folder, else its parent) outside every found folder: of files and links,
  // or of folders where the project holds no file. 0 when unknown.
  int64_t project_modified = 0;
  // A build file of the tool that writes it lies beside it.
  bool build_file_beside = false;
  // Its repository's work tree in Discovery::work_trees: the nearest folder
  // above it, up to the root, holding a `.git` entry; -1 when none is.
  int work_tree = -1;
};

struct Discovery {
  std::vector<std::string> found;       // full paths, in walk order
  std::vector<std::string> projects;    // the project label of each found folder
  std::vector<FoundFacts> facts;        // of each found folder
  std::vector<std::string> work_trees;  // native paths
  // Of each work tree, the nearest one above it up to the root, -1 when none
  // is: where to look when its `.git` names no repository.
  std::vector<int> work_tree_parents;
  // Folders whose contents could not be read for want of file handles, or
  // which were moved away while being walked (UTF-8 text, with the reason).
  std::vector<std::pair<std::string, std::string>> unread;
  uint64_t visited = 0;  // non-target folders entered
};

// The label of `dir`, which lies under `root`: its path below the root, or
// for the root itself the root's last component (its whole text for "/").
std::string ProjectLabel(std::string_view root, std::string_view dir);

// Walks below `root` depth-first, reporting target folders without entering
// them, and emits a "discover" event every 48 folders entered. Symbolic links,
// mount points and Trash folders (Trashes) are neither matched nor
// entered; a root that is a Trash or lies in one finds nothing. Project labels come from
// the listings the walk reads: the nearest folder from a found folder's
// parent up to the root holding a project marker (links followed), else the
// first component below the root. Runs on the calling thread; never fails.
// `on_found` may be empty. When `stop` is requested the walk ends at its next
// folder, with what it found so far.
// Once the walk finds listings coming from the disk rather than the cache,
// `on_disk_bound` (when given) is called, once, on the walking thread.
// Walks `disk`.
Discovery Discover(const std::string& root, const std::vector<std::string>& targets,
                   ProgressSink* sink, const FoundFn& on_found = {}, std::stop_token stop = {},
                   const std::function<void()>& on_disk_bound = {},
                   platform::Disk& disk = platform::SystemDisk());

}  // namespace vornix
