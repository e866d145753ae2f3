// Runs the built vornix-cli for tests.
#pragma once

#include <pty.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

namespace vornix::testing {

struct CliResult {
  int status;
  std::string out, err;
};

// The environment every run starts from: English, no colour wish, no width.
inline constexpr char kCliEnv[] =
    "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u NO_COLOR -u COLUMNS LANG=C.UTF-8";

// Runs vornix-cli with `args` (shell words, quoted by the caller) and no
// stdin, in the folder `cwd` when given, with `env` (NAME=value words) added
// to kCliEnv; returns its exit status, stdout and stderr.
inline CliResult RunCli(const std::string& args, const std::string& cwd = {},
                        const std::string& env = {}) {
  TempTree t;
  const std::string err_file = t.Path("stderr");
  const std::string cmd = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + kCliEnv + " " + env + " " +
                          std::string(VORNIX_CLI) + " " + args + " 2>" + err_file + " </dev/null";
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

// Runs the same on a terminal `columns` wide (a pseudo-terminal as stdin,
// stdout and stderr), typing `input` on it; `out` holds all it showed, with
// the terminal's CR LF.
// When `prompt` is given, `input` is typed only once the output shows it,
// and `meanwhile` runs first: what happens while the user reads the prompt.
inline CliResult RunCliOnTerminal(const std::string& args, int columns, const std::string& env = {},
                                  const std::string& input = {}, const std::string& prompt = {},
                                  const std::function<void()>& meanwhile = {}) {
  struct winsize size {};
  size.ws_row = 40;
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    const std::string cmd = std::string(kCliEnv) + " " + env + " " + VORNIX_CLI + " " + args;
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  CliResult r{-1, {}, {}};
  if (pid < 0) return r;
  bool typed = false;
  const auto type = [&] {
    typed = true;
    if (meanwhile) meanwhile();
    return input.empty() || write(master, input.data(), input.size()) >= 0;
  };
  if (prompt.empty() && !type()) return r;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, static_cast<size_t>(n));
      if (!typed && r.out.find(prompt) != std::string::npos && !type()) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child's side is closed
    }
  }
  close(master);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace vornix::testing
