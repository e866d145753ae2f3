// `reveal` through vornix-cli invoke, on a private session bus: the fake file
// manager's record, the refusals, the fallback to the parent's default
// handler, and the text when both fail. The code under test always runs in a
// child process with an environment of its own, so nothing of it (bus
// address, data folders) reaches the other tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/posix_fd.h"
#include "test_util.h"

extern char** environ;

namespace vornix {
namespace {

using testing::TempTree;

// Desktop settings of the test run that would reach a real desktop.
const std::set<std::string> kDropped = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                                        "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS"};

// This process's environment without kDropped, with `set` added.
std::vector<std::string> ChildEnv(const std::map<std::string, std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!kDropped.contains(name) && !set.contains(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// A child process; one not waited for is ended (SIGTERM) and reaped with the
// object.
class Process {
 public:
  // Starts `argv` with `env`, its stdout on `out` and stderr on `err` where
  // these are >= 0, in the folder `cwd` when given.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out = -1,
          int err = -1, const std::string& cwd = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    Wait();
  }
  // Its exit status, 128 + the signal when one ended it; -1 when it never ran.
  int Wait() {
    if (pid_ < 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // As Wait, but one still running after `seconds` is killed first (only so
  // that a hang fails the test rather than holding it).
  int WaitAtMost(int seconds) {
    for (int i = 0; pid_ >= 0 && i < seconds * 10; ++i) {
      siginfo_t info{};
      if (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) {
        return Wait();
      }
      usleep(100000);
    }
    if (pid_ >= 0) kill(pid_, SIGKILL);
    return Wait();
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// What `fd` gives up to its first line break (without it), or to its end.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  ssize_t n;
  while ((n = read(fd, &c, 1)) > 0 || (n < 0 && errno == EINTR)) {
    if (n < 0) continue;
    if (c == '\n') break;
    line.push_back(c);
  }
  return line;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A session bus of its own, where no service can be started; it ends with
// the object.
class PrivateBus {
 public:
  PrivateBus() {
    dir_.Dir("bus");
    WriteFile(dir_.Path("session.conf"),
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:dir=" +
                  dir_.Path("bus") +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const platform::UniqueFd read_end(fds[0]);
    {
      const platform::UniqueFd write_end(fds[1]);
      // Its complaints (it cannot raise its fd limit, say) stay out of the
      // test's output.
      const platform::UniqueFd log(
          open(dir_.Path("daemon.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      daemon_ = std::make_unique<Process>(
          std::vector<std::string>{VORNIX_DBUS_DAEMON, "--config-file=" + dir_.Path("session.conf"),
                                   "--nofork", "--print-address"},
          ChildEnv({}), write_end.get(), log.get());
    }
    // Printed once it listens; the end of the pipe when it could not start.
    address_ = ReadLine(read_end.get());
  }
  // Empty when the bus could not be started.
  const std::string& address() const { return address_; }
  // What the daemon wrote on stderr.
  std::string log() const { return ReadFile(dir_.Path("daemon.log")); }
  pid_t pid() const { return daemon_ ? daemon_->pid() : -1; }

 private:
  TempTree dir_;
  std::unique_ptr<Process> daemon_;
  std::string address_;
};

// The fake file manager on `bus`, recording into `log`; it ends with the object.
class FakeFileManager {
 public:
  FakeFileManager(const std::string& bus, const std::string& log) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const platform::UniqueFd read_end(fds[0]);
    {
      const platform::UniqueFd write_end(fds[1]);
      process_ =
          std::make_unique<Process>(std::vector<std::string>{VORNIX_FAKE_FILE_MANAGER, log},
                                    ChildEnv({{"DBUS_SESSION_BUS_ADDRESS", bus}}), write_end.get());
    }
    ready_ = ReadLine(read_end.get()) == "ready";
  }
  // True once it owns the name.
  bool ready() const { return ready_; }
  pid_t pid() const { return process_ ? process_->pid() : -1; }

 private:
  std::unique_ptr<Process> process_;
  bool ready_ = false;
};

struct CliResult {
  int status;
  std::string out, err;
};

// Runs `vornix-cli invoke reveal ARGS` with `env`, in `cwd` when given.
CliResult Reveal(const std::string& args, const std::vector<std::string>& env,
                 const std::string& cwd = {}) {
  TempTree t;
  const platform::UniqueFd out(
      open(t.Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  const platform::UniqueFd err(
      open(t.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  CliResult r;
  // Bounded only so that a command that never ends fails the test.
  r.status = Process({VORNIX_CLI, "invoke", "reveal", args}, env, out.get(), err.get(), cwd)
                 .WaitAtMost(120);
  r.out = ReadFile(t.Path("out"));
  r.err = ReadFile(t.Path("err"));
  return r;
}

std::string PathArg(const std::string& path) { return R"({"path":")" + path + R"("})"; }

// Folders of a desktop with no application and no preferences, so that GIO
// finds only what a test puts there.
std::map<std::string, std::string> BareDesktop(const TempTree& t) {
  for (const char* d : {"home-data/applications", "home-config", "system"}) t.Dir(d);
  return {{"XDG_DATA_HOME", t.Path("home-data")},
          {"XDG_CONFIG_HOME", t.Path("home-config")},
          {"XDG_DATA_DIRS", t.Path("system")},
          {"XDG_CONFIG_DIRS", t.Path("system")}};
}

// A folder whose URI needs escaping: a space, non-ASCII letters, '#' and '%'.
constexpr char kOddParent[] = "wörk space";
constexpr char kOddName[] = "my dir é#50%";
constexpr char kOddUri[] = "w%C3%B6rk%20space/my%20dir%20%C3%A9%2350%25";

// The temporary root is used in URIs as it is: it must need no escaping.
bool IsPlain(const std::string& path) {
  for (char c : path) {
    if (!isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '-' && c != '_' && c != '.') {
      return false;
    }
  }
  return true;
}

TEST(RevealTest, FileManagerGetsOneShowItemsWithTheEscapedUri) {
  TempTree t;
  ASSERT_TRUE(IsPlain(t.root())) << t.root();
  const std::string folder = t.Path(std::string(kOddParent) + "/" + kOddName);
  t.Dir(std::string(kOddParent) + "/" + kOddName);
  const PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << bus.log();
  const FakeFileManager fake(bus.address(), t.Path("calls"));
  ASSERT_TRUE(fake.ready());
  auto desktop = BareDesktop(t);
  desktop["DBUS_SESSION_BUS_ADDRESS"] = bus.address();

  const CliResult r = Reveal(PathArg(folder), ChildEnv(desktop));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  EXPECT_EQ(r.err, "");
  const std::string uri = "file://" + t.root() + "/" + kOddUri;
  EXPECT_EQ(ReadFile(t.Path("calls")), "ShowItems " + uri + "\n");

  // Trailing slashes name the same folder.
  const CliResult slash = Reveal(PathArg(folder + "//"), ChildEnv(desktop));
  EXPECT_EQ(slash.status, 0) << slash.err;
  EXPECT_EQ(ReadFile(t.Path("calls")), "ShowItems " + uri + "\nShowItems " + uri + "\n");
}

// Whatever is not an existing folder named plainly is refused before the
// bus is asked anything.
TEST(RevealTest, RefusesAllButAFolderWithoutAskingTheFileManager) {
  TempTree t;
  t.Dir("dir/sub");
  t.Dir("rel");
  t.File("file", 3);
  t.Link(t.Path("dir"), "link");
  t.Link(t.Path("gone"), "dangling");
  const PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << bus.log();
  const FakeFileManager fake(bus.address(), t.Path("calls"));
  ASSERT_TRUE(fake.ready());
  auto desktop = BareDesktop(t);
  desktop["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  const std::string invalid = "Invalid argument (os error 22)\n";
  const std::string not_dir = "Not a directory (os error 20)\n";
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {PathArg(""), invalid},
      {PathArg(t.Path("dir") + "\\u0000/sub"), invalid},
      {PathArg("rel"), invalid},  // though the current folder holds it
      {PathArg(t.Path("dir/sub/..")), invalid},
      {PathArg(t.Path("dir/../dir")), invalid},
      {PathArg(t.Path("dir/.")), invalid},
      {PathArg(t.Path("missing")), "No such file or directory (os error 2)\n"},
      {PathArg(t.Path("file")), not_dir},
      {PathArg(t.Path("file/x")), not_dir},
      {PathArg(t.Path("link")), not_dir},
      {PathArg(t.Path("link") + "/"), not_dir},
      {PathArg(t.Path("dangling")), not_dir},
      {"{}",
       "invalid args `path` for command `reveal`: command reveal missing required key path\n"},
      {R"({"path":["/"]})",
       "invalid args `path` for command `reveal`: invalid type: sequence, expected a string\n"},
  };
  for (const auto& c : cases) {
    const CliResult r = Reveal(c.args, ChildEnv(desktop), t.root());
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_EQ(ReadFile(t.Path("calls")), "");
  // The fake was listening all along.
  EXPECT_EQ(Reveal(PathArg(t.Path("dir")), ChildEnv(desktop)).status, 0);
  EXPECT_EQ(ReadFile(t.Path("calls")), "ShowItems file://" + t.Path("dir") + "\n");
}

// Without a file manager on the bus, the parent folder goes to the desktop's
// default handler for folders: here a script that hands on what it gets.
TEST(RevealTest, WithoutAFileManagerTheDefaultHandlerOpensTheParent) {
  TempTree t;
  ASSERT_TRUE(IsPlain(t.root())) << t.root();
  t.Dir(std::string(kOddParent) + "/" + kOddName);
  auto desktop = BareDesktop(t);
  ASSERT_EQ(mkfifo(t.Path("opened").c_str(), 0600), 0);
  WriteFile(t.Path("opener.sh"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + t.Path("opened") + "\n",
            0755);
  WriteFile(t.Path("home-data/applications/vornix-test-opener.desktop"),
            "[Desktop Entry]\nType=Application\nName=Opener\nExec=" + t.Path("opener.sh") +
                " %u\nMimeType=inode/directory;\n");
  WriteFile(t.Path("home-config/mimeapps.list"),
            "[Default Applications]\ninode/directory=vornix-test-opener.desktop\n");
  // Open before the script runs, so that its write never blocks.
  const platform::UniqueFd opened(
      open(t.Path("opened").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(opened.valid());
  const PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << bus.log();
  desktop["DBUS_SESSION_BUS_ADDRESS"] = bus.address();

  const CliResult r =
      Reveal(PathArg(t.Path(std::string(kOddParent) + "/" + kOddName)), ChildEnv(desktop));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  // The script runs on its own after the command answered: wait for its line
  // (the bound only keeps a broken launch from hanging the test).
  std::string got;
  for (;;) {
    pollfd p{opened.get(), POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char buf[4096];
    const ssize_t n = read(opened.get(), buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n == 0) break;  // the script closed it
  }
  // GIO hands a local folder's URI on as its path.
  EXPECT_EQ(got, t.Path(kOddParent) + "\n");
}

TEST(RevealTest, WhenBothWaysFailTheTextNamesBoth) {
  TempTree t;
  t.Dir("dir");
  auto desktop = BareDesktop(t);  // no application for folders
  desktop["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + t.Path("no-bus");
  const CliResult r = Reveal(PathArg(t.Path("dir")), ChildEnv(desktop));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("The file manager could not show the folder (")) << r.err;
  EXPECT_NE(r.err.find("); opening its parent failed too ("), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with(")\n")) << r.err;
}

// A process stopped (it keeps its sockets, answers nothing) until the object
// ends.
class Paused {
 public:
  explicit Paused(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
  ~Paused() { kill(pid_, SIGCONT); }

 private:
  pid_t pid_;
};

// Neither a file manager that never answers nor a session bus that never
// answers holds the command: it ends, through the parent's handler when the
// bus still works, else failing with both reasons.
TEST(RevealTest, WhatNeverAnswersDoesNotHoldTheCommand) {
  for (const bool bus_hangs : {false, true}) {
    const std::string what = bus_hangs ? "bus" : "file manager";
    TempTree t;
    t.Dir("parent/dir");
    auto desktop = BareDesktop(t);
    WriteFile(t.Path("opener.sh"), "#!/bin/sh\nexit 0\n", 0755);
    WriteFile(t.Path("home-data/applications/vornix-test-opener.desktop"),
              "[Desktop Entry]\nType=Application\nName=Opener\nExec=" + t.Path("opener.sh") +
                  " %u\nMimeType=inode/directory;\n");
    WriteFile(t.Path("home-config/mimeapps.list"),
              "[Default Applications]\ninode/directory=vornix-test-opener.desktop\n");
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << bus.log();
    const FakeFileManager fake(bus.address(), t.Path("calls"));
    ASSERT_TRUE(fake.ready());
    desktop["DBUS_SESSION_BUS_ADDRESS"] = bus.address();

    const Paused paused(bus_hangs ? bus.pid() : fake.pid());
    const CliResult r = Reveal(PathArg(t.Path("parent/dir")), ChildEnv(desktop));
    if (bus_hangs) {
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(r.err,
                "The file manager could not show the folder (no answer within 5 s); opening its "
                "parent failed too (the session bus did not answer)\n")
          << what;
    } else {
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_EQ(r.out, "null\n") << what;
    }
  }
}

}  // namespace
}  // namespace vornix
