// Moving a path to the user's Trash (freedesktop.org Trash, through GIO).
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
// A move is reported done only with the trash info that restores it: after
// GIO moves the item, the entry with its device and inode is looked up in the
// trash directories of its file system (home, $topdir/.Trash/$uid,
// $topdir/.Trash-$uid) and its info file must hold "[Trash Info]" with Path=
// and DeletionDate=. When it is missing, empty or incomplete (GIO ignores a
// failed write of it, e.g. on a full disk), the item is put back in the
// directory it left, under its name and never replacing anything, the broken
// info file is removed, and the path fails with
//   TrashInfo { reason: "<what is wrong>[: <OS error>]", put_back: "<path>" }
// where the OS error is that of writing the info file again. When it cannot
// be put back it stays in the Trash with its info file, and the failure reads
//   TrashInfo { reason: "...", now_at: "<entry in files/>", put_back_error: "..." }
// An item that cannot be found in the Trash afterwards (the trash could not
// be opened, or it moved on meanwhile) cannot be checked, so it is not
// reported done: TrashInfo { reason: "...", item: "<path>" }. An item that
// cannot be looked at before the move is not moved (CouldNotAccess).
// On success `trashed_at`, when given, receives the item's path in the Trash.
// With
// `expect`, the item must be that object, else it fails with
// ReplacedStatus() and nothing moves; and the item found in the Trash
// afterwards must be it.
//
// A failure's code says what kind it is where that is known (see
// platform/errors.h): the OS error GIO met, or kTrashUnavailableCode when the
// file system of the path has no Trash that takes it.
Status MoveToTrash(const std::string& path, std::string* trashed_at = nullptr,
                   const Identity* expect = nullptr);

// Whether a move of `path` (never following a link at its end) would be
// taken by a Trash, without moving anything: fails with
// kTrashUnavailableCode when its file system has no Trash that takes it (or
// the user may not move it), or with the error of looking it up.
Status CheckTrashTakes(const std::string& path);

// The code of a Trash move refused because the path's file system has no
// usable Trash (negative: never an OS error number).
inline constexpr int kTrashUnavailableCode = -3;

// The code of a removal refused because the path lies in a Trash, and that
// failure: what the Trash holds is the user's to restore or empty.
inline constexpr int kInTrashCode = -5;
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
  // RealPath gives it), the home Trash's real path or a path below it.
  bool Holds(std::string_view path) const;

 private:
  std::string home_;       // the home Trash's real path; empty when there is none
  std::string home_name_;  // its last component
  Identity home_id_;
};

}  // namespace vornix::platform
