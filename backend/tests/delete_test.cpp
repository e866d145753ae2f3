// delete_dirs on real trees: accounting and events, permanent removal that
// never follows a link, and the Trash.
#include "cleaner/delete.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/json.h"
#include "cleaner/freed.h"
#include "cleaner/parallel_removal.h"
#include "cleaner/remove.h"
#include "cleaner/trash_move.h"
#include "cli_runner.h"
#include "platform/fs.h"
#include "scanner/scan.h"
#include "test_util.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

std::string TrashDir() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

bool There(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// How RemoveTree is run: alone, or with its folders shared out over the pool.
enum class Removal { kAlone, kInParallel };
constexpr Removal kRemovals[] = {Removal::kAlone, Removal::kInParallel};

Status Remove(const std::string& p, Removal how = Removal::kAlone) {
  FreedSpace freed;
  return how == Removal::kInParallel ? RemoveTreeInParallel(p, nullptr, &freed, nullptr)
                                     : RemoveTree(p, &freed);
}

TEST(DeleteTest, EmptyListIsAnEmptyReportWithoutEvents) {
  for (bool permanent : {false, true}) {
    testing::RecordingSink sink;
    const DeleteReport r = RunDelete(std::vector<std::string>{}, permanent, &sink);
    EXPECT_EQ(r.freed_bytes, 0u);
    EXPECT_EQ(r.ok, 0u);
    EXPECT_TRUE(r.failed.empty());
    EXPECT_TRUE(sink.events().empty());
  }
}

TEST(DeleteTest, FailureInTheMiddleIsAccountedAndTheRunGoesOn) {
  for (bool permanent : {false, true}) {
    TempTree t;
    t.File("a/dist/f", 100);
    t.File("c/dist/g", 20);
    const std::vector<std::string> paths = {t.Path("a/dist"), t.Path("b//missing"),
                                            t.Path("c/dist")};
    testing::RecordingSink sink;
    const DeleteReport r = RunDelete(paths, permanent, &sink);
    EXPECT_EQ(r.ok, 2u);
    EXPECT_EQ(r.freed_bytes, 120u);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].path, paths[1]);  // as received
    if (permanent) {
      EXPECT_EQ(r.failed[0].error, "No such file or directory (os error 2)");
    } else {
      EXPECT_TRUE(r.failed[0].error.starts_with("Trash operation failed: ")) << r.failed[0].error;
    }
    EXPECT_FALSE(There(paths[0]));
    EXPECT_FALSE(There(paths[2]));
    const auto events = sink.events();
    ASSERT_EQ(events.size(), 3u);
    const uint64_t bytes[] = {100, 100, 120};
    for (size_t i = 0; i < 3; ++i) {
      const Progress& p = events[i].progress;
      EXPECT_EQ(events[i].name, "delete-progress");
      EXPECT_EQ(p.phase, "delete");
      EXPECT_EQ(p.done, i + 1);
      EXPECT_EQ(p.total, 3u);
      EXPECT_EQ(p.found, 3u);
      EXPECT_EQ(p.visited, 0u);
      EXPECT_EQ(p.current, paths[i]);
      EXPECT_EQ(p.bytes_so_far, bytes[i]);
    }
  }
}

TEST(DeleteTest, PlainFileIsRefusedPermanentlyButTrashed) {
  TempTree t;
  t.File("file.apk", 42);
  NullSink sink;
  DeleteReport r = RunDelete({t.Path("file.apk")}, true, &sink);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].error, "Not a directory (os error 20)");
  EXPECT_TRUE(There(t.Path("file.apk")));
  r = RunDelete({t.Path("file.apk")}, false, &sink);
  EXPECT_EQ(r.ok, 1u);
  EXPECT_EQ(r.freed_bytes, 42u);
  EXPECT_FALSE(There(t.Path("file.apk")));
}

TEST(DeleteTest, LinksInsideAreRemovedAsLinksAndNotCounted) {
  for (bool permanent : {false, true}) {
    TempTree t;
    t.File("outside/keep", 1000);
    t.File("dist/own", 5);
    t.Link(t.Path("outside"), "dist/dirlink");
    t.Link(t.Path("outside/keep"), "dist/sub/filelink");
    NullSink sink;
    const DeleteReport r = RunDelete({t.Path("dist")}, permanent, &sink);
    EXPECT_EQ(r.ok, 1u);
    EXPECT_EQ(r.freed_bytes, 5u);
    EXPECT_FALSE(There(t.Path("dist")));
    EXPECT_TRUE(There(t.Path("outside/keep")));
  }
}

