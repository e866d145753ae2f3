#include "platform/remove.h"

#include "platform/fs.h"
#include "platform/tree_walk.h"

namespace vornix::platform {
namespace {

// Directory handles kept open at once; deeper levels are closed and found
// again through ".." (checked by device and inode) when the walk climbs back.
constexpr size_t kMaxOpenDirs = 32;

// Removes the non-directory `name` of the walk's current directory, adding
// the bytes it frees. EISDIR when it became a directory meanwhile.
Status RemoveFile(const DirReader& dir, std::string_view name, const std::string& path,
                  uint64_t* freed) {
  EntryInfo info;
  const bool known = dir.StatChild(name, &info).ok() && info.kind == EntryKind::kOther;
  if (known && info.mount_point) return MountedAt(path);  // a file bind mounted here
  const Status st = dir.RemoveChild(name, /*directory=*/false);
  if (st.ok() && known && info.nlink == 1) *freed += info.size;
  return IsGone(st) ? Status::Ok() : st;
}

// Empties the walk's start directory.
Status RemoveContents(TreeWalk* walk, uint64_t* freed, RemovalProgress* progress) {
  WalkEntry e;
  for (;;) {
    if (progress != nullptr) progress->Freed(*freed);
    switch (walk->Next(&e)) {
      case TreeWalk::Item::kEnd:
        return walk->status();
      case TreeWalk::Item::kLeave: {
        const Status st = walk->current().RemoveChild(e.name, /*directory=*/true);
        if (!st.ok() && !IsGone(st)) return st;
        continue;
      }
      case TreeWalk::Item::kEntry:
        break;
    }
    if (e.kind != EntryKind::kDirectory) {
      const Status st = RemoveFile(walk->current(), e.name, walk->EntryPath(), freed);
      if (!IsADirectory(st)) {
        if (st.ok()) continue;
        return st;
      }
      // It became a directory meanwhile: empty it like any other.
    }
    const std::string name(e.name);
    const Status st = walk->Enter();
    if (st.ok() || IsGone(st)) continue;
    if (st.os_code() == kMountPointCode) return MountedAt(walk->EntryPath());
    // No longer a directory (swapped for a link or a file): remove it as such.
    if (IsNotDirectory(st)) {
      const Status fst = RemoveFile(walk->current(), name, walk->EntryPath(), freed);
      if (!fst.ok()) return fst;
      continue;
    }
    return st;
  }
}

}  // namespace

Status RemoveTree(const std::string& path, uint64_t* freed, RemovalProgress* progress) {
  *freed = 0;
  // Everything goes through the parent's handle and the last name: no second
  // lookup of the path text, and no limit on its length.
  std::string name;
  const DirReader parent = OpenParent(path, &name);
  if (!parent.valid()) return parent.error();
  EntryInfo info;
  if (const Status st = parent.StatChild(name, &info); !st.ok()) return st;
  if (info.mount_point) return MountedAt(path);
  if (info.kind == EntryKind::kSymlink) {
    if (!parent.ChildIsDirectory(name)) return NotDirectoryStatus();
    const Status st = parent.RemoveChild(name, /*directory=*/false);
    return IsGone(st) ? Status::Ok() : st;
  }
  if (info.kind != EntryKind::kDirectory) return NotDirectoryStatus();

  DirReader top = parent.OpenChild(name, /*restore_access=*/true);
  if (!top.valid()) {
    return top.error().os_code() == kMountPointCode ? MountedAt(path) : top.error();
  }
  TreeWalk walk(std::move(top), path,
                {.max_open = kMaxOpenDirs, .file_sizes = false, .restore_access = true});
  if (const Status st = RemoveContents(&walk, freed, progress); !st.ok()) return st;
  const Status st = parent.RemoveChild(name, /*directory=*/true);
  return IsGone(st) ? Status::Ok() : st;
}

}  // namespace vornix::platform
