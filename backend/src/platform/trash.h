// Moving a path to the user's Trash (freedesktop.org Trash, through GIO).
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

}  // namespace vornix::platform
