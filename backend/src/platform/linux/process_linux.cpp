#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/process.h"

namespace vornix::platform {

void ExitNow(int status) {
  std::fflush(nullptr);
  _exit(status);
}

void RaiseFdLimit() {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
}

uint64_t OpenFileLimit() {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  return lim.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(lim.rlim_cur);
}

std::optional<uint64_t> StorageBytesRead() {
  // A few hundred bytes of text; read_bytes counts what the block layer read
  // for this process's page-cache misses.
  const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "\nread_bytes: ");
  if (at == nullptr) return std::nullopt;
  return std::strtoull(at + 13, nullptr, 10);
}

bool HasGpuRenderNode() {
  DIR* dri = opendir("/dev/dri");
  if (dri == nullptr) return false;
  bool found = false;
  while (const dirent* e = readdir(dri)) {
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    // Opened, not just looked at: a container's device rules, and root's
    // rights, make access() say yes to a node that cannot be opened.
    const std::string node = std::string("/dev/dri/") + e->d_name;
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      close(fd);
      found = true;
      break;
    }
  }
  closedir(dri);
  return found;
}

std::stop_token StopOnInterrupt() {
  static std::stop_source source;
  static const bool started = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    // Blocked here, and so in every thread started from now on.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    std::thread([set] {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) return;
      source.request_stop();
      if (sigwait(&set, &signal) == 0) _exit(130);
    }).detach();
    return true;
  }();
  (void)started;
  return source.get_token();
}

}  // namespace vornix::platform