// freed_bytes is what went: a link goes as the link and frees nothing; only
// a link to a folder stands for a folder in permanent mode.
TEST(DeleteTest, LinkGivenAsThePathGoesAsTheLinkAndFreesNothing) {
  const struct {
    const char* target;  // relative to the tree; empty: dangling
    bool permanent;
    const char* error;  // empty: removed
  } cases[] = {
      {"real", false, ""},   {"real", true, ""},
      {"real/f", false, ""}, {"real/f", true, "Not a directory (os error 20)"},
      {"", false, ""},       {"", true, "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    TempTree t;
    t.File("real/f", 7);
    t.Link(*c.target ? t.Path(c.target) : t.Path("missing"), "link");
    NullSink sink;
    const DeleteReport r = RunDelete({t.Path("link")}, c.permanent, &sink);
    const std::string what = std::string(c.target) + (c.permanent ? " permanent" : " trash");
    EXPECT_EQ(r.freed_bytes, 0u) << what;
    if (*c.error) {
      ASSERT_EQ(r.failed.size(), 1u) << what;
      EXPECT_EQ(r.failed[0].error, c.error) << what;
      EXPECT_TRUE(There(t.Path("link"))) << what;
    } else {
      EXPECT_EQ(r.ok, 1u) << what << (r.failed.empty() ? "" : r.failed[0].error);
      EXPECT_FALSE(There(t.Path("link"))) << what;
    }
    EXPECT_TRUE(There(t.Path("real/f"))) << what;
  }
}

// A file with another name outside the folder is not freed by removing the
// folder; one whose names all lie inside counts once.
TEST(DeleteTest, HardLinksCountOnlyWhenAllTheirNamesGo) {
  for (bool permanent : {false, true}) {
    TempTree t;
    t.File("outside/big", 5000);
    t.File("dist/own", 30);
    t.File("dist/pair", 400);
    t.Dir("dist/sub");
    ASSERT_EQ(link(t.Path("outside/big").c_str(), t.Path("dist/big").c_str()), 0);
    ASSERT_EQ(link(t.Path("dist/pair").c_str(), t.Path("dist/sub/pair2").c_str()), 0);
    NullSink sink;
    const DeleteReport r = RunDelete({t.Path("dist")}, permanent, &sink);
    EXPECT_EQ(r.ok, 1u);
    EXPECT_EQ(r.freed_bytes, 430u) << (permanent ? "permanent" : "trash");
    EXPECT_TRUE(There(t.Path("outside/big")));
  }
}

// What the removal makes readable on its way is counted as it goes.
TEST(DeleteTest, ShutSubfoldersAreCountedAsTheyAreRemoved) {
  TempTree t;
  t.Dir("owned");
  if (testing::IsRoot()) ASSERT_EQ(chown(t.Path("owned").c_str(), 65534, 65534), 0);
  const std::string dist = t.Path("owned/dist");
  const int rc = testing::RunAsNobody([&] {
    fs::create_directories(dist + "/shut/deeper");
    std::ofstream(dist + "/shut/f") << std::string(100, 'x');
    std::ofstream(dist + "/shut/deeper/g") << std::string(20, 'y');
    std::ofstream(dist + "/open") << "abc";
    chmod((dist + "/shut").c_str(), 0);
    NullSink sink;
    const DeleteReport r = RunDelete({dist}, true, &sink);
    if (r.ok != 1 || r.freed_bytes != 123) {
      fprintf(stderr, "ok %lu freed %lu\n", static_cast<unsigned long>(r.ok),
              static_cast<unsigned long>(r.freed_bytes));
      return 1;
    }
    return There(dist) ? 1 : 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(DeleteTest, SamePathTwiceAndSizeAtRemovalTime) {
  for (bool permanent : {false, true}) {
    TempTree t;
    t.File("dist/a", 10);
    t.File("dist/grew", 90);  // added after a scan: counted as it is now
    NullSink sink;
    const DeleteReport r = RunDelete({t.Path("dist"), t.Path("dist")}, permanent, &sink);
    EXPECT_EQ(r.ok, 1u);
    EXPECT_EQ(r.freed_bytes, 100u);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].path, t.Path("dist"));
  }
}

TEST(DeleteTest, StillThereAfterAReportedTrashMoveFails) {
  TempTree t;
  t.File("dist/f", 9);
  Removers pretend;
  pretend.to_trash = [](const std::string&, std::string*, const platform::Identity*,
                        platform::Disk&) { return Status::Ok(); };  // moves nothing
  testing::RecordingSink sink;
  const DeleteReport r = RunDelete({t.Path("dist")}, false, &sink, pretend);
  EXPECT_EQ(r.ok, 0u);
  EXPECT_EQ(r.freed_bytes, 0u);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].error, "未能移到回收站");
  EXPECT_EQ(sink.events().at(0).progress.bytes_so_far, 0u);
}

// A NUL would cut the path short in the kernel and name another folder.
TEST(DeleteTest, PathWithNulIsRefusedInBothModes) {
  for (bool permanent : {false, true}) {
    TempTree t;
    t.File("victim/node_modules/f", 1);
    t.File("victim/keep", 1);
    const std::string path = t.Path("victim") + std::string(1, '\0') + "/node_modules";
    NullSink sink;
    const DeleteReport r = RunDelete({path}, permanent, &sink);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].path, path);
    if (permanent) {
      EXPECT_EQ(r.failed[0].error, "Invalid argument (os error 22)");
    }
    EXPECT_TRUE(There(t.Path("victim/keep")));
    EXPECT_TRUE(There(t.Path("victim/node_modules/f")));
  }
}

// Mount points, bind mounts of the same file system included, are never
// entered, emptied, moved or counted; a path holding one fails and stays.
TEST(DeleteTest, MountPointsAreLeftUntouchedInBothModes) {
  TempTree t;
  t.File("victim/keep", 5000);
  t.File("proj/node_modules/a", 10);
  t.Dir("proj/node_modules/sub");
  t.File("proj2/node_modules/b", 1);
  t.File("outside/big", uint64_t{50} << 30);
  t.File("proj3/node_modules/a/f", 3);
  const std::string nm = t.Path("proj/node_modules");
  const std::string nm2 = t.Path("proj2/node_modules");
  const std::string nm3 = t.Path("proj3/node_modules");
  const int rc = testing::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(t.Path("victim").c_str(), (nm + "/sub").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount("none", nm2.c_str(), "tmpfs", 0, nullptr) != 0 ||
        // A file can be a mount point too.
        mount(t.Path("outside/big").c_str(), (nm3 + "/a/f").c_str(), nullptr, MS_BIND, nullptr) !=
            0) {
      return 77;
    }
    std::ofstream(nm2 + "/on-tmpfs") << "precious";
    int failures = 0;
    const auto check = [&](bool ok, const char* what) {
      if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
      }
    };
    ScanReport scan;
    NullSink sink;
    check(RunScan(t.root(), {}, &sink, &scan).ok(), "scan");
    check(scan.dirs.size() == 2 && scan.dirs[0].path == nm && scan.dirs[0].bytes == 10 &&
              scan.dirs[1].path == nm3 && scan.dirs[1].bytes == 0,
          "the scan counts only what is not mounted, and never matches a mount point");
    for (bool permanent : {true, false}) {
      const DeleteReport r = RunDelete({nm, nm2, nm3}, permanent, &sink);
      check(r.ok == 0 && r.freed_bytes == 0 && r.failed.size() == 3, "every path fails");
      if (r.failed.size() == 3) {
        check(r.failed[2].error ==
                  "A file system is mounted at " + nm3 + "/a/f; it is left untouched",
              r.failed[2].error.c_str());
        check(
            r.failed[0].error == "A file system is mounted at " + nm + "/sub; it is left untouched",
            r.failed[0].error.c_str());
        check(r.failed[1].error == "A file system is mounted at " + nm2 + "; it is left untouched",
              r.failed[1].error.c_str());
      }
      check(There(nm + "/sub/keep") && There(t.Path("victim/keep")), "the bind mount is intact");
      check(There(nm2 + "/on-tmpfs"), "the tmpfs is intact");
      check(There(nm) && There(nm2) && There(nm3 + "/a/f"), "nothing moved to the Trash");
    }
    return failures == 0 ? 0 : 1;
  });
  if (rc == 77) GTEST_SKIP() << "no private mount namespace here (unshare or mount refused)";
  EXPECT_EQ(rc, 0);
}

