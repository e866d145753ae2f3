// Permanent removal of a directory tree. Any thread; blocks the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/status.h"
#include "platform/fs.h"

namespace vornix {

// What a removal gave back.
struct FreedSpace {
  // The logical length of the files whose last name went (a hard link to a
  // file kept elsewhere frees nothing).
  uint64_t bytes = 0;
  // The bytes allocated on the disk to every object whose last name went:
  // files, links and folders.
  uint64_t disk = 0;
};

// Told, while RemoveTree runs, what it has freed so far.
class RemovalProgress {
 public:
  // Called on the thread running RemoveTree before each step of the removal
  // (taking up an entry below the path, removing an emptied folder), with
  // the bytes freed so far (FreedSpace::bytes): never less than at the last
  // call, never more than `freed->bytes` at the end. It runs that often, so it must return quickly;
  // it must not throw, and must not touch the tree being removed.
  virtual void Freed(uint64_t so_far) noexcept = 0;

 protected:
  ~RemovalProgress() = default;
};

// Runs the independent parts of a removal at once.
class RemovalPool {
 public:
  // How many bodies the pool runs at once.
  virtual size_t Concurrency() const = 0;
  // Calls body(0) ... body(count - 1), as many at once as the pool runs,
  // and returns when all have returned. Bodies never throw.
  virtual void ForEach(size_t count, const std::function<void(size_t)>& body) = 0;

 protected:
  ~RemovalPool() = default;
};

// Removes `path` and everything below it without ever following a link.
// - `path` must name a directory: a symbolic link to a directory is removed
//   as the link; anything else (a file, a link to a file, a dangling link)
//   fails with kNotADirectory and stays. An empty path, "/", a last
//   component "." or "..", and ".." anywhere fail with kInvalidPath, a path
//   holding a NUL byte with kNotText.
// - No link is followed on the way to the path either: a link among its
//   folders fails the removal (kLink) with nothing touched, so give it the
//   path RealPath resolved. With `expect`, the object at the path must be
//   that one, checked on the handle the removal then works through; another
//   fails with platform::ReplacedStatus() and nothing touched.
// - Everything below is reached through directory handles, so a folder
//   swapped for a link during the removal never leads outside the tree. A
//   mount point (at the path or below it) is never entered or emptied: the
//   removal stops there and fails with kMountPoint, naming it.
// - The emptied folder is taken away by its name: when another object has
//   that name by then (the folder was moved away meanwhile), it fails with
//   kMoved and leaves that one.
// - Directories whose mode shuts their owner out are given the owner's rights
//   back first. Entries already gone count as removed. Busy entries are
//   retried (50 attempts in all). Any other error stops the removal; what was
//   removed stays removed.
// `freed` receives what the removal gave back (FreedSpace), counted as it
// goes, also when the removal fails part-way. `progress`, when given, is
// told the logical figure as the removal goes (see RemovalProgress).
//
// With a `pool`, the folders below the path are emptied in parallel: the
// first levels are listed (their files removed) until there are enough
// folders to share out, then each of those is removed by one body of the
// pool, the same way as without one. At most 4 x Concurrency() folders per
// level are held open for that, 8 levels deep, and each body keeps its own
// walk's bound. `progress` is then told by the bodies' threads, one call at
// a time, the sum freed so far. Once one body fails the others stop at their
// next step; of the failures met, the first in listing order is returned.
// Short of handles, the removal goes on alone from what is left. A file
// whose names are taken by several bodies frees its bytes once, when all the
// names it had have gone.
//
// Everything is done on `disk`, which must outlive the call.
Status RemoveTree(const std::string& path, FreedSpace* freed, RemovalProgress* progress = nullptr,
                  RemovalPool* pool = nullptr, const platform::Identity* expect = nullptr,
                  platform::Disk& disk = platform::SystemDisk());

}  // namespace vornix
