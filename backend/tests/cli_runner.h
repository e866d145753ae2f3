// Runs the built vornix-cli for tests.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "test_util.h"

namespace vornix::testing {

struct CliResult {
  int status;
  std::string out, err;
};

// Runs vornix-cli with `args` (shell words, quoted by the caller) and no
// stdin, in the folder `cwd` when given; returns its exit status, stdout and
// stderr.
inline CliResult RunCli(const std::string& args, const std::string& cwd = {}) {
  TempTree t;
  const std::string err_file = t.Path("stderr");
  const std::string cmd = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + std::string(VORNIX_CLI) +
                          " " + args + " 2>" + err_file + " </dev/null";
  CliResult r;
  FILE* f = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  const int st = pclose(f);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  FILE* e = fopen(err_file.c_str(), "r");
  while ((n = fread(buf, 1, sizeof buf, e)) > 0) r.err.append(buf, n);
  fclose(e);
  return r;
}

}  // namespace vornix::testing