// A folder that a file system is mounted on while the removal empties it
// stays, and the removal fails naming it as a mount point; what the mount
// shows is never touched.
TEST(DeleteTest, FolderMountedOnWhileBeingEmptiedStaysAndSaysSo) {
  TempTree t;
  for (int i = 0; i < 20; ++i) t.File("proj/node_modules/pkg/f" + std::to_string(i), 1);
  t.File("outside/precious", 9);
  const std::string nm = t.Path("proj/node_modules");
  const int rc = testing::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return testing::kNoMounts;
    }
    // Mounts the outside folder on pkg once the removal is inside it.
    class MountOnFirstFile final : public RemovalProgress {
     public:
      MountOnFirstFile(std::string from, std::string on)
          : from_(std::move(from)), on_(std::move(on)) {}
      void Freed(uint64_t so_far) noexcept override {
        if (so_far == 0 || tried) return;
        tried = true;
        mounted = mount(from_.c_str(), on_.c_str(), nullptr, MS_BIND, nullptr) == 0;
      }
      bool tried = false, mounted = false;

     private:
      std::string from_, on_;
    } progress(t.Path("outside"), nm + "/pkg");
    FreedSpace freed;
    const Status st = RemoveTree(nm, &freed, &progress);
    if (!progress.mounted) return testing::kNoMounts;
    const std::string want = "A file system is mounted at " + nm + "/pkg; it is left untouched";
    if (!st.Is(ErrorKind::kMountPoint) || st.message() != want) {
      fprintf(stderr, "%s\n", st.message().c_str());
      return 1;
    }
    return There(t.Path("outside/precious")) && There(nm + "/pkg/precious") ? 0 : 2;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
}

// A stop finishes the path in hand and skips the rest, which are neither ok
// nor failed and get no event.
TEST(DeleteTest, StopSkipsThePathsNotYetStarted) {
  TempTree t;
  for (const char* p : {"a/dist/f", "b/dist/f", "c/dist/f"}) t.File(p, 1);
  static std::stop_source stop;
  static int removed = 0;
  testing::RecordingSink sink;
  Removers r;
  r.permanently = [](const std::string& path, const platform::Identity* expect, FreedSpace* freed,
                     platform::Disk& disk) {
    stop.request_stop();  // asked while the first path is under way
    ++removed;
    return RemoveTree(path, freed, nullptr, nullptr, expect, disk);
  };
  const DeleteReport report = RunDelete({t.Path("a/dist"), t.Path("b/dist"), t.Path("c/dist")},
                                        true, &sink, r, stop.get_token());
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(report.ok, 1u);
  EXPECT_TRUE(report.failed.empty());
  EXPECT_EQ(sink.events().size(), 1u);
  EXPECT_FALSE(There(t.Path("a/dist")));
  EXPECT_TRUE(There(t.Path("b/dist/f")));
}

