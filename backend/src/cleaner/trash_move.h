// Moving a path to the user's Trash (freedesktop.org Trash), over the disk's
// own primitives. Any thread; blocks the caller.
#pragma once

#include <string>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

// Moves `path` to the Trash: the path is made absolute and its last
// component kept, so a link at the end goes to the Trash as the link; no
// link on the way to it is followed: a path with one fails (give it the path
// RealPath resolved), nor one with a ".." component or a last "." (both
// fail as CanonicalizePath). Never falls back to deleting. Failures read
// "Trash operation failed: <kind> <details>".
//
// The trash is the one the desktop uses for the item's file system
// (Disk::FindTrash), the name the first free one of "name", "name.2", ...
// (the number before the first dot). The info file is written and synced
// first, so a move is never left without what restores it; when it cannot be
// written nothing moves:
//   TrashInfo { reason: "trash info file cannot be written: <OS error>", item: "<path>" }
// The move itself is a rename relative to the parent folder held open since
// the item was looked at, so a folder swapped in on the way meanwhile is
// never what moves. An item that is not the one looked at once moved (swapped
// in its place), or that holds a file system mounted meanwhile, is put back
// at once: platform::ReplacedStatus(), or platform::MountedAt(path). An item
// that cannot be looked at before the move is not moved (CouldNotAccess).
// On success `trashed_at`, when given, receives the item's path in the Trash.
// With `expect`, the item must be that object, else it fails with
// platform::ReplacedStatus() and nothing moves.
//
// A failure's kind says what it is where that is known: the OS error met,
// or kNoTrash when the file system of the path has no Trash that takes it.
// Everything is done on `disk`, which must outlive the call.
Status MoveToTrash(const std::string& path, std::string* trashed_at = nullptr,
                   const platform::Identity* expect = nullptr,
                   platform::Disk& disk = platform::SystemDisk());

// The text of the info file that restores the item that was at `item` (an
// absolute path), deleted at `date` ("YYYY-MM-DDTHH:MM:SS", local time): its
// path relative to `relative_to` when it lies below that (a volume's Trash),
// else absolute, with every byte but letters, digits, "-._~" and "/" escaped
// as %XX.
std::string TrashInfoText(const std::string& item, const std::string& relative_to,
                          const std::string& date);

}  // namespace vornix
