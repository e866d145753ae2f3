// A clean as its history keeps it, and what can still be done with what it
// put in the Trash: tell whether each item is there as it was left, put it
// back where it was, or remove it for good. Any thread; blocks the caller.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "cleaner/delete.h"
#include "cleaner/remove.h"
#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

// One path of a clean.
struct CleanItem {
  std::string path;  // as the clean was given it
  std::string real;  // the real path it went through: where it goes back
  bool ok = false;
  ErrorKind kind = ErrorKind::kOther;  // why it failed
  // Where it went: the Trash folder (holding files/ and info/) and its name
  // in files/; both empty for a removal for good or a failure.
  std::string trash;
  std::string name;
  platform::Identity id;  // the object that went; empty when not known
  uint64_t bytes = 0;     // what it added to the clean's figures
  uint64_t disk_bytes = 0;
};

struct CleanRecord {
  std::string id;    // unique; a later clean's sorts after it
  int64_t time = 0;  // seconds since 1970 UTC
  bool permanent = false;
  std::vector<CleanItem> items;  // in the clean's order
};

// The items of a run of RunDelete (id and time left for the history to set).
CleanRecord RecordOf(const DeleteReport& report, bool permanent);

// Whether `item` is in the Trash as the clean left it: its name there holds
// the very object that went (its identity), and its info file is complete.
// Fails with kNotInTrash (never moved there, gone since, or its info file
// gone or incomplete) or kReplaced (another object under its name).
Status CheckInTrash(const CleanItem& item, platform::Disk& disk = platform::SystemDisk());

// Puts `item` back at its real path, by one rename that never replaces
// anything and follows no link on the way there, and removes its info
// file. Fails, with nothing moved, as CheckInTrash does, or with kExists
// (something is at the path again), kNotFound (the folder it was in is
// gone), kLink (a link is on the way there now), kOutsideTree (its old place
// is on another file system now: it is never copied). An item swapped in
// the Trash between the look and the rename goes back there: kReplaced.
Status RestoreItem(const CleanItem& item, platform::Disk& disk = platform::SystemDisk());

// Removes `item` from the Trash for good, as a permanent clean removes (the
// object must still be the one recorded; a mount point below it is never
// entered), then its info file; `freed` receives what went. Fails as
// CheckInTrash does, but for a gone or incomplete info file, which does not
// stop it; or with the removal's failure.
Status PurgeItem(const CleanItem& item, FreedSpace* freed,
                 platform::Disk& disk = platform::SystemDisk());

// The items of `clean` named by `paths` (by the path given to the clean or
// the real one, each item once, in the clean's order); with no `paths`,
// every item the clean removed. False, with `unknown` set to the first,
// when a path names none.
bool ChooseItems(const CleanRecord& clean, const std::vector<std::string>& paths,
                 std::vector<size_t>* chosen, std::string* unknown);

struct RestoreReport {
  std::vector<std::string> restored;  // paths as the clean was given them
  std::vector<DeleteFailure> failed;
};

struct PurgeReport {
  uint64_t purged = 0;
  FreedSpace freed;
  std::vector<DeleteFailure> failed;
};

// Restores the `chosen` items of `clean`, the latest first, so that a
// folder cleaned after one inside it is back before that one; reported in
// the clean's order. An item the clean did not put in the Trash fails with
// kNotInTrash. Once `stop` is requested the rest are left.
RestoreReport RunRestore(const CleanRecord& clean, const std::vector<size_t>& chosen,
                         std::stop_token stop = {}, platform::Disk& disk = platform::SystemDisk());

// Purges the `chosen` items of `clean`, in order; the same failures for
// one it did not put in the Trash. Once `stop` is requested the item in hand
// is finished and the rest are left.
PurgeReport RunPurge(const CleanRecord& clean, const std::vector<size_t>& chosen,
                     std::stop_token stop = {}, platform::Disk& disk = platform::SystemDisk());

}  // namespace vornix