// The events of a clean, path by path. A permanent removal that runs longer
// than the interval (0 here: always) reports from inside: events naming the
// path in hand with `done` unchanged and the bytes rising from what earlier
// paths freed to what the event after it says. Quick removals and Trash
// moves keep one event per path.
TEST(DeleteTest, LongPermanentRemovalsReportFromInsideThePath) {
  const struct {
    bool permanent;
    std::chrono::milliseconds interval;
    int big_files;  // in the second path
    bool inside;    // events from inside the paths expected
  } cases[] = {
      {true, std::chrono::milliseconds(0), 2500, true},
      {false, std::chrono::milliseconds(0), 2500, false},
      {true, kInPathProgressInterval, 2, false},
      {false, kInPathProgressInterval, 2, false},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.permanent ? "permanent" : "trash") + " interval " +
                             std::to_string(c.interval.count());
    TempTree t;
    t.File("a/dist/f", 100);
    t.File("a/dist/sub/g", 20);
    uint64_t big = 0;
    for (int i = 0; i < c.big_files; ++i) {
      t.File("b/node_modules/p" + std::to_string(i / 50) + "/f" + std::to_string(i), i + 1);
      big += i + 1;
    }
    t.Link(t.Path("a"), "b/node_modules/up");  // removed as the link
    t.File("d/dist/h", 3);
    // As received: a missing folder, and a "." and trailing "/" in the text.
    const std::vector<std::string> paths = {t.Path("a/dist"), t.Path("b/node_modules"),
                                            t.Path("c/missing"), t.Path("d/./dist/")};
    const uint64_t after[] = {120, 120 + big, 120 + big, 123 + big};
    testing::RecordingSink sink;
    const DeleteReport r = RunDelete(paths, c.permanent, &sink, {}, {}, c.interval);
    ASSERT_EQ(r.ok, 3u) << what;
    EXPECT_EQ(r.freed_bytes, after[3]) << what;

    const auto events = sink.events();
    size_t i = 0;
    uint64_t before = 0;
    for (size_t k = 0; k < paths.size(); ++k) {
      size_t inside = 0;
      uint64_t last = before;
      for (; i < events.size() && events[i].progress.done == k; ++i, ++inside) {
        const Progress& p = events[i].progress;
        EXPECT_EQ(p.current, paths[k]) << what;
        if (inside == 0) {
          EXPECT_EQ(p.bytes_so_far, before) << what << " " << k;
        }
        EXPECT_GE(p.bytes_so_far, last) << what << " " << k << " event " << inside;
        last = p.bytes_so_far;
      }
      ASSERT_LT(i, events.size()) << what;
      const Progress& p = events[i++].progress;
      EXPECT_EQ(p.done, k + 1) << what;
      EXPECT_EQ(p.current, paths[k]) << what;
      EXPECT_EQ(p.bytes_so_far, after[k]) << what << " " << k;
      if (inside > 0) {
        EXPECT_EQ(last, after[k]) << what << " " << k;
      }
      before = after[k];
      if (!c.inside || k == 2) {  // a path that cannot be opened has nothing inside
        EXPECT_EQ(inside, 0u) << what << " " << k;
      } else if (k == 1) {
        EXPECT_GT(inside, static_cast<size_t>(c.big_files)) << what;  // at least one per entry
      } else {
        EXPECT_GT(inside, 0u) << what << " " << k;
      }
    }
    EXPECT_EQ(i, events.size()) << what;
    for (const auto& e : events) {
      EXPECT_EQ(e.name, "delete-progress");
      EXPECT_EQ(e.progress.phase, "delete");
      EXPECT_EQ(e.progress.total, 4u);
      EXPECT_EQ(e.progress.found, 4u);
      EXPECT_EQ(e.progress.visited, 0u);
    }
  }
}

// A removal that fails part-way frees nothing by the report: the event after
// it falls back from what the events inside it showed.
TEST(DeleteTest, PathFailingPartWayFallsBackInItsEventAfter) {
  TempTree t;
  t.File("a/dist/f", 100);
  t.File("b/dist/f", 7);
  t.File("c/dist/f", 20);
  Removers r;
  r.permanently = [](const std::string& path, const platform::Identity* expect, FreedSpace* freed,
                     RemovalProgress* progress, platform::Disk& disk) {
    if (!path.ends_with("b/dist")) return RemoveTree(path, freed, progress, nullptr, expect, disk);
    progress->Freed(0);
    progress->Freed(5);
    freed->bytes = 5;
    return Status::Error("stuck");
  };
  testing::RecordingSink sink;
  const DeleteReport report = RunDelete({t.Path("a/dist"), t.Path("b/dist"), t.Path("c/dist")},
                                        true, &sink, r, {}, std::chrono::milliseconds(0));
  EXPECT_EQ(report.ok, 2u);
  EXPECT_EQ(report.freed_bytes, 120u);
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].error, "stuck");
  std::vector<std::pair<uint64_t, uint64_t>> b_events;  // done, bytes
  for (const auto& e : sink.events()) {
    if (e.progress.current == t.Path("b/dist")) {
      b_events.emplace_back(e.progress.done, e.progress.bytes_so_far);
    }
  }
  const std::vector<std::pair<uint64_t, uint64_t>> want = {{1, 100}, {1, 105}, {2, 100}};
  EXPECT_EQ(b_events, want);
  EXPECT_EQ(sink.events().back().progress.bytes_so_far, 120u);
}

// A stop asked for while a path reports from inside finishes that path.
TEST(DeleteTest, StopDuringALongRemovalFinishesThePathInHand) {
  TempTree t;
  for (int i = 0; i < 300; ++i)
    t.File("a/node_modules/p" + std::to_string(i % 7) + "/f" + std::to_string(i), 2);
  t.File("b/dist/f", 1);
  struct StopOnFirst final : ProgressSink {
    std::stop_source stop;
    std::vector<Progress> events;
    void Emit(const char*, const Progress& p) noexcept override {
      stop.request_stop();
      events.push_back(p);
    }
  } sink;
  const DeleteReport r = RunDelete({t.Path("a/node_modules"), t.Path("b/dist")}, true, &sink, {},
                                   sink.stop.get_token(), std::chrono::milliseconds(0));
  EXPECT_EQ(r.ok, 1u);
  EXPECT_EQ(r.freed_bytes, 600u);
  EXPECT_FALSE(There(t.Path("a/node_modules")));
  EXPECT_TRUE(There(t.Path("b/dist/f")));
  ASSERT_GT(sink.events.size(), 300u);
  EXPECT_EQ(sink.events.back().done, 1u);
  EXPECT_EQ(sink.events.back().bytes_so_far, 600u);
  for (const Progress& p : sink.events) EXPECT_EQ(p.current, t.Path("a/node_modules"));
}

