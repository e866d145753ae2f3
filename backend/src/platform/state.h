// What the program keeps between runs: where it lives, and its files, each
// shared by every process of the program under an advisory lock. Any
// thread; blocks the caller.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/status.h"

namespace vornix::platform {

// The program's state folder as the environment names it now:
// $XDG_STATE_HOME/vornix when XDG_STATE_HOME is an absolute path (a relative
// one is ignored), else $HOME/.local/state/vornix (the account's home when
// HOME is unset). Links are not resolved; the folder may not exist yet.
std::string StateFolderPath();

// One file `name` of a state folder, locked while this is held: by every
// holder's lock of "<name>.lock" beside it, a file that is never replaced,
// so that all holders lock the same one whatever rewrites the file. An
// exclusive holder has the file alone; shared holders exclude only an
// exclusive one. Released when destroyed. Owned by one thread at a time.
class LockedStateFile {
 public:
  LockedStateFile();
  ~LockedStateFile();
  LockedStateFile(LockedStateFile&&) noexcept;
  LockedStateFile& operator=(LockedStateFile&&) noexcept;

  // Waits for the lock of `name` in `folder`. Exclusive, the folder is made
  // where it is missing (0700, with its missing parents), each new folder
  // synced into its parent. Shared, nothing is made: a missing folder holds
  // no file, and Read() then gives nothing.
  static Status Open(const std::string& folder, const std::string& name, bool exclusive,
                     LockedStateFile* out);

  // The file's whole content; empty when there is no file yet.
  Status Read(std::string* text) const;
  // Adds `text` at the file's end (made, 0600, where it is missing), written
  // and synced to the disk before it returns; a file made here is synced
  // into its folder too. Exclusive holders only.
  Status Append(std::string_view text) const;
  // Replaces the file's content with `text` in one step: written to a
  // temporary file beside it, synced, renamed over it and the folder
  // synced, so that the file is whole, old or new, whatever happens.
  // Exclusive holders only.
  Status Replace(std::string_view text) const;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace vornix::platform
