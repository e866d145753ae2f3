/*
 * Builds real trees on disk for tests and runs test bodies in forked children, where limits, user
 * ids and mounts can be changed without touching the test process. A child hands back only its
 * exit status, so the bodies share that number range with the helpers' own codes, such as
 * kNoMounts and kTimedOut. The mount helpers enter a private mount namespace inside the child, and
 * their mounts vanish with it.
 */
#include "test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace vornix::testing {
namespace fs = std::filesystem;

TempTree::TempTree() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vornix-test-XXXXXX";
  // mkdtemp fills in the X's inside `tmpl` itself, so `root_` is copied from it afterwards. A
  // constructor cannot use ASSERT_*, which returns a value-less failure from a void function.
  if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
  root_ = tmpl;
  // Let a child running as another user reach the tree.
  chmod(root_.c_str(), 0755);
}

TempTree::~TempTree() {
  // Restore permissions that tests took away, then remove everything.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           root_, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links and so does chmod: without the link check, a folder outside the
    // tree would change its mode. The chmod comes before the increment that descends into the
    // folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  chmod(root_.c_str(), 0755);
  // Unreadable directories are skipped by the iterator: open them up level by level.
  for (int pass = 0; pass < 8; ++pass) {
    fs::remove_all(root_, ec);
    // A root that is already gone is no error for remove_all, so this also ends the loop then.
    if (!ec) return;
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
  }
}

void TempTree::Dir(const std::string& rel) const { fs::create_directories(Path(rel)); }

void TempTree::File(const std::string& rel, uint64_t size) const {
  const fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << p;
  // Extending an empty file by ftruncate leaves a hole: the length is `size`, but no data is
  // written. O_TRUNC above drops earlier content first.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
}

void TempTree::Data(const std::string& rel, uint64_t size) const {
  const fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  const std::string data(size, 'v');
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr) << p;
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  std::fclose(f);
}

// `target` is stored as given, so a relative one resolves from the link's own folder, and it need
// not exist. `rel` must not exist yet, or symlink fails.
void TempTree::Link(const std::string& target, const std::string& rel) const {
  const fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  ASSERT_EQ(symlink(target.c_str(), p.c_str()), 0) << p;
}

// `args` reaches the shell unquoted, so callers quote within it; `dir` and `home` stand in single
// quotes and must not contain one. The GIT_* variables are dropped because they would steer git to
// another repository than `dir`.
bool Git(const std::string& dir, const std::string& home, const std::string& args) {
  const std::string cmd =
      "cd '" + dir +
      "' && env -u GIT_DIR -u GIT_WORK_TREE -u GIT_INDEX_FILE -u GIT_CONFIG_GLOBAL"
      " GIT_CONFIG_NOSYSTEM=1 HOME='" +
      home +
      "' git -c user.name=Test -c user.email=test@example.com -c init.defaultBranch=main"
      " -c protocol.file.allow=always " +
      args + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

void SetModified(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool IsRoot() { return geteuid() == 0; }

static int RunForked(const std::function<void()>& setup, const std::function<int()>& body) {
  // Output still buffered would otherwise be copied into the child and could be printed twice.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setup();
    // _exit skips destructors and exit handlers, so the child does not delete a TempTree the
    // parent still uses. Only the low 8 bits of the status survive: 256 arrives as 0.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WithFreshMount(const std::string& dir, const char* type, const char* options,
                   const std::function<int()>& body) {
  return RunInChild([&] {
    // The order matters: first an own namespace, then private propagation, so that the mount that
    // follows does not spread back to the system's table.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("vornix-test", dir.c_str(), type, 0, options) != 0) {
      return kNoMounts;
    }
    return body();
  });
}

int WithFreshExt4(const std::string& dir, int megabytes, const std::function<int()>& body) {
  const char* tmp = std::getenv("TMPDIR");
  std::string image = std::string(tmp && *tmp ? tmp : "/tmp") + "/vornix-ext4-XXXXXX";
  const int fd = mkstemp(image.data());
  if (fd < 0) return kNoMounts;
  close(fd);
  const int rc = RunInChild([&] {
    const std::string make = "truncate -s " + std::to_string(megabytes) + "M '" + image +
                             "' && mkfs.ext4 -q -F -b 4096 '" + image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        std::system(("mount -o loop '" + image + "' '" + dir + "' 2>/dev/null").c_str()) != 0) {
      return kNoMounts;
    }
    return body();
  });
  // Runs after the child has ended, whether or not the mount worked, so the image is never left
  // behind.
  unlink(image.c_str());
  return rc;
}

