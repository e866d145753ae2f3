// Moving a path to the user's Trash (freedesktop.org Trash; GIO says which file
// systems have one).
// Any thread; blocks the caller.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix::platform {

// Moves `path` to the Trash: the path is made absolute and its last
// component kept, so a link at the end goes to the Trash as the link; no
// link on the way to it is followed: a path with one fails (give it the path
// RealPath resolved). Never falls back to deleting. Failures read
// "Trash operation failed: <kind> <details>".
//
// The trash is the one the desktop uses for the item's file system (the
// home trash for the home folder's, else the volume's $topdir/.Trash/$uid or
// $topdir/.Trash-$uid, made where missing), the name the first free one of
// "name", "name.2", ... (the number before the first dot). The info file is
// written and synced first, so a move is never left without what restores
// it; when it cannot be written nothing moves:
//   TrashInfo { reason: "trash info file cannot be written: <OS error>", item: "<path>" }
// The move itself is a rename relative to the parent folder held open since
// the item was looked at, so a folder swapped in on the way meanwhile is
// never what moves. An item that is not the one looked at once moved (swapped
// in its place), or that holds a file system mounted meanwhile, is put back
// at once: ReplacedStatus(), or MountedAt(path). An item that cannot be
// looked at before the move is not moved (CouldNotAccess).
// On success `trashed_at`, when given, receives the item's path in the Trash.
// With `expect`, the item must be that object, else it fails with
// ReplacedStatus() and nothing moves.
//
// A failure's kind says what it is where that is known: the OS error met,
// or kNoTrash when the file system of the path has no Trash that takes it.
Status MoveToTrash(const std::string& path, std::string* trashed_at = nullptr,
                   const Identity* expect = nullptr);

// Whether a move of `path` (never following a link at its end) would be
// taken by a Trash, without moving anything: fails with
// kNoTrash when its file system has no Trash that takes it (or
// the user may not move it), or with the error of looking it up.
Status CheckTrashTakes(const std::string& path);

// The failure (kInTrash) of a removal refused because the path lies in a
// Trash: what the Trash holds is the user's to restore or empty.
Status InTrashStatus();

// Whether `name` is the name of a file system's Trash: ".Trash" (shared, a
// folder per user inside) or ".Trash-<digits>" (one user's).
bool IsTrashName(std::string_view name);

// The Trash folders, so that a scan never offers and a removal never touches
// what they hold: every folder IsTrashName names, and the home Trash
// ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash), as the
// environment names it when this is made. Any thread once made.
class Trashes {
 public:
  Trashes();  // looks the home Trash up

  // Whether the folder `name` of `dir` is a Trash: by its name, or as the
  // home Trash itself (looked up only for the name the home Trash has, so
  // that a walk may ask of every folder).
  bool IsTrash(const DirReader& dir, std::string_view name) const;
  // Whether `path` is a Trash or lies in one: a component IsTrashName names,
  // or, when `path` is absolute with the links on its way resolved (as
  // RealPath gives it), the home Trash or a path below it, known by its path
  // or, reached by another one (a bind mount), by its identity.
  bool Holds(std::string_view path) const;

 private:
  std::string home_;       // the home Trash's real path; empty when there is none
  std::string home_name_;  // its last component
  Identity home_id_;
};

}  // namespace vornix::platform
