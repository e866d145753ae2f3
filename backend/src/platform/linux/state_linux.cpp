/*
 * Keeps one named text file in a state folder, with readers and writers kept apart by an flock on
 * a sibling lock file. Open stores the folder and lock descriptors in Held, and Read, Append and
 * Replace reach the file relative to that folder descriptor, so Open has to succeed first. Append
 * and Replace rely on the caller having opened exclusively. Both sync what they wrote before they
 * return success.
 */
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/posix_fd.h"
#include "platform/state.h"
#include "platform/text.h"

namespace vornix::platform {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Has to run right after the failed call, before another one overwrites errno.
Status Errno() { return OsStatus(errno); }

// Syncs the folder at `path`, so that a name made in it lasts.
Status SyncFolder(const std::string& path) {
  const UniqueFd dir(open(path.c_str(), kDirFlags));
  if (!dir.valid() || fsync(dir.get()) != 0) return Errno();
  return Status::Ok();
}

// Makes `folder` and its missing parents, each new one synced into its parent.
Status MakeFolders(const std::string& folder) {
  // A prefix ends at each slash after the first character and at the end: "/a/b" gives "/a" at pos
  // 2 and "/a/b" at pos 4.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos < folder.size() && folder[pos] != '/') continue;
    const std::string prefix = folder.substr(0, pos);
    // A doubled or trailing slash repeats the folder just handled.
    if (prefix.back() == '/') continue;
    if (mkdir(prefix.c_str(), 0700) != 0) {
      // Whatever has this name is accepted; if it is no folder, the next mkdir or the open in Open
      // fails instead.
      if (errno == EEXIST) continue;
      return Errno();
    }
    const size_t slash = prefix.rfind('/');
    if (Status st = SyncFolder(slash == 0 ? "/" : prefix.substr(0, slash)); !st.ok()) return st;
  }
  return Status::Ok();
}

Status WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

}  // namespace

struct LockedStateFile::Held {
  UniqueFd folder;  // invalid: a shared holder of a folder that does not exist
  // Invalid too when a shared holder found no lock file and could not make one.
  UniqueFd lock;
  std::string name;
};

LockedStateFile::LockedStateFile() = default;
LockedStateFile::~LockedStateFile() = default;
LockedStateFile::LockedStateFile(LockedStateFile&&) noexcept = default;
LockedStateFile& LockedStateFile::operator=(LockedStateFile&&) noexcept = default;

std::string StateFolderPath() {
  if (const char* state = getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    return std::string(state) + "/vornix";
  }
  const char* home = getenv("HOME");
  const std::string base = home != nullptr && home[0] != 0 ? home : g_get_home_dir();
  return base + "/.local/state/vornix";
}

Status LockedStateFile::Open(const std::string& folder, const std::string& name, bool exclusive,
                             LockedStateFile* out) {
  auto held = std::make_unique<Held>();
  held->name = name;
  if (exclusive) {
    if (Status st = MakeFolders(folder); !st.ok()) return st;
  }
  held->folder = UniqueFd(open(folder.c_str(), kDirFlags));
  if (!held->folder.valid()) {
    if (!exclusive && errno == ENOENT) {
      out->held_ = std::move(held);
      return Status::Ok();
    }
    return Errno();
  }
  const std::string lock = name + ".lock";
  // The lock is on its own file because Replace renames a new file over the data: a lock on the
  // data file would stay with the old one.
  held->lock = UniqueFd(
      openat(held->folder.get(), lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // A reader may lock what it cannot write (a folder of another user's, a
  // read-only disk); none has written there while no lock file exists.
  if (!held->lock.valid() && !exclusive && (errno == EACCES || errno == EROFS)) {
    held->lock =
        UniqueFd(openat(held->folder.get(), lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!held->lock.valid() && errno == ENOENT) {
      out->held_ = std::move(held);
      return Status::Ok();
    }
  }
  if (!held->lock.valid()) return Errno();
  // Waits as long as another holder conflicts; a signal only restarts the wait.
  while (flock(held->lock.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) return Errno();
  }
  out->held_ = std::move(held);
  return Status::Ok();
}

Status LockedStateFile::Read(std::string* text) const {
  text->clear();
  if (!held_ || !held_->folder.valid()) return Status::Ok();
  const UniqueFd file(
      openat(held_->folder.get(), held_->name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.valid()) return errno == ENOENT ? Status::Ok() : Errno();
  char buf[65536];
  for (;;) {
    const ssize_t n = read(file.get(), buf, sizeof buf);
    if (n == 0) return Status::Ok();
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    text->append(buf, static_cast<size_t>(n));
  }
}

Status LockedStateFile::Append(std::string_view text) const {
  if (!held_ || !held_->folder.valid()) return OsStatus(EBADF);
  const int at = held_->folder.get();
  const char* name = held_->name.c_str();
  bool made = false;
  // Tried without O_CREAT first, so that made is true only when this call created the name and the
  // folder needs a sync.
  UniqueFd file(openat(at, name, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
  if (!file.valid() && errno == ENOENT) {
    file = UniqueFd(openat(at, name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    made = file.valid();
  }
  if (!file.valid()) return Errno();
  // With 100 bytes before and a write that fails after 30 more, the cut goes back to 100. The
  // exclusive lock keeps other writers' text out of the part cut off.
  struct stat before;
  if (fstat(file.get(), &before) != 0) return Errno();
  Status st = WriteAll(file.get(), text);
  if (st.ok() && fsync(file.get()) != 0) st = Errno();
  if (!st.ok()) {
    // No half line is left for the next reader: the file ends as it was.
    (void)!ftruncate(file.get(), before.st_size);
    return st;
  }
  if (made && fsync(at) != 0) return Errno();
  return Status::Ok();
}

Status LockedStateFile::Replace(std::string_view text) const {
  if (!held_ || !held_->folder.valid()) return OsStatus(EBADF);
  const int at = held_->folder.get();
  const std::string temp = held_->name + ".tmp";
  // One a run that died left behind is ours to drop: the lock is held.
  unlinkat(at, temp.c_str(), 0);
  UniqueFd file(openat(at, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!file.valid()) return Errno();
  Status st = WriteAll(file.get(), text);
  // Synced before the rename, so that after a crash the name does not lead to text that never
  // reached the disk.
  if (st.ok() && fsync(file.get()) != 0) st = Errno();
  file = UniqueFd();
  if (st.ok() && renameat(at, temp.c_str(), at, held_->name.c_str()) != 0) st = Errno();
  if (!st.ok()) {
    unlinkat(at, temp.c_str(), 0);
    return st;
  }
  // Makes the rename last. On failure here the new text is already in place, though the caller
  // gets an error.
  if (fsync(at) != 0) return Errno();
  return Status::Ok();
}

}  // namespace vornix::platform