int RunInChild(const std::function<int()>& body) {
  return RunForked([] {}, body);
}

int RunInChildWithin(std::chrono::seconds limit, const std::function<int()>& body) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // waitpid gives 0 while the child runs. It is asked before the clock, so a child that has ended
  // by this poll keeps its status even past the deadline.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise stay a zombie.
      waitpid(pid, &status, 0);
      return kTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WithDeadFuse(const std::vector<std::string>& points, const std::function<int()>& body,
                 std::chrono::seconds limit) {
  if (!IsRoot() || access("/dev/fuse", R_OK | W_OK) != 0) return kNoMounts;
  return RunInChildWithin(limit, [&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return kNoMounts;
    }
    std::vector<int> devices;
    for (const std::string& point : points) {
      // The device is never read: the kernel's first request, and every
      // one after it, waits for an answer that never comes.
      const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
      struct stat st;
      // The type must be read before mounting, since a stat afterwards would wait on the dead file
      // system. For the same reason no point may lie below an earlier one.
      if (fd < 0 || stat(point.c_str(), &st) != 0) return kNoMounts;
      const std::string options = "fd=" + std::to_string(fd) +
                                  (S_ISDIR(st.st_mode) ? ",rootmode=40000" : ",rootmode=100000") +
                                  ",user_id=0,group_id=0";
      if (mount("vornix-dead", point.c_str(), "fuse", 0, options.c_str()) != 0) return kNoMounts;
      devices.push_back(fd);
    }
    const int status = body();
    // Closing the devices aborts the connections: whatever still waits on
    // them fails, and the mounts can go.
    for (int fd : devices) close(fd);
    for (const std::string& point : points) umount2(point.c_str(), MNT_DETACH);
    return status;
  });
}

int RunAsNobody(const std::function<int()>& body) {
  return RunForked(
      [] {
        // The group goes first: once the user id is given up, setgid would be refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
      },
      body);
}

int RunWithFdBudget(int extra_fds, const std::function<int()>& body) {
  return RunForked(
      [extra_fds] {
        // Fds the test runner left open (a pipe at 251, say) would widen the
        // budget by the free numbers below them; only stdio stays.
        if (close_range(3, ~0U, 0) != 0) _exit(97);
        // The limit bounds fd numbers, not a count: with `extra_fds` 2 it is 5, leaving 3 and 4
        // beside stdio. `body` cannot use fds opened before the fork, as they are closed by now.
        const rlimit lim{static_cast<rlim_t>(3 + extra_fds), static_cast<rlim_t>(3 + extra_fds)};
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(98);
      },
      body);
}

uint64_t DiskUsage(const std::string& path) {
  const std::string cmd = "du -sB1 -- '" + path + "'";
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return 0;
  unsigned long long bytes = 0;
  // 0 stands for failure as well as for no space used.
  if (fscanf(f, "%llu", &bytes) != 1) bytes = 0;
  pclose(f);
  return bytes;
}

uint64_t FreeBytes(const std::string& path) {
  struct statfs fs {};
  if (statfs(path.c_str(), &fs) != 0) return 0;
  // f_bfree also counts blocks reserved for root, so an ordinary user may be able to write less.
  return static_cast<uint64_t>(fs.f_bfree) * static_cast<uint64_t>(fs.f_bsize);
}

std::vector<std::string> Relative(const std::string& root, const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    // The slash keeps whole components apart: with root "/t/a", "/t/a/b" becomes "b", while
    // "/t/ab" and "/t/a" itself stay unchanged.
    out.push_back(p.compare(0, root.size() + 1, root + "/") == 0 ? p.substr(root.size() + 1) : p);
  }
  return out;
}

}  // namespace vornix::testing