// Through vornix-cli's bridge: one event line per path, then the report.
TEST(DeleteTest, InvokeWithEventsPrintsOneEventPerPathThenTheReport) {
  TempTree t;
  const std::vector<std::string> paths = {t.Path("a/dist"), t.Path("b/node_modules")};
  for (bool permanent : {true, false}) {
    t.File("a/dist/f", 10);
    t.File("b/node_modules/x/y", 5);
    const uint64_t disk = testing::DiskUsage(paths[0]) + testing::DiskUsage(paths[1]);
    const testing::CliResult r =
        testing::RunCli("invoke delete_dirs '{\"paths\":[\"" + paths[0] + "\",\"" + paths[1] +
                        "\"],\"permanent\":" + (permanent ? "true" : "false") + "}' --events");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want;
    const uint64_t bytes[] = {10, 15};
    for (size_t k = 0; k < 2; ++k) {
      want += R"({"event":"delete-progress","payload":{"phase":"delete","done":)" +
              std::to_string(k + 1) + R"(,"total":2,"current":)" + QuoteJson(paths[k]) +
              R"(,"found":2,"bytes_so_far":)" + std::to_string(bytes[k]) + R"(,"visited":0}})" +
              "\n";
    }
    // The space comes last: given back, or now held in the Trash; then the
    // clean's entry in the history.
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    const Json report = Json::parse(last, nullptr, false);
    ASSERT_TRUE(report.is_object() && report.contains("history_id")) << last;
    want += R"({"freed_bytes":15,"ok":2,"failed":[],"freed_disk_bytes":)" +
            std::to_string(permanent ? disk : 0) + R"(,"trashed_disk_bytes":)" +
            std::to_string(permanent ? 0 : disk) + R"(,"history_id":)" +
            WriteJson(report["history_id"]) + "}\n";
    EXPECT_EQ(r.out, want) << (permanent ? "permanent" : "trash");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(Json::accept(line)) << line;
    }
  }
}

// A mount point under a folder that the removing user cannot list is still
// seen (in the system's table): nothing is moved or removed.
TEST(DeleteTest, MountHiddenInAnUnreadableFolderIsStillSeen) {
  TempTree t;
  t.Dir("owned");
  t.File("victim/keep", 7);
  t.Dir("owned/node_modules/r/m");
  const std::string nm = t.Path("owned/node_modules");
  if (testing::IsRoot()) ASSERT_EQ(chown(t.Path("owned").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(nm.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((nm + "/r").c_str(), 0711), 0);  // root's, searchable, not listable
  const int rc = testing::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(t.Path("victim").c_str(), (nm + "/r/m").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return 77;
    }
    return testing::RunAsNobody([&] {
      int bad = 0;
      for (bool permanent : {false, true}) {
        NullSink sink;
        const DeleteReport r = RunDelete({nm}, permanent, &sink);
        const std::string want = "A file system is mounted at " + nm + "/r/m; it is left untouched";
        if (r.failed.size() != 1 || r.failed[0].error != want) {
          fprintf(stderr, "%s\n", r.failed.empty() ? "removed" : r.failed[0].error.c_str());
          ++bad;
        }
      }
      return bad == 0 && There(nm + "/r/m/keep") ? 0 : 1;
    });
  });
  if (rc == 77) GTEST_SKIP() << "no private mount namespace here (unshare or mount refused)";
  EXPECT_EQ(rc, 0);
}

// While a folder goes to the Trash, another thread keeps exchanging it with
// a folder of huge files. freed_bytes is what reached the Trash, never what
// was measured before a swap.
TEST(DeleteTest, TrashCountsWhatArrivedWhateverWasSwappedIn) {
  for (int iteration = 0; iteration < 15; ++iteration) {
    TempTree t;
    t.File("proj/node_modules/small", 6);
    for (int i = 0; i < 4; ++i) t.File("proj/other/big" + std::to_string(i), uint64_t{10} << 30);
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      const int dfd = open(t.Path("proj").c_str(), O_RDONLY | O_DIRECTORY);
      while (!stop) renameat2(dfd, "node_modules", dfd, "other", RENAME_EXCHANGE);
      close(dfd);
    });
    NullSink sink;
    const DeleteReport r = RunDelete({t.Path("proj/node_modules")}, false, &sink);
    stop = true;
    swapper.join();
    if (r.ok != 1) continue;  // the race may also make the move fail
    // Whichever folder went, the figure is its own.
    const bool small_went =
        There(t.Path("proj/other/big0")) != There(t.Path("proj/node_modules/big0"))
            ? !There(t.Path("proj/node_modules/small")) && !There(t.Path("proj/other/small"))
            : false;
    // Nothing is claimed when the item found in the Trash is not the one
    // looked at before the move.
    const uint64_t went = small_went ? 6u : uint64_t{40} << 30;
    EXPECT_TRUE(r.freed_bytes == went || r.freed_bytes == 0)
        << "iteration " << iteration << " freed " << r.freed_bytes;
  }
}

// A bind mount of the folder above, made after the mount inside it, does not
// show that mount; it is found all the same, in both modes.
TEST(DeleteTest, MountSeenThroughABindMountThatHidesIt) {
  TempTree t;
  t.File("victim/keep", 7);
  t.File("a/proj/node_modules/f", 1);
  t.Dir("a/proj/node_modules/sub");
  t.Dir("b");
  const std::string via_b = t.Path("b/proj/node_modules");
  const int rc = testing::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(t.Path("victim").c_str(), t.Path("a/proj/node_modules/sub").c_str(), nullptr, MS_BIND,
              nullptr) != 0 ||
        mount(t.Path("a").c_str(), t.Path("b").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return 77;
    }
    int bad = 0;
    for (bool permanent : {false, true}) {
      NullSink sink;
      const DeleteReport r = RunDelete({via_b}, permanent, &sink);
      const std::string want =
          "A file system is mounted at " + via_b + "/sub; it is left untouched";
      if (r.failed.size() != 1 || r.failed[0].error != want) {
        fprintf(stderr, "%s\n", r.failed.empty() ? "removed" : r.failed[0].error.c_str());
        ++bad;
      }
    }
    return bad == 0 && There(t.Path("a/proj/node_modules/f")) &&
                   There(t.Path("a/proj/node_modules/sub/keep"))
               ? 0
               : 1;
  });
  if (rc == 77) GTEST_SKIP() << "no private mount namespace here (unshare or mount refused)";
  EXPECT_EQ(rc, 0);
}

