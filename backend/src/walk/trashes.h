// The Trash folders, as the scan and the removals must know them: what a
// Trash holds is the user's to restore or empty, never offered again and
// never touched. Any thread once made.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

// The failure (kInTrash) of a removal refused because the path lies in a
// Trash: what the Trash holds is the user's to restore or empty.
Status InTrashStatus();

// Whether `name` is the name of a file system's Trash: ".Trash" (shared, a
// folder per user inside) or ".Trash-<digits>" (one user's).
bool IsTrashName(std::string_view name);

// The Trash folders on one disk: every folder IsTrashName names, and the
// home Trash (Disk::HomeTrashPath), as the environment names it when this is
// made. The disk must outlive it.
class Trashes {
 public:
  // Looks the home Trash up.
  explicit Trashes(platform::Disk& disk = platform::SystemDisk());

  // Whether the folder `name` of `dir` is a Trash: by its name, or as the
  // home Trash itself (looked up only for the name the home Trash has, so
  // that a walk may ask of every folder).
  bool IsTrash(const platform::DirReader& dir, std::string_view name) const;
  // Whether `path` is a Trash or lies in one: a component IsTrashName names,
  // or, when `path` is absolute with the links on its way resolved (as
  // RealPath gives it), the home Trash or a path below it, known by its path
  // or, reached by another one (a bind mount), by its identity.
  bool Holds(std::string_view path) const;

 private:
  platform::Disk* disk_;
  std::string home_;       // the home Trash's real path; empty when there is none
  std::string home_name_;  // its last component
  platform::Identity home_id_;
};

}  // namespace vornix
