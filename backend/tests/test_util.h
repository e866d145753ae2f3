// Fixtures for tests against real temporary trees.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/progress.h"

namespace vornix::testing {

// A fresh directory under $TMPDIR, removed with everything in it (also
// read-only and unreadable parts) when the test ends.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  const std::string& root() const { return root_; }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }

  // Creates the directory `rel` and its parents.
  void Dir(const std::string& rel) const;
  // Creates a sparse file of `size` bytes (and its parent directories).
  void File(const std::string& rel, uint64_t size = 0) const;
  // Creates a file of `size` bytes of data, no hole (and its parents).
  void Data(const std::string& rel, uint64_t size) const;
  // Creates a symbolic link `rel` pointing at `target`.
  void Link(const std::string& target, const std::string& rel) const;

 private:
  std::string root_;
};

struct Event {
  std::string name;
  Progress progress;
};

// Records every event; safe for emission from many threads.
class RecordingSink final : public ProgressSink {
 public:
  void Emit(const char* event, const Progress& p) noexcept override {
    std::lock_guard lock(mu_);
    events_.push_back({event, p});
  }
  std::vector<Event> events() {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::vector<Event> events_;
};

// Runs the git command in `dir` with `args`, with no user or system
// configuration (HOME is `home`); true when it succeeds.
bool Git(const std::string& dir, const std::string& home, const std::string& args);

// Sets the modification time of `path` (not following a link) to `seconds`
// since 1970 UTC.
void SetModified(const std::string& path, int64_t seconds);

// Runs `body` in a forked child and returns its exit status (128 + signal
// when it was killed); `body` returns the status.
int RunInChild(const std::function<int()>& body);

// Runs `body` in a child with a private mount table in which a fresh file
// system of `type` is mounted at `dir`; kNoMounts where that is refused.
inline constexpr int kNoMounts = 77;
inline constexpr char kNoMountsReason[] = "mounting in a private mount namespace is refused here";
int WithFreshMount(const std::string& dir, const char* type, const char* options,
                   const std::function<int()>& body);

// The same with a fresh ext4 file system of `megabytes` on a loop device,
// whose folders take blocks of their own as on most disks.
int WithFreshExt4(const std::string& dir, int megabytes, const std::function<int()>& body);

// Runs `body` in a forked child and returns its exit status, or kTimedOut
// once `limit` has passed (the child is then killed): a guard for tests of
// things that must end.
inline constexpr int kTimedOut = 124;
int RunInChildWithin(std::chrono::seconds limit, const std::function<int()>& body);

// Runs `body` in a child with a private mount table in which a FUSE file
// system that never answers is mounted at each of `points` (a folder, or a
// file when the point is one): every access to it waits in the kernel until
// the connection is aborted. kNoMounts where that is refused (not root, no
// /dev/fuse); kTimedOut when the child had not ended within `limit`.
int WithDeadFuse(const std::vector<std::string>& points, const std::function<int()>& body,
                 std::chrono::seconds limit = std::chrono::seconds(30));

// Runs `body` in a forked child as the unprivileged user "nobody" (when the
// tests run as root) and returns its exit status; `body` returns the status.
int RunAsNobody(const std::function<int()>& body);
bool IsRoot();

// Runs `body` in a forked child whose fd limit allows only `extra_fds` fds
// beyond those open now; returns the child's exit status.
int RunWithFdBudget(int extra_fds, const std::function<int()>& body);

// The space `path` takes on the disk as `du -sB1 PATH` counts it, in bytes.
uint64_t DiskUsage(const std::string& path);
// The bytes free on the file system holding `path`, as statfs tells them.
uint64_t FreeBytes(const std::string& path);

// Paths of `dirs` below `root`, relative.
std::vector<std::string> Relative(const std::string& root, const std::vector<std::string>& paths);

}  // namespace vornix::testing
