/*
 * Turns the outcome of a clean into a record, then restores or purges the recorded items still in
 * the Trash. Checking, restoring and purging one item share a single lookup, which opens the Trash
 * folders without following a link and compares the object found with the recorded identity. The
 * two run functions apply restore or purge to chosen indexes and collect failures per item, so one
 * failure doesn't end the run. No state is kept between calls: each looks at the disk afresh.
 */
#include "cleaner/restore.h"

#include <algorithm>

#include "cleaner/parallel_removal.h"
#include "core/saturating.h"

namespace vornix {
namespace {

// More than any info file the desktop writes: one that long is not ours.
constexpr size_t kInfoMax = 64 * 1024;

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an
// empty string.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string InfoName(const CleanItem& item) { return item.name + ".trashinfo"; }

Status NotInTrash(const std::string& why) { return Status::Error(ErrorKind::kNotInTrash, why); }

// Whether an info file holds what restores an item: its header, the path
// and the date.
bool CompleteInfo(const std::string& text) {
  // Each key is searched with the newline before it, so it counts only at the start of a line; the
  // header's own newline serves for a Path on the second line. The final newline shows that the
  // last line wasn't cut short.
  return text.starts_with("[Trash Info]\n") && text.find("\nPath=") != std::string::npos &&
         text.find("\nDeletionDate=") != std::string::npos && text.ends_with("\n");
}

// Opens the Trash folders of `item` and checks the item in files/ (`found`
// is what is there); with `need_info`, its info file must be complete too.
Status FindInTrash(const CleanItem& item, platform::Disk& disk, bool need_info,
                   platform::DirReader* files, platform::DirReader* info,
                   platform::EntryInfo* found) {
  // What the record alone can rule out comes first, before the disk is touched.
  if (!item.ok) return NotInTrash("The clean did not remove it");
  if (item.trash.empty()) return NotInTrash("It was deleted for good, not moved to the Trash");
  // An all-zero identity means none was recorded, so there is nothing to compare the found object
  // with.
  if (item.id.dev == 0 && item.id.ino == 0) {
    return NotInTrash("What went to the Trash is not known, so it cannot be told apart");
  }
  *files = disk.OpenDir(item.trash + "/files", /*follow_link=*/false);
  if (!files->valid()) return NotInTrash("Its Trash is gone: " + item.trash);
  if (Status st = files->StatChild(item.name, found); !st.ok()) {
    if (st.Is(ErrorKind::kNotFound)) return NotInTrash("It is no longer in the Trash");
    return st;
  }
  // One the mount table names has no identity to compare: never ours.
  if (!(found->id == item.id) || (found->mount_point && found->id.ino == 0)) {
    return Status::Error(ErrorKind::kReplaced,
                         "Another item is in the Trash under its name now; nothing was touched");
  }
  *info = disk.OpenDir(item.trash + "/info", /*follow_link=*/false);
  std::string text;
  // Worked out even when the caller doesn't need it, because opening `info` here is what lets a
  // purge remove the info file later. Without `need_info`, `info` may come back invalid.
  const bool complete = info->valid() &&
                        info->ReadChildPrefix(InfoName(item), kInfoMax, &text).ok() &&
                        CompleteInfo(text);
  if (need_info && !complete) return NotInTrash("Its trash info file is gone or incomplete");
  return Status::Ok();
}

}  // namespace

CleanRecord RecordOf(const DeleteReport& report, bool permanent) {
  CleanRecord record;
  record.permanent = permanent;
  for (const DeletedPath& p : report.paths) {
    CleanItem item;
    item.path = p.path;
    item.real = p.real;
    item.ok = p.ok;
    item.kind = p.kind;
    if (p.ok) {
      item.id = p.id;
      item.bytes = p.freed.bytes;
      item.disk_bytes = p.freed.disk;
      if (!permanent && !p.trashed_at.empty()) {
        // For "/t/files/a.2.txt", `files` is "/t/files", the trash is "/t" and the name is
        // "a.2.txt"; the 1 skips the slash between folder and name.
        const std::string files = Parent(p.trashed_at);
        item.trash = Parent(files);
        item.name = p.trashed_at.substr(files.size() + 1);
      }
    }
    record.items.push_back(std::move(item));
  }
  return record;
}

// The handles are dropped on return, so the answer holds only for that moment; a restore or purge
// repeats the lookup.
Status CheckInTrash(const CleanItem& item, platform::Disk& disk) {
  platform::DirReader files, info;
  platform::EntryInfo found;
  return FindInTrash(item, disk, /*need_info=*/true, &files, &info, &found);
}

Status RestoreItem(const CleanItem& item, platform::Disk& disk) {
  platform::DirReader files, info;
  platform::EntryInfo found;
  if (Status st = FindInTrash(item, disk, /*need_info=*/true, &files, &info, &found); !st.ok()) {
    return st;
  }
  // Its old folder, reached through no link: a folder swapped for one since
  // fails here rather than lead the item elsewhere.
  std::string name;
  const platform::DirReader parent =
      disk.OpenParent(item.real, &name, /*follow_links=*/false, /*listing=*/false);
  if (!parent.valid()) {
    const Status& why = parent.error();
    // Only a missing folder gets its own wording; other errors, such as a link on the way, are
    // passed on unchanged.
    if (why.Is(ErrorKind::kNotFound)) {
      return Status::Error(ErrorKind::kNotFound,
                           "The folder it was in is gone: " + Parent(item.real), why.os_detail());
    }
    return why;
  }
  const Status exists = Status::Error(
      ErrorKind::kExists, "Something is at its path again; nothing was moved or replaced");
  platform::EntryInfo there;
  // An early look that spares a rename bound to fail. It doesn't settle the matter: something may
  // appear right after it, which the rename reports through `taken`.
  if (parent.StatChild(name, &there).ok()) return exists;
  bool taken = false;
  if (Status st = files.MoveChild(item.name, parent, name, &taken); !st.ok()) {
    if (taken) return exists;
    if (st.Is(ErrorKind::kOutsideTree)) {
      return Status::Error(ErrorKind::kOutsideTree,
                           "Its old place is on another file system now, and it is never copied "
                           "there; nothing was moved",
                           st.os_detail());
    }
    return st;
  }
  // Swapped in the Trash between the look and the rename: that one goes back.
  platform::EntryInfo moved;
  if (!parent.StatChild(name, &moved).ok() || !(moved.id == item.id)) {
    (void)parent.MoveChild(name, files, item.name, &taken);
    return Status::Error(ErrorKind::kReplaced,
                         "Another item is in the Trash under its name now; nothing was touched");
  }
  (void)info.RemoveChild(InfoName(item), /*directory=*/false);
  return Status::Ok();
}

Status PurgeItem(const CleanItem& item, FreedSpace* freed, platform::Disk& disk) {
  *freed = FreedSpace{};
  platform::DirReader files, info;
  platform::EntryInfo found;
  if (Status st = FindInTrash(item, disk, /*need_info=*/false, &files, &info, &found); !st.ok()) {
    return st;
  }
  if (found.kind == platform::EntryKind::kDirectory) {
    // Through the path, checked on the handle the removal works through.
    const std::string path = item.trash + "/files/" + item.name;
    if (Status st = RemoveTreeInParallel(path, &item.id, freed, nullptr, disk); !st.ok()) {
      *freed = FreedSpace{};
      return st;
    }
  } else {
    // A file or a link, looked at just now in the user's own Trash: removed
    // by its name there.
    if (Status st = files.RemoveChild(item.name, /*directory=*/false); !st.ok()) return st;
    // The link count was read before the removal: at 1 this was the last name, while at 2 another
    // name still holds the data and nothing is counted as freed.
    if (found.nlink <= 1) {
      freed->bytes = found.kind == platform::EntryKind::kOther ? found.size : 0;
      freed->disk = found.allocated;
    }
  }
  // Removed last, so that an item whose removal failed keeps its info file. A failure here is
  // ignored because the item itself is already gone.
  if (info.valid()) (void)info.RemoveChild(InfoName(item), /*directory=*/false);
  return Status::Ok();
}

bool ChooseItems(const CleanRecord& clean, const std::vector<std::string>& paths,
                 std::vector<size_t>* chosen, std::string* unknown) {
  chosen->clear();
  // Only this default skips failed items; one named explicitly is chosen even if its clean failed,
  // and is then refused by the Trash lookup.
  if (paths.empty()) {
    for (size_t i = 0; i < clean.items.size(); ++i) {
      if (clean.items[i].ok) chosen->push_back(i);
    }
    return true;
  }
  // Marking by index removes duplicates and restores the clean's order: paths naming items 2, 0
  // and 2 again give 0, 2.
  std::vector<bool> taken(clean.items.size(), false);
  for (const std::string& path : paths) {
    bool named = false;
    for (size_t i = 0; i < clean.items.size(); ++i) {
      const CleanItem& item = clean.items[i];
      // The search goes on after a match, since one path can name several items.
      if (item.path != path && item.real != path) continue;
      named = true;
      taken[i] = true;
    }
    if (!named) {
      *unknown = path;
      chosen->clear();
      return false;
    }
  }
  for (size_t i = 0; i < taken.size(); ++i) {
    if (taken[i]) chosen->push_back(i);
  }
  return true;
}

// Every index in `chosen` must be below the number of items; none is checked here.
RestoreReport RunRestore(const CleanRecord& clean, const std::vector<size_t>& chosen,
                         std::stop_token stop, platform::Disk& disk) {
  std::vector<size_t> order = chosen;
  std::sort(order.begin(), order.end());
  std::vector<Status> outcome(order.size());
  std::vector<bool> done(order.size(), false);
  // The test compares before decrementing, so the unsigned index runs from size - 1 to 0 and an
  // empty list is skipped.
  for (size_t k = order.size(); k-- > 0;) {
    if (stop.stop_requested()) break;
    outcome[k] = RestoreItem(clean.items[order[k]], disk);
    done[k] = true;
  }
  RestoreReport report;
  for (size_t k = 0; k < order.size(); ++k) {
    // Items left because of a stop appear in neither list, rather than being reported with an
    // outcome they never had.
    if (!done[k]) continue;
    const CleanItem& item = clean.items[order[k]];
    const Status& st = outcome[k];
    if (st.ok()) {
      report.restored.push_back(item.path);
    } else {
      report.failed.push_back({item.path, st.message(), st.kind(), st.os_detail()});
    }
  }
  return report;
}

PurgeReport RunPurge(const CleanRecord& clean, const std::vector<size_t>& chosen,
                     std::stop_token stop, platform::Disk& disk) {
  PurgeReport report;
  // Follows `chosen` as given, without sorting: unlike in a restore, no item needs another to be
  // handled first.
  for (const size_t i : chosen) {
    if (stop.stop_requested()) break;
    const CleanItem& item = clean.items[i];
    FreedSpace freed;
    if (const Status st = PurgeItem(item, &freed, disk); !st.ok()) {
      report.failed.push_back({item.path, st.message(), st.kind(), st.os_detail()});
      continue;
    }
    ++report.purged;
    // Totals stay at the largest value instead of wrapping round to a small one.
    report.freed.bytes = SaturatingAdd(report.freed.bytes, freed.bytes);
    report.freed.disk = SaturatingAdd(report.freed.disk, freed.disk);
  }
  return report;
}

}  // namespace vornix
