#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/remove.h"

namespace vornix::platform {
namespace {

constexpr int kAttempts = 50;
// Directory fds kept open at once; deeper levels are closed and found again
// through ".." (checked by device and inode) when the walk climbs back.
constexpr size_t kMaxOpenDirs = 32;

// Runs `op` until it succeeds or fails with an error that is not retried.
// Returns 0 or the last errno.
template <class Op>
int WithRetries(Op op, bool retry_not_empty) {
  for (int attempt = 1;; ++attempt) {
    if (op() == 0) return 0;
    const int err = errno;
    const bool retry = err == EBUSY || (retry_not_empty && err == ENOTEMPTY);
    if (!retry || attempt == kAttempts) return err;
    sched_yield();
  }
}

int UnlinkEntry(int dirfd, const char* name, bool directory) {
  const int err =
      WithRetries([&] { return unlinkat(dirfd, name, directory ? AT_REMOVEDIR : 0); }, directory);
  return err == ENOENT ? 0 : err;  // already gone counts as removed
}

// Gives the owner full rights on an open directory: removing its entries
// needs write and search permission, listing them read permission.
int MakeWritable(int fd, struct stat* st) {
  if (fstat(fd, st) != 0) return errno;
  if ((st->st_mode & S_IRWXU) == S_IRWXU) return 0;
  return fchmod(fd, (st->st_mode & 07777) | S_IRWXU) == 0 ? 0 : errno;
}

// Opens a directory to empty it. One whose mode shuts its owner out (no read
// or search bit) is first given its owner's rights back, through an O_PATH fd
// so that the change can only ever reach that very directory.
DirReader OpenForRemoval(int parent, const char* name) {
  DirReader dir = DirReader::OpenAt(parent, name);
  if (dir.valid() || errno != EACCES) return dir;
  const UniqueFd self(openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!self.valid() || fstat(self.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    errno = EACCES;
    return DirReader();
  }
  const std::string via_fd = "/proc/self/fd/" + std::to_string(self.get());
  if (chmod(via_fd.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
    errno = EACCES;
    return DirReader();
  }
  return DirReader::OpenAt(parent, name);
}

struct Frame {
  DirReader reader;  // invalid while closed to save fds
  dev_t dev;
  ino_t ino;
  std::string name;  // name in the parent
};

// Empties the directory `top`, which is open.
int RemoveContents(DirReader top) {
  std::vector<Frame> stack;
  struct stat st;
  if (const int err = MakeWritable(top.fd(), &st)) return err;
  stack.push_back(Frame{std::move(top), st.st_dev, st.st_ino, {}});
  size_t open = 1;

  while (!stack.empty()) {
    Frame& f = stack.back();
    DirEntry e;
    if (f.reader.Next(&e)) {
      const std::string name(e.name);
      if (e.kind != EntryKind::kDirectory) {
        const int err = UnlinkEntry(f.reader.fd(), name.c_str(), false);
        if (err == 0) continue;
        if (err != EISDIR) return err;
        // It became a directory meanwhile: empty it like any other.
      }
      DirReader child = OpenForRemoval(f.reader.fd(), name.c_str());
      if (!child.valid()) {
        const int err = errno;
        if (err == ENOENT) continue;
        // No longer a directory (swapped for a link or a file): remove it as such.
        if (err == ENOTDIR || err == ELOOP) {
          if (const int uerr = UnlinkEntry(f.reader.fd(), name.c_str(), false)) return uerr;
          continue;
        }
        return err;
      }
      if (const int err = MakeWritable(child.fd(), &st)) return err;
      if (open == kMaxOpenDirs) {
        for (Frame& old : stack) {
          if (old.reader.valid()) {
            old.reader = DirReader();
            --open;
            break;
          }
        }
      }
      stack.push_back(Frame{std::move(child), st.st_dev, st.st_ino, name});
      ++open;
      continue;
    }
    if (errno != 0) return errno;
    if (stack.size() == 1) return 0;
    // f is empty: remove it through its parent, reopening the parent if needed.
    Frame& parent = stack[stack.size() - 2];
    if (!parent.reader.valid()) {
      DirReader up = f.reader.OpenChild("..");
      if (!up.valid()) return errno;
      struct stat pst;
      if (fstat(up.fd(), &pst) != 0) return errno;
      // The folder was moved out of its parent: stop rather than leave the tree.
      if (pst.st_dev != parent.dev || pst.st_ino != parent.ino) return ESTALE;
      parent.reader = std::move(up);
      ++open;
    }
    const std::string name = std::move(f.name);
    stack.pop_back();
    --open;
    if (const int err = UnlinkEntry(stack.back().reader.fd(), name.c_str(), true)) return err;
  }
  return 0;
}

}  // namespace

Status RemoveTree(const std::string& path) {
  // Everything goes through the parent's fd and the last name: no second
  // lookup of the path text, and no limit on its length.
  std::string name;
  const UniqueFd parent = OpenParent(path, &name);
  if (!parent.valid()) return Status::Os(errno);
  UniqueFd self(openat(parent.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!self.valid()) return Status::Os(errno);
  struct stat st;
  if (fstat(self.get(), &st) != 0) return Status::Os(errno);
  if (S_ISLNK(st.st_mode)) {
    const int err = UnlinkEntry(parent.get(), name.c_str(), false);
    return err ? Status::Os(err) : Status::Ok();
  }
  if (!S_ISDIR(st.st_mode)) return Status::Os(ENOTDIR);

  DirReader top = OpenForRemoval(self.get(), ".");
  if (!top.valid()) return Status::Os(errno);
  if (const int err = RemoveContents(std::move(top))) return Status::Os(err);
  const int err = UnlinkEntry(parent.get(), name.c_str(), true);
  return err ? Status::Os(err) : Status::Ok();
}

}  // namespace vornix::platform
