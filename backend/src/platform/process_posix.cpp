/*
 * Raises the process's own open-file limit, best effort.
 */
#include <sys/resource.h>

#include "platform/process.h"

namespace vornix::platform {

void RaiseFdLimit() {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  // A failure goes unreported and leaves the old soft limit in force.
  setrlimit(RLIMIT_NOFILE, &lim);
}

}  // namespace vornix::platform
