// Moving a path to the user's Trash (freedesktop.org Trash; GIO says which file
// systems have one).
// Any thread; blocks the caller.
#pragma once

#include <string>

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
// A failure's code says what kind it is where that is known (see
// platform/errors.h): the OS error met, or kTrashUnavailableCode when the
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

}  // namespace vornix::platform