// Entries planted in the Trash beforehand (a hard link to the item under the
// next name GIO would pick, a FIFO as its info file) neither stall the move's
// check nor are taken for the item.
TEST(DeleteTest, PlantedTrashEntriesAreNotTakenForTheItem) {
  TempTree t;
  t.File("p/f", 777);
  const std::string files = TrashDir() + "/files", info = TrashDir() + "/info";
  fs::create_directories(files);
  fs::create_directories(info);
  fs::remove(files + "/f");
  fs::remove(info + "/f.trashinfo");
  ASSERT_EQ(link(t.Path("p/f").c_str(), (files + "/f.2").c_str()), 0);
  ASSERT_EQ(mkfifo((info + "/f.2.trashinfo").c_str(), 0600), 0);
  NullSink sink;
  const DeleteReport r = RunDelete({t.Path("p/f")}, false, &sink);
  EXPECT_EQ(r.ok, 1u) << (r.failed.empty() ? "" : r.failed[0].error);
  EXPECT_FALSE(There(t.Path("p/f")));
  EXPECT_TRUE(There(files + "/f.2"));
  fs::remove(files + "/f.2");
  fs::remove(info + "/f.2.trashinfo");
}

// One path rule for both modes: a path whose text could name a folder other
// than the one it ends with is refused before anything moves.
TEST(DeleteTest, DotComponentsAndRootAreRefusedInBothModes) {
  for (bool permanent : {false, true}) {
    TempTree t;
    t.File("p/dist/f", 1);
    t.File("p/keep", 1);
    t.File("outside/sub/x", 1);
    t.File("outside/node_modules/y", 1);
    t.Link(t.Path("outside/sub"), "p/link");
    const std::vector<std::string> refused = {
        "",
        "/",
        "//",
        t.Path("p/dist/."),
        t.Path("p/dist/./"),
        t.Path("p/dist/.."),
        t.Path("p/dist/../"),
        // The kernel would resolve ".." after the link: outside/node_modules.
        t.Path("p/link/../node_modules"),
        t.Path("p/dist/../dist"),
        ".",
        "..",
    };
    NullSink sink;
    const DeleteReport r = RunDelete(refused, permanent, &sink);
    EXPECT_EQ(r.ok, 0u);
    EXPECT_EQ(r.freed_bytes, 0u);
    ASSERT_EQ(r.failed.size(), refused.size());
    for (size_t i = 0; i < refused.size(); ++i) {
      EXPECT_EQ(r.failed[i].path, refused[i]);
      EXPECT_EQ(r.failed[i].error, "Invalid argument (os error 22)") << refused[i];
    }
    for (const char* kept : {"p/dist/f", "p/keep", "outside/sub/x", "outside/node_modules/y"}) {
      EXPECT_TRUE(There(t.Path(kept))) << kept << (permanent ? " permanent" : " trash");
    }
    // A "." inside the path and a trailing separator name the folder itself.
    const DeleteReport ok = RunDelete({t.Path("p/./dist/")}, permanent, &sink);
    EXPECT_EQ(ok.ok, 1u) << (ok.failed.empty() ? "" : ok.failed[0].error);
    EXPECT_FALSE(There(t.Path("p/dist")));
  }
  EXPECT_EQ(Remove("/").message(), "Invalid argument (os error 22)");
}

TEST(RemoveTreeTest, PathLongerThanPathMax) {
  TempTree t;
  int fd = open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = t.root();
  for (int i = 0; i < 250; ++i) {
    const std::string name(30, 'a' + i % 26);
    mkdirat(fd, name.c_str(), 0755);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    path += "/" + name;
  }
  mkdirat(fd, "node_modules", 0755);
  close(openat(fd, "node_modules/f", O_WRONLY | O_CREAT, 0644));
  close(fd);
  path += "/node_modules";
  ASSERT_GT(path.size(), 4096u);
  NullSink sink;
  const DeleteReport r = RunDelete({path}, true, &sink);
  EXPECT_EQ(r.ok, 1u) << (r.failed.empty() ? "" : r.failed[0].error);
  EXPECT_FALSE(platform::Exists(path));
}

