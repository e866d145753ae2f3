// A clean removes only the folder the scan found: folders swapped, replaced
// or reached through a link after the scan, or after the user confirmed.
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bridge/json.h"
#include "cleaner/delete.h"
#include "cli/cells.h"
#include "cli/format.h"
#include "cli_runner.h"
#include "platform/fs.h"
#include "scanner/scan.h"
#include "test_util.h"

namespace vornix {
namespace {

using testing::TempTree;

bool There(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

std::string StatId(const std::string& p) {
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The scan's record of `path` under `root`.
FoundDir Found(const std::string& root, const std::string& path) {
  testing::RecordingSink sink;
  ScanReport report;
  EXPECT_TRUE(RunScan(root, {}, &sink, &report).ok());
  for (const FoundDir& d : report.dirs) {
    if (d.path == path) return d;
  }
  ADD_FAILURE() << "not found: " << path;
  return {};
}

// l/proj/sub/dist, and an outside folder with a dist of its own.
void MakeTree(const TempTree& t) {
  t.File("l/proj/package.json", 2);
  t.File("l/proj/sub/dist/app.js", 3000);
  t.File("outside/dist/keep", 7000);
}

// The parent of what the scan found is swapped for a link to the outside.
void SwapParentForLink(const TempTree& t) {
  ASSERT_EQ(rename(t.Path("l/proj/sub").c_str(), t.Path("l/proj/sub.real").c_str()), 0);
  t.Link(t.Path("outside"), "l/proj/sub");
}

TEST(IdentityTest, RecordsCarryTheFolderIdentity) {
  TempTree t;
  MakeTree(t);
  const FoundDir d = Found(t.Path("l"), t.Path("l/proj/sub/dist"));
  EXPECT_EQ(platform::IdentityText(d.id), StatId(t.Path("l/proj/sub/dist")));
  platform::Identity back;
  ASSERT_TRUE(platform::ParseIdentity(platform::IdentityText(d.id), &back));
  EXPECT_EQ(back, d.id);
  for (const char* bad : {"", "1", "1:", ":2", "a:2", "1:2:3", "99999999999999999999:1", "-1:2"}) {
    EXPECT_FALSE(platform::ParseIdentity(bad, &back)) << bad;
  }
}

// With the scan's ids the clean refuses whatever now stands at the path: a
// parent swapped for a link, or the folder replaced by another; nothing is
// touched, in either mode. Without ids the path means what it names now.
TEST(IdentityTest, WithIdsOnlyTheFolderTheScanFoundGoes) {
  enum class Change { kParentSwappedForLink, kFolderReplaced };
  for (const Change change : {Change::kParentSwappedForLink, Change::kFolderReplaced}) {
    for (const bool permanent : {true, false}) {
      SCOPED_TRACE(std::string(change == Change::kFolderReplaced ? "replaced" : "link") +
                   (permanent ? ", permanent" : ", trash"));
      TempTree t;
      MakeTree(t);
      const std::string path = t.Path("l/proj/sub/dist");
      const FoundDir d = Found(t.Path("l"), path);
      if (change == Change::kParentSwappedForLink) {
        SwapParentForLink(t);
      } else {
        ASSERT_EQ(rename(path.c_str(), t.Path("l/proj/sub/dist.old").c_str()), 0);
        t.File("l/proj/sub/dist/new", 5);
      }
      testing::RecordingSink sink;
      const DeleteReport r = RunDelete({DeleteTarget{path, {}, d.id}}, permanent, &sink);
      EXPECT_EQ(r.ok, 0u);
      ASSERT_EQ(r.failed.size(), 1u);
      EXPECT_EQ(r.failed[0].path, path);
      EXPECT_EQ(r.failed[0].kind, ErrorKind::kReplaced) << r.failed[0].error;
      EXPECT_EQ(r.freed_bytes, 0u);
      EXPECT_TRUE(There(t.Path("outside/dist/keep")));
      EXPECT_TRUE(There(change == Change::kFolderReplaced ? t.Path("l/proj/sub/dist/new")
                                                          : t.Path("l/proj/sub.real/dist/app.js")));
    }
  }
}

// The real path, once resolved, is what goes: a folder on its way swapped for
// a link afterwards (after the user confirmed) fails the removal instead of
// leading it elsewhere.
TEST(IdentityTest, AResolvedPathIsRemovedThroughNoLink) {
  for (const bool permanent : {true, false}) {
    SCOPED_TRACE(permanent ? "permanent" : "trash");
    TempTree t;
    MakeTree(t);
    t.Link(t.Path("l/proj"), "via");  // the user names it through a link
    const std::string given = t.Path("via/sub/dist");
    std::string real;
    bool followed = false;
    ASSERT_TRUE(platform::RealPath(given, &real, &followed).ok());
    EXPECT_TRUE(followed);
    EXPECT_EQ(real, t.Path("l/proj/sub/dist"));
    SwapParentForLink(t);
    testing::RecordingSink sink;
    const DeleteReport r = RunDelete({DeleteTarget{given, real, std::nullopt}}, permanent, &sink);
    EXPECT_EQ(r.ok, 0u);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].path, given);
    EXPECT_TRUE(There(t.Path("outside/dist/keep")));
    EXPECT_TRUE(There(t.Path("l/proj/sub.real/dist/app.js")));
  }
}

TEST(IdentityTest, RealPathTidiesAPathWithoutLinks) {
  TempTree t;
  t.Dir("a/b");
  std::string real;
  bool followed = true;
  ASSERT_TRUE(platform::RealPath(t.root() + "//a/./b/", &real, &followed).ok());
  EXPECT_EQ(real, t.Path("a/b"));
  EXPECT_FALSE(followed);
  // A link at the end stays the link.
  t.Link(t.Path("a"), "a/ln");
  ASSERT_TRUE(platform::RealPath(t.Path("a/ln"), &real, &followed).ok());
  EXPECT_EQ(real, t.Path("a/ln"));
  EXPECT_FALSE(followed);
  EXPECT_FALSE(platform::RealPath(t.Path("a/../a"), &real, &followed).ok());
  EXPECT_FALSE(platform::RealPath(t.Path("none/x"), &real, &followed).ok());
}

// The window's path: the scan's records through the bridge, the parent
// swapped, then delete_dirs with the records' ids.
TEST(IdentityTest, DeleteDirsWithTheScansIdsRefusesASwappedParent) {
  TempTree t;
  MakeTree(t);
  const testing::CliResult scan =
      testing::RunCli("invoke scan '{\"root\":\"" + t.Path("l") + "\",\"targets\":[]}'");
  ASSERT_EQ(scan.status, 0) << scan.err;
  const Json report = Json::parse(scan.out);
  ASSERT_EQ(report["dirs"].size(), 1u);
  const Json& rec = report["dirs"][0];
  const std::string path = rec["path"].get<std::string>();
  const std::string id = rec["id"].get<std::string>();
  EXPECT_EQ(id, StatId(path));
  SwapParentForLink(t);
  const testing::CliResult del =
      testing::RunCli("invoke delete_dirs '{\"paths\":[" + QuoteJson(path) +
                      "],\"permanent\":true,\"ids\":[" + QuoteJson(id) + "]}'");
  ASSERT_EQ(del.status, 0) << del.err;
  const Json out = Json::parse(del.out);
  EXPECT_EQ(out["ok"], 0);
  EXPECT_EQ(out["freed_bytes"], 0);
  ASSERT_EQ(out["failed"].size(), 1u);
  EXPECT_EQ(out["failed"][0]["path"], path);
  EXPECT_TRUE(There(t.Path("outside/dist/keep")));
}

// Ids that cannot be the scan's are an argument error: nothing runs.
TEST(IdentityTest, BadIdsAreRefusedBeforeAnythingRuns) {
  TempTree t;
  t.File("a/dist/f", 5);
  const std::string p = QuoteJson(t.Path("a/dist"));
  const struct {
    const char* ids;
    const char* error;
  } cases[] = {
      {R"([])", "expected one id for each of the 1 paths, got 0"},
      {R"(["1:2","3:4"])", "expected one id for each of the 1 paths, got 2"},
      {R"(["x"])", "invalid id \"x\" at index 0"},
      {R"([7])", "invalid type: integer `7`, expected a string"},
      {R"("1:2")", "invalid type: string \"1:2\", expected a sequence"},
  };
  for (const auto& c : cases) {
    const testing::CliResult r = testing::RunCli("invoke delete_dirs '{\"paths\":[" + p +
                                                 "],\"permanent\":true,\"ids\":" + c.ids + "}'");
    EXPECT_EQ(r.status, 1) << c.ids;
    EXPECT_NE(r.err.find("invalid args `ids` for command `delete_dirs`: "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_TRUE(There(t.Path("a/dist/f"))) << c.ids;
  }
  // An empty id is a record without one: the path alone decides.
  const testing::CliResult r = testing::RunCli("invoke delete_dirs '{\"paths\":[" + p +
                                               "],\"permanent\":true,\"ids\":[\"\"]}'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(There(t.Path("a/dist")));
}

// The CLI says where a link on the way leads, wherever the user confirms.
TEST(IdentityTest, CliShowsWhereALinkLeads) {
  TempTree t;
  MakeTree(t);
  t.Link(t.Path("l/proj"), "via");
  const std::string given = t.Path("via/sub/dist");
  const std::string shown = given + " \u2192 " + t.Path("l/proj/sub/dist");
  testing::CliResult r = testing::RunCli("clean --dry-run --permanent '" + given + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
  r = testing::RunCliOnTerminal("clean '" + given + "'", 200, {}, "n\n");
  EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
  EXPECT_TRUE(There(t.Path("l/proj/sub/dist/app.js")));
  // No link, no arrow.
  r = testing::RunCli("clean --dry-run --permanent '" + t.Path("l/proj/sub/dist") + "'");
  EXPECT_EQ(r.out.find("\u2192"), std::string::npos) << r.out;
}

// The dry run follows the run: a path inside an earlier one is taken with
// it, and one holding earlier ones frees only what they left, each once.
TEST(IdentityTest, DryRunCountsNestedPathsOnce) {
  TempTree t;
  t.File("a/target/f", 1000);
  t.File("a/target/b/target/f", 200);
  t.File("a/target/b/target/c/target/f", 30);
  const std::string a = t.Path("a/target"), b = t.Path("a/target/b/target"),
                    c = t.Path("a/target/b/target/c/target");
  const uint64_t disk_a = testing::DiskUsage(a), disk_b = testing::DiskUsage(b),
                 disk_c = testing::DiskUsage(c);
  testing::CliResult r = testing::RunCli("clean --dry-run --permanent --json '" + c + "' '" + b +
                                         "' '" + a + "' '" + c + "'");
  EXPECT_EQ(r.status, 1) << r.err;
  const Json report = Json::parse(r.out);
  EXPECT_EQ(report["freed_bytes"], 1230);
  EXPECT_EQ(report["freed_disk_bytes"], disk_a);
  EXPECT_EQ(report["ok"], 3);
  ASSERT_EQ(report["failed"].size(), 1u);
  EXPECT_NE(report["failed"][0]["error"].get<std::string>().find("taken with " + a),
            std::string::npos);
  r = testing::RunCli("clean --dry-run --permanent '" + c + "' '" + b + "' '" + a + "'");
  // Sizes on the disk, each folder's space once.
  const std::pair<std::string, uint64_t> shown[] = {
      {c, disk_c}, {b, disk_b - disk_c}, {a, disk_a - disk_b}};
  for (const auto& [path, bytes] : shown) {
    EXPECT_NE(r.out.find(cli::PadLeft(cli::FormatSize(bytes), 10) + "  " + path + "\n"),
              std::string::npos)
        << r.out;
  }
}

// The CLI refuses what the scan calls tracked: a repository inside the
// folder with files staged, and a folder reached through a bind mount of
// part of a repository.
TEST(IdentityTest, CliRefusesWhatTheScanCallsTracked) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git command";
  TempTree t;
  t.Dir("home");
  t.File("p/build/v/src.c", 10);
  ASSERT_TRUE(testing::Git(t.Path("p/build/v"), t.Path("home"), "init -q"));
  ASSERT_TRUE(testing::Git(t.Path("p/build/v"), t.Path("home"), "add src.c"));
  const std::string scan = testing::RunCli("scan --json '" + t.Path("p") + "'").out;
  EXPECT_NE(scan.find("\"verdict\":\"tracked\""), std::string::npos) << scan;
  testing::CliResult r = testing::RunCli("clean --yes --permanent '" + t.Path("p/build") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("git tracks files inside it"), std::string::npos) << r.err;
  EXPECT_TRUE(There(t.Path("p/build/v/src.c")));

  // repo/sub holds a tracked build; repo/sub is bind mounted at m.
  t.File("repo/sub/build/out.o", 10);
  ASSERT_TRUE(testing::Git(t.Path("repo"), t.Path("home"), "init -q"));
  ASSERT_TRUE(testing::Git(t.Path("repo"), t.Path("home"), "add sub/build/out.o"));
  t.Dir("m");
  const std::string cli = std::string(testing::kCliEnv) + " " + VORNIX_CLI;
  const std::string m = t.Path("m");
  const int rc = testing::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(t.Path("repo/sub").c_str(), m.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return testing::kNoMounts;
    }
    const std::string scan_cmd =
        cli + " scan --json '" + m + "' | grep -q '\"verdict\":\"tracked\"'";
    if (std::system(scan_cmd.c_str()) != 0) return 10;
    const std::string clean = cli + " clean --yes --permanent '" + m + "/build' 2>&1 | grep -q " +
                              "'git tracks files inside it'";
    if (std::system(clean.c_str()) != 0) return 11;
    return There(m + "/build/out.o") ? 0 : 12;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(There(t.Path("repo/sub/build/out.o")));
}

// A parent exchanged with another folder over and over while the clean runs:
// whatever the timing, the folder moved or removed is the one the scan
// found, never the one swapped in on its way.
TEST(IdentityTest, ParentExchangedDuringTheCleanNeverLeadsElsewhere) {
  for (const bool permanent : {false, true}) {
    SCOPED_TRACE(permanent ? "permanent" : "trash");
    TempTree t;
    int wrong = 0;
    for (int round = 0; round < 200; ++round) {
      const std::string r = "r" + std::to_string(round);
      t.File(r + "/proj/node_modules/mine", 10);
      t.File(r + "/other/node_modules/victim", 20);
      const std::string path = t.Path(r + "/proj/node_modules");
      const std::string id = StatId(path);
      platform::Identity want;
      ASSERT_TRUE(platform::ParseIdentity(id, &want));
      std::atomic<bool> stop{false};
      const std::string a = t.Path(r + "/proj"), b = t.Path(r + "/other");
      std::thread swapper([&] {
        while (!stop.load()) {
          syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }
      });
      testing::RecordingSink sink;
      (void)RunDelete({DeleteTarget{path, {}, want}}, permanent, &sink);
      stop = true;
      swapper.join();
      // The victim's folder is in one of the two places, whole.
      if (!There(t.Path(r + "/proj/node_modules/victim")) &&
          !There(t.Path(r + "/other/node_modules/victim"))) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// What the CLI showed before the user said yes is what goes: a folder that
// stands in its place once the user answers is left alone, also where the
// plan refused the path (a mount point, unmounted while the prompt waits,
// uncovers a folder nobody was shown).
TEST(IdentityTest, CliRemovesOnlyWhatTheUserConfirmed) {
  TempTree t;
  const struct {
    const char* name;
    bool mounted;  // a file system is mounted on the folder when the CLI looks
  } cases[] = {
      {"swapped", false},
      {"unmounted", true},
  };
  // Each case's folder ends up holding "kept" once the prompt is answered.
  for (const auto& c : cases) {
    const std::string at = c.name;
    t.File(at + (c.mounted ? "/node_modules/kept" : "/other/node_modules/kept"), 10);
    if (!c.mounted) t.File(at + "/node_modules/shown", 10);
  }
  const int rc = testing::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return testing::kNoMounts;
    }
    int failures = 0;
    for (const auto& c : cases) {
      const std::string at = t.Path(c.name);
      const std::string dir = at + "/node_modules";
      if (c.mounted && mount("none", dir.c_str(), "tmpfs", 0, nullptr) != 0) {
        return testing::kNoMounts;
      }
      const testing::CliResult r =
          testing::RunCliOnTerminal("clean '" + dir + "'", 200, {}, "y\n", "? [y/N] ", [&] {
            if (c.mounted) {
              (void)umount(dir.c_str());
            } else {
              (void)rename(dir.c_str(), (at + "/shown").c_str());
              (void)rename((at + "/other/node_modules").c_str(), dir.c_str());
            }
          });
      if (!There(dir + "/kept") || r.status != 1 ||
          r.out.find("another folder is there now than the one confirmed") == std::string::npos) {
        fprintf(stderr, "%s: the folder in its place went:\n%s\n", c.name, r.out.c_str());
        ++failures;
      }
    }
    return failures == 0 ? 0 : 1;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vornix