TEST(RemoveTreeTest, ReadOnlyFoldersAreRemoved) {
  for (const Removal how : kRemovals) {
    TempTree t;
    t.Dir("owned");
    // As root the permission bits would not matter: do it as an ordinary user.
    if (testing::IsRoot()) {
      ASSERT_EQ(chown(t.Path("owned").c_str(), 65534, 65534), 0);
    }
    const std::string dir = t.Path("owned/dist");
    const int rc = testing::RunAsNobody([&] {
      fs::create_directories(dir + "/a/b");
      std::ofstream(dir + "/a/b/f") << "x";
      std::ofstream(dir + "/a/g") << "y";
      fs::create_directories(dir + "/c/d");
      fs::create_directories(dir + "/e/f");
      for (const char* p : {"/a/b/f", "/a/g"}) chmod((dir + p).c_str(), 0444);
      // Read-only, read-only without search, and shut entirely.
      chmod((dir + "/c").c_str(), 0444);
      chmod((dir + "/e").c_str(), 0);
      for (const char* p : {"/a/b", "/a", ""}) chmod((dir + p).c_str(), 0555);
      const Status st = Remove(dir, how);
      if (!st.ok()) fprintf(stderr, "%s\n", st.message().c_str());
      return st.ok() && !There(dir) ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
  }
}

TEST(RemoveTreeTest, DeepTreeWithFewFds) {
  for (const Removal how : kRemovals) {
    TempTree t;
    t.Dir("deep");
    int fd = open(t.Path("deep").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 3000; ++i) {
      mkdirat(fd, "d", 0755);
      close(openat(fd, "f", O_WRONLY | O_CREAT, 0644));
      const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
    }
    close(fd);
    const int rc =
        testing::RunWithFdBudget(40, [&] { return Remove(t.Path("deep"), how).ok() ? 0 : 1; });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(There(t.Path("deep")));
  }
}

// Shared out over the pool, a removal takes the same things and frees the
// same bytes as alone, whatever the tree's shape: wide at the top, narrow
// for some levels and then wide, a long chain, with files, links (never
// followed) and hard links at every level.
TEST(RemoveTreeTest, OnThePoolTheSameAsAlone) {
  const struct {
    const char* shape;
    std::vector<int> fan_out;  // folders per folder, level by level
  } shapes[] = {
      {"wide", {200}},
      {"narrow then wide", {1, 3, 60, 2}},
      {"chain", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"empty", {}},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.shape);
    FreedSpace freed[2];
    for (const Removal how : kRemovals) {
      TempTree t;
      t.File("outside/keep", 5);
      t.File("outside/linked", 7);
      std::vector<std::string> level = {"dist"};
      t.Dir("dist");
      for (size_t depth = 0; depth <= shape.fan_out.size(); ++depth) {
        std::vector<std::string> next;
        for (size_t i = 0; i < level.size(); ++i) {
          const std::string& d = level[i];
          t.File(d + "/f", 100 + depth);
          if (i % 7 == 0) {
            t.Link(t.Path("outside"), d + "/out");
            ASSERT_EQ(link(t.Path("outside/linked").c_str(), t.Path(d + "/hard").c_str()), 0);
          }
          if (depth == shape.fan_out.size()) continue;
          for (int k = 0; k < shape.fan_out[depth]; ++k) {
            next.push_back(d + "/d" + std::to_string(k));
            t.Dir(next.back());
          }
        }
        level = std::move(next);
      }
      FreedSpace got;
      const Status st = how == Removal::kInParallel
                            ? RemoveTreeInParallel(t.Path("dist"), nullptr, &got, nullptr)
                            : RemoveTree(t.Path("dist"), &got);
      EXPECT_TRUE(st.ok()) << st.message();
      EXPECT_FALSE(There(t.Path("dist")));
      EXPECT_TRUE(There(t.Path("outside/keep")));
      EXPECT_TRUE(There(t.Path("outside/linked")));
      freed[how == Removal::kInParallel] = got;
    }
    EXPECT_EQ(freed[0].bytes, freed[1].bytes);
    EXPECT_GT(freed[0].bytes, 0u);
    // Folders give their space back too, counted once whoever removed them.
    EXPECT_EQ(freed[0].disk, freed[1].disk);
    EXPECT_GT(freed[0].disk, 0u);
  }
}

// Threads for RemoveTree's pool, whatever the process's handle limit.
class TestPool final : public RemovalPool {
 public:
  size_t Concurrency() const override { return 8; }
  void ForEach(size_t count, const std::function<void(size_t)>& body) override {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
      threads.emplace_back([&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) body(i);
      });
    }
    for (std::thread& t : threads) t.join();
  }
};

// With few handles to spare, the parts cannot all walk at once: the removal
// goes on alone from what is left, as a removal without a pool does.
TEST(RemoveTreeTest, OnThePoolShortOfHandlesItGoesOnAlone) {
  const struct { int folders, depth, budget; } cases[] = {{31, 5, 48}, {64, 40, 20}, {300, 3, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.folders) + " x " + std::to_string(c.depth));
    TempTree t;
    for (int i = 0; i < c.folders; ++i) {
      std::string chain = "dist/c" + std::to_string(i);
      for (int d = 0; d < c.depth; ++d) chain += "/l";
      t.File(chain + "/f", 3);
    }
    const int rc = testing::RunWithFdBudget(c.budget, [&] {
      TestPool pool;
      FreedSpace freed;
      const Status st = RemoveTree(t.Path("dist"), &freed, nullptr, &pool);
      if (!st.ok()) fprintf(stderr, "%s\n", st.message().c_str());
      return st.ok() && freed.bytes == 3u * c.folders ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(There(t.Path("dist")));
  }
}

// Two names of one file in two parts taken at once: each part may see the
// other name still there, and the file must still count, once.
TEST(RemoveTreeTest, OnThePoolHardLinksAcrossPartsCountOnce) {
  for (int round = 0; round < 3; ++round) {
    TempTree t;
    uint64_t want = 0;
    for (int p = 0; p < 64; p += 2) {
      for (int i = 0; i < 100; ++i) {
        const std::string a = "dist/p" + std::to_string(p) + "/f" + std::to_string(i);
        const std::string b = "dist/p" + std::to_string(p + 1) + "/f" + std::to_string(i);
        t.File(a, 1000);
        t.Dir("dist/p" + std::to_string(p + 1));
        ASSERT_EQ(link(t.Path(a).c_str(), t.Path(b).c_str()), 0);
        want += 1000;
      }
    }
    t.File("outside/keep", 77);
    ASSERT_EQ(link(t.Path("outside/keep").c_str(), t.Path("dist/p5/keep").c_str()), 0);
    TestPool pool;
    FreedSpace freed;
    ASSERT_TRUE(RemoveTree(t.Path("dist"), &freed, nullptr, &pool).ok());
    EXPECT_EQ(freed.bytes, want) << "round " << round;
    EXPECT_TRUE(There(t.Path("outside/keep")));
  }
}

// A part that fails stops the removal: the failure is the removal's, and
// what could not be removed stays. Shown as an ordinary user, with a folder
// of root's inside the tree.
// What a removal frees stops at the largest figure rather than wrap: sparse
// files of 2^63 - 1 bytes, enough of them in enough folders that a pool
// shares them out, and three bytes more. Measured before, removed alone, on a
// pool, and by a clean of two such folders, whose events never go back.
TEST(DeleteTest, FreedBytesStopAtTheLargestFigure) {
  constexpr uint64_t kHuge = INT64_MAX;
  TempTree t;
  t.Dir("vol");
  const int rc = testing::WithFreshMount(t.Path("vol"), "tmpfs", "size=4m", [&] {
    const auto make = [&](const std::string& dir) {
      for (int i = 0; i < 40; ++i) t.File(dir + "/d" + std::to_string(i) + "/h", kHuge);
      t.File(dir + "/s", 3);
      return t.Path(dir);
    };
    int failures = 0;
    const auto expect = [&](const char* what, uint64_t got) {
      if (got == UINT64_MAX) return;
      fprintf(stderr, "%s: %llu\n", what, static_cast<unsigned long long>(got));
      ++failures;
    };
    FreedSpace measured;
    if (!MeasureForRemoval(make("vol/measured"), &measured).ok()) return 100;
    expect("measured", measured.bytes);

    FreedSpace freed;
    if (!RemoveTree(make("vol/alone"), &freed).ok()) return 101;
    expect("alone", freed.bytes);
    TestPool pool;
    if (!RemoveTree(make("vol/pool"), &freed, nullptr, &pool).ok()) return 102;
    expect("on a pool", freed.bytes);

    testing::RecordingSink sink;
    const DeleteReport r = RunDelete({make("vol/a/dist"), make("vol/b/dist")}, true, &sink, {}, {},
                                     std::chrono::milliseconds(0));
    if (r.ok != 2) return 103;
    expect("clean", r.freed_bytes);
    uint64_t before = 0;
    for (const auto& e : sink.events()) {
      if (e.progress.bytes_so_far < before) {
        fprintf(stderr, "event went back to %llu\n",
                static_cast<unsigned long long>(e.progress.bytes_so_far));
        ++failures;
      }
      before = e.progress.bytes_so_far;
    }
    expect("last event", before);
    return failures;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
}

TEST(RemoveTreeTest, OnThePoolAFailingPartFailsTheRemoval) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to plant a folder the user cannot empty";
  TempTree t;
  t.Dir("owned");
  const std::string dir = t.Path("owned/dist");
  for (int i = 0; i < 40; ++i) t.File("owned/dist/d" + std::to_string(i) + "/f", 10);
  t.File("owned/dist/d17/roots/keep", 3);
  ASSERT_EQ(std::system(("chown -R 65534:65534 '" + t.Path("owned") + "' && chown 0:0 '" + dir +
                         "/d17/roots' && chmod 755 '" + dir + "/d17/roots'")
                            .c_str()),
            0);
  const int rc = testing::RunAsNobody([&] {
    const Status st = Remove(dir, Removal::kInParallel);
    if (st.ok()) return 1;
    if (st.message().find("Permission denied") == std::string::npos) {
      fprintf(stderr, "%s\n", st.message().c_str());
      return 2;
    }
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(There(dir + "/d17/roots/keep"));
}

// While the removal runs, another thread keeps swapping the folders inside
// the tree for links to a folder outside it and back. The listing's idea of
// an entry's type goes stale between reading and opening it; the outside
// folder must never be touched, whatever the interleaving.
TEST(RemoveTreeTest, SwappingFoldersForLinksNeverLeadsOutside) {
  constexpr int kSubs = 64;
  for (int iteration = 0; iteration < 60; ++iteration) {
    const Removal how = kRemovals[iteration % 2];
    TempTree t;
    for (int i = 0; i < 20; ++i) t.File("outside/keep" + std::to_string(i), 1);
    for (int i = 0; i < kSubs; ++i) {
      for (int j = 0; j < 3; ++j)
        t.File("tree/s" + std::to_string(i) + "/f" + std::to_string(j), 1);
    }
    t.Dir("moved");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      const std::string outside = t.Path("outside");
      while (!stop) {
        for (int i = 0; i < kSubs; ++i) {
          const std::string sub = t.Path("tree/s" + std::to_string(i));
          const std::string away = t.Path("moved/s" + std::to_string(i));
          if (rename(sub.c_str(), away.c_str()) == 0) symlink(outside.c_str(), sub.c_str());
        }
        usleep(50);
        for (int i = 0; i < kSubs; ++i) {
          const std::string sub = t.Path("tree/s" + std::to_string(i));
          const std::string away = t.Path("moved/s" + std::to_string(i));
          if (unlink(sub.c_str()) == 0 || errno == ENOENT) rename(away.c_str(), sub.c_str());
        }
        usleep(50);
      }
    });
    Remove(t.Path("tree"), how);  // may fail: the tree keeps changing
    stop = true;
    swapper.join();
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(There(t.Path("outside/keep" + std::to_string(i)))) << "iteration " << iteration;
    }
  }
}

std::string ReadFile(const std::string& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TrashTest, MovedWithTrashInfoAndRestorable) {
  TempTree t;
  t.File("proj/dist/app.apk", 64);
  const std::string path = t.Path("proj/dist");
  NullSink sink;
  const DeleteReport r = RunDelete({path}, false, &sink);
  ASSERT_EQ(r.ok, 1u) << (r.failed.empty() ? "" : r.failed[0].error);
  EXPECT_EQ(r.freed_bytes, 64u);
  EXPECT_FALSE(There(path));

  // Find our item among whatever else this private Trash holds.
  std::string info_file;
  for (const auto& e : fs::directory_iterator(TrashDir() + "/info")) {
    if (ReadFile(e.path()).find("Path=" + path + "\n") != std::string::npos) {
      info_file = e.path();
    }
  }
  ASSERT_FALSE(info_file.empty());
  const std::string info = ReadFile(info_file);
  EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
  const std::string name = fs::path(info_file).stem();
  const std::string trashed = TrashDir() + "/files/" + name;
  EXPECT_TRUE(There(trashed + "/app.apk"));

  // Restoring is moving it back.
  ASSERT_EQ(rename(trashed.c_str(), path.c_str()), 0);
  EXPECT_EQ(fs::file_size(path + "/app.apk"), 64u);
}

TEST(TrashTest, UnresolvableAndRootPathsFailWithoutDeleting) {
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/", "Trash operation failed: TargetedRoot"},
      {"", "Trash operation failed: CanonicalizePath { original: \"\" }"},
      {"/no/such/parent/x",
       "Trash operation failed: CanonicalizePath { original: \"/no/such/parent\" }"},
  };
  for (const auto& c : cases) EXPECT_EQ(MoveToTrash(c.path).message(), c.error);
}

}  // namespace
}  // namespace vornix
