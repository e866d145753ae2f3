// Discovery, measurement, project attribution and the scan on real trees.
#include "scanner/scan.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "cleaner/delete.h"
#include "platform/fs.h"
#include "scanner/catalogue.h"
#include "scanner/discover.h"
#include "scanner/measure.h"
#include "scanner/measurer.h"
#include "scanner/paths.h"
#include "scanner/read_ahead.h"
#include "scanner/tally.h"
#include "test_util.h"

namespace vornix {
namespace {

using testing::Relative;
using testing::TempTree;

std::vector<std::string> Found(const TempTree& t, const std::vector<std::string>& targets = {}) {
  NullSink sink;
  return Relative(t.root(),
                  Discover(t.root(), targets.empty() ? DefaultTargets() : targets, &sink).found);
}

TEST(DiscoverTest, FindsTargetsWithoutEnteringThem) {
  TempTree t;
  t.Dir("project/node_modules/pkg/node_modules");
  t.Dir("project/src/build");
  t.Dir("Node_Modules");
  t.Dir("env");
  t.Dir("x/.venv");
  t.Dir("x/venv");
  t.Dir("real");
  t.Link("real", "linked/node_modules");     // a link named like a target
  t.Link(t.root() + "/project", "loop/up");  // a link back up: never entered
  const std::vector<std::string> found = Found(t);
  const std::set<std::string> got(found.begin(), found.end());
  EXPECT_EQ(got, (std::set<std::string>{"project/node_modules", "project/src/build", "x/.venv",
                                        "x/venv"}));
  EXPECT_EQ(found.size(), got.size());
}

TEST(DiscoverTest, CallerTargetsReplaceTheDefaults) {
  TempTree t;
  t.Dir("a/Build");
  t.Dir("a/build");
  t.Dir("b/node_modules/dist");
  EXPECT_EQ(Found(t, {"Build"}), std::vector<std::string>{"a/Build"});
  EXPECT_EQ(Found(t, {"dist"}), std::vector<std::string>{"b/node_modules/dist"});
}

TEST(DiscoverTest, EmptyTargetEntryMatchesNothing) {
  TempTree t;
  t.Dir("a/b");
  EXPECT_TRUE(Found(t, {""}).empty());
  EXPECT_EQ(Found(t, {"", "b"}), std::vector<std::string>{"a/b"});
}

TEST(DiscoverTest, RootItselfIsNeverMatched) {
  TempTree t;
  t.Dir("node_modules/a/node_modules");
  NullSink sink;
  const std::string root = t.Path("node_modules");
  EXPECT_EQ(Relative(root, Discover(root, DefaultTargets(), &sink).found),
            std::vector<std::string>{"a/node_modules"});
}

TEST(DiscoverTest, FoundPathsKeepTheRootText) {
  TempTree t;
  t.Dir("app/node_modules");
  NullSink sink;
  for (const std::string& root : {t.root() + "/", t.root() + "//.", t.root()}) {
    const auto found = Discover(root, DefaultTargets(), &sink).found;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].substr(0, root.size()), root);
    EXPECT_EQ(found[0].substr(root.size()),
              root.back() == '/' ? "app/node_modules" : "/app/node_modules");
  }
}

TEST(DiscoverTest, EventEvery48FoldersEntered) {
  const struct {
    int folders;
    std::vector<uint64_t> visited;
  } cases[] = {{47, {}}, {48, {48}}, {95, {48}}, {96, {48, 96}}};
  for (const auto& c : cases) {
    TempTree t;
    t.Dir("node_modules");
    for (int i = 0; i < c.folders; ++i) t.Dir("d" + std::to_string(i));
    testing::RecordingSink sink;
    const Discovery d = Discover(t.root(), DefaultTargets(), &sink);
    EXPECT_EQ(d.visited, static_cast<uint64_t>(c.folders));
    std::vector<uint64_t> visited;
    for (const auto& e : sink.events()) {
      EXPECT_EQ(e.name, "scan-progress");
      EXPECT_EQ(e.progress.phase, "discover");
      EXPECT_EQ(e.progress.done, 0u);
      EXPECT_EQ(e.progress.total, 0u);
      EXPECT_EQ(e.progress.bytes_so_far, 0u);
      visited.push_back(e.progress.visited);
    }
    EXPECT_EQ(visited, c.visited) << c.folders;
    // `current` is the folder entered when the count reached 48, and `found`
    // the targets met before it, in listing order.
    platform::DirReader r = platform::DirReader::Open(t.root(), true);
    platform::DirEntry e;
    std::vector<std::string> order;
    while (r.Next(&e)) order.push_back(std::string(e.name));
    uint64_t entered = 0, found_before = 0;
    for (const std::string& name : order) {
      if (name == "node_modules") {
        ++found_before;
        continue;
      }
      if (++entered == 48) {
        ASSERT_FALSE(sink.events().empty());
        EXPECT_EQ(sink.events()[0].progress.current, t.root() + "/" + name);
        EXPECT_EQ(sink.events()[0].progress.found, found_before);
        break;
      }
    }
  }
}

TEST(DiscoverTest, UnreadableFolderIsCountedAndSkipped) {
  TempTree t;
  t.Dir("locked/node_modules");
  t.Dir("open/node_modules");
  ASSERT_EQ(chmod(t.Path("locked").c_str(), 0), 0);
  const int rc = testing::RunAsNobody([&] {
    NullSink sink;
    const Discovery d = Discover(t.root(), DefaultTargets(), &sink);
    const bool ok =
        d.visited == 2 && d.found == std::vector<std::string>{t.Path("open/node_modules")};
    return ok ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST(DiscoverTest, NonUtf8NamesAreMatchedAsText) {
  TempTree t;
  t.Dir("bad\xFFname/node_modules");
  t.Dir("x/\xFF");  // a target list entry of U+FFFD matches an invalid byte
  NullSink sink;
  EXPECT_EQ(Relative(t.root(), Discover(t.root(), DefaultTargets(), &sink).found),
            std::vector<std::string>{"bad\xFFname/node_modules"});
  EXPECT_EQ(Relative(t.root(), Discover(t.root(), {"\xEF\xBF\xBD"}, &sink).found),
            std::vector<std::string>{"x/\xFF"});
}

// A chain of `depth` nested folders named "d", with `leaf` at the bottom.
std::string MakeDeep(const std::string& base, int depth) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  std::string rel;
  for (int i = 0; i < depth; ++i) {
    mkdirat(fd, "d", 0755);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    rel += i ? "/d" : "d";
  }
  mkdirat(fd, "node_modules", 0755);
  const int nm = openat(fd, "node_modules", O_RDONLY | O_DIRECTORY);
  const int f = openat(nm, "x.apk", O_WRONLY | O_CREAT, 0644);
  ftruncate(f, 5);
  close(f);
  close(nm);
  close(fd);
  return rel;
}

TEST(DiscoverTest, SurvivesVeryDeepTreesWithFewFds) {
  TempTree t;
  t.Dir("deep");
  const std::string rel = MakeDeep(t.Path("deep"), 3000);
  const int rc = testing::RunWithFdBudget(80, [&] {
    NullSink sink;
    const Discovery d = Discover(t.root(), DefaultTargets(), &sink);
    return d.found.size() == 1 && d.found[0] == t.Path("deep/" + rel + "/node_modules") &&
                   d.visited == 3001
               ? 0
               : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST(MeasureTest, SizesFollowTheListingRules) {
  TempTree t;
  t.File("dist/a", 100);
  t.File("dist/sub/deeper/b", 1u << 30);  // sparse: logical length counts
  t.Dir("dist/empty");
  t.File("outside/big", 5000);
  t.Link(t.Path("outside"), "dist/dirlink");
  t.Link(t.Path("outside/big"), "dist/filelink");
  ASSERT_EQ(link(t.Path("dist/a").c_str(), t.Path("dist/hard").c_str()), 0);  // counted twice
  ASSERT_EQ(mkfifo(t.Path("dist/fifo").c_str(), 0644), 0);  // size 0, never opened
  EXPECT_EQ(MeasureTree(t.Path("dist"), nullptr), 200u + (1u << 30));
  // The path itself is followed; a plain file measures as itself; missing is 0.
  t.Link(t.Path("dist"), "distlink");
  EXPECT_EQ(MeasureTree(t.Path("distlink"), nullptr), 200u + (1u << 30));
  EXPECT_EQ(MeasureTree(t.Path("outside/big"), nullptr), 5000u);
  EXPECT_EQ(MeasureTree(t.Path("nope"), nullptr), 0u);
  EXPECT_EQ(MeasureTree(t.Path("dist/fifo"), nullptr), 0u);
}

TEST(MeasureTest, ArtifactsInWalkOrderUpToThree) {
  TempTree t;
  t.File("dist/only/sub/deeper/tool.AppImage", 1);
  std::vector<std::string> artifacts;
  EXPECT_EQ(MeasureTree(t.Path("dist"), &artifacts), 1u);
  EXPECT_EQ(artifacts, std::vector<std::string>{"tool.AppImage"});

  // Five artifacts: three are kept, in the order the walk meets them.
  TempTree u;
  for (const char* n : {"a.APK", "b.msi", "c.txt", "d.deb", "e.rpm", ".apk", "f.apk.bak"}) {
    u.File(std::string("dist/") + n, 10);
  }
  u.File("dist/x/a.APK", 10);  // same name elsewhere is listed again
  std::vector<std::string> walk_order;
  {
    platform::DirReader r = platform::DirReader::Open(u.Path("dist"), true);
    platform::DirEntry e;
    std::vector<std::pair<std::string, bool>> entries;
    while (r.Next(&e))
      entries.push_back({std::string(e.name), e.kind == platform::EntryKind::kDirectory});
    for (const auto& [name, is_dir] : entries) {
      if (is_dir) {
        walk_order.push_back("a.APK");
      } else if (HasArtifactExtension(name)) {
        walk_order.push_back(name);
      }
    }
  }
  walk_order.resize(3);
  std::vector<std::string> got;
  EXPECT_EQ(MeasureTree(u.Path("dist"), &got), 80u);
  EXPECT_EQ(got, walk_order);
}

TEST(MeasureTest, UnreadableSubfolderIsSkipped) {
  TempTree t;
  t.File("dist/a", 10);
  t.File("dist/locked/b", 1000);
  t.File("dist/z/c", 1);
  ASSERT_EQ(chmod(t.Path("dist/locked").c_str(), 0), 0);
  EXPECT_EQ(
      testing::RunAsNobody([&] { return MeasureTree(t.Path("dist"), nullptr) == 11 ? 0 : 1; }), 0);
}

TEST(MeasureTest, DeepTreeWithAtMostTenDirectoryFds) {
  TempTree t;
  t.Dir("target");
  MakeDeep(t.Path("target"), 3000);
  for (int i = 0; i < 20; ++i) t.File("target/d/f" + std::to_string(i), 1);
  // The walker may hold 10 directory fds; give it exactly that much room.
  const int rc = testing::RunWithFdBudget(10, [&] {
    std::vector<std::string> artifacts;
    return MeasureTree(t.Path("target"), &artifacts) == 25 &&
                   artifacts == std::vector<std::string>{"x.apk"}
               ? 0
               : 1;
  });
  EXPECT_EQ(rc, 0);
}

// What discovery found below a root, and the records of its found folders.
struct Measured {
  Discovery discovery;
  std::vector<FoundDir> records;
};

// Measures what discovery finds below `root` as the scan does: each found
// folder is handed to the measurer, with the identity it had, as soon as it
// is found; `before_add`, when given, sees it first. With `io_arena`, the
// measurer hears that the disk is read once `disk_bound_from` folders were
// found, so that both pools measure. Only the measurer's events reach `sink`.
Measured MeasureAsTheScanDoes(const std::string& root, ProgressSink* sink,
                              const std::function<void(const std::string&)>& before_add = {},
                              tbb::task_arena* io_arena = nullptr, size_t disk_bound_from = 0) {
  std::atomic<bool> disk_bound{false};
  Measurer measurer(sink, {}, io_arena ? &disk_bound : nullptr, io_arena);
  NullSink discovering;
  size_t found = 0;
  Measured out;
  out.discovery = Discover(root, DefaultTargets(), &discovering,
                           [&](const std::string& path, const platform::Identity& id) {
                             if (io_arena && found++ == disk_bound_from) disk_bound.store(true);
                             if (before_add) before_add(path);
                             measurer.Add(path, id);
                           });
  out.records = measurer.Finish();
  return out;
}

// Measured on the pool, or, once the disk is found to be read, on the pool
// for disk-bound work: the same records, in found order, with one event each.
TEST(MeasurerTest, RecordsInFoundOrderWithOneEventEach) {
  TempTree t;
  std::map<std::string, int> number;  // of each found folder, by path
  uint64_t sum = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string dir = "p" + std::to_string(i) + (i % 2 ? "/node_modules" : "/dist");
    t.File(dir + "/f.apk", 10 * i);
    number[t.Path(dir)] = i;
    sum += 10 * i;
  }
  for (const bool disk_bound : {false, true}) {
    SCOPED_TRACE(disk_bound ? "disk-bound" : "cached");
    testing::RecordingSink sink;
    tbb::task_arena io_arena(8);
    // Half before the news, half after: both pools at once.
    const Measured m = MeasureAsTheScanDoes(t.root(), &sink, {}, disk_bound ? &io_arena : nullptr,
                                            number.size() / 2);
    const std::vector<FoundDir>& recs = m.records;
    ASSERT_EQ(m.discovery.found.size(), number.size());
    ASSERT_EQ(recs.size(), number.size());
    for (size_t n = 0; n < recs.size(); ++n) {
      const std::string& found = m.discovery.found[n];
      ASSERT_TRUE(number.count(found)) << found;
      const int i = number.at(found);
      EXPECT_EQ(recs[n].path, found);
      EXPECT_EQ(recs[n].bytes, 10u * i);
      EXPECT_EQ(recs[n].kind, i % 2 ? "node_modules" : "dist");
      EXPECT_EQ(recs[n].artifacts.size(), i % 2 ? 0u : 1u);  // none for node_modules
      EXPECT_EQ(m.discovery.projects[n], "p" + std::to_string(i));
    }
    std::set<uint64_t> dones;
    uint64_t max_bytes = 0;
    for (const auto& e : sink.events()) {
      EXPECT_EQ(e.progress.phase, "size");
      EXPECT_EQ(e.progress.total, 40u);
      EXPECT_EQ(e.progress.found, 40u);
      EXPECT_EQ(e.progress.visited, 0u);
      dones.insert(e.progress.done);
      max_bytes = std::max(max_bytes, e.progress.bytes_so_far);
    }
    EXPECT_EQ(sink.events().size(), 40u);
    EXPECT_EQ(dones.size(), 40u);
    EXPECT_EQ(*dones.begin(), 1u);
    EXPECT_EQ(*dones.rbegin(), 40u);
    EXPECT_EQ(max_bytes, sum);
  }

  TempTree nothing;
  nothing.File("src/main.c", 1);
  testing::RecordingSink none;
  EXPECT_TRUE(MeasureAsTheScanDoes(nothing.root(), &none).records.empty());
  EXPECT_TRUE(none.events().empty());
}

// Discovery meets one folder under two names when folders are exchanged while
// it walks, and both names may lead to it by the time each is measured (a
// link on the way stands for that here): it counts once, under the name it
// was found by first, and the other record is told as moved.
TEST(MeasurerTest, FolderFoundUnderTwoNamesCountsOnce) {
  TempTree t;
  t.File("p/node_modules/f", 100);
  t.Link(t.Path("p"), "q");
  platform::EntryInfo info;
  ASSERT_TRUE(platform::StatPath(t.Path("p/node_modules"), &info).ok());
  testing::RecordingSink sink;
  Measurer measurer(&sink);
  measurer.Add(t.Path("p/node_modules"), info.id);
  measurer.Add(t.Path("q/node_modules"), info.id);
  const std::vector<FoundDir> recs = measurer.Finish();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].bytes, 100u);
  EXPECT_EQ(recs[0].incomplete, "");
  EXPECT_EQ(recs[1].bytes, 0u);
  EXPECT_EQ(recs[1].incomplete, platform::MovedStatus().message());
  uint64_t most = 0;
  for (const auto& e : sink.events()) most = std::max(most, e.progress.bytes_so_far);
  EXPECT_EQ(most, 100u);
}

// Removed between being found and being measured.
TEST(MeasurerTest, VanishedFolderStillGetsItsRecordAndEvent) {
  TempTree t;
  t.File(".git", 0);
  t.File("gone/dist/x.apk", 7);
  testing::RecordingSink sink;
  const Measured m = MeasureAsTheScanDoes(t.root(), &sink, [&](const std::string& path) {
    ASSERT_EQ(unlink((path + "/x.apk").c_str()), 0);
    ASSERT_EQ(rmdir(path.c_str()), 0);
  });
  const auto& recs = m.records;
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].path, t.Path("gone/dist"));
  EXPECT_EQ(recs[0].bytes, 0u);
  EXPECT_TRUE(recs[0].artifacts.empty());
  EXPECT_EQ(m.discovery.projects[0], std::string(LastComponent(t.root())));
  EXPECT_EQ(sink.events().size(), 1u);
}

TEST(MeasurerTest, NonUtf8PathsBecomeReplacementCharacters) {
  TempTree t;
  t.File("p\xFFq/dist/a\xFE.apk", 3);
  NullSink sink;
  const Measured m = MeasureAsTheScanDoes(t.root(), &sink);
  const auto& recs = m.records;
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].path, t.root() + "/p\xEF\xBF\xBDq/dist");
  EXPECT_EQ(m.discovery.projects[0], "p\xEF\xBF\xBDq");
  EXPECT_EQ(recs[0].artifacts, std::vector<std::string>{"a\xEF\xBF\xBD.apk"});
}

// Two folders whose names differ only in bytes that are not text would share
// one path in the report; the one whose path is not exact is listed apart, so
// that cleaning a listed path can only reach the folder measured under it.
TEST(ScanTest, FoldersWhosePathIsNotTextAreListedApart) {
  TempTree t;
  t.File("p\xFF/node_modules/big", 3000);
  t.File("p\xEF\xBF\xBD/node_modules/small", 6);
  t.File("q/dist/f", 1);
  NullSink sink;
  ScanReport report;
  ASSERT_TRUE(RunScan(t.root(), {}, &sink, &report).ok());
  const std::string twin = t.root() + "/p\xEF\xBF\xBD/node_modules";
  ASSERT_EQ(report.dirs.size(), 2u);
  EXPECT_EQ(report.dirs[0].path, twin);
  EXPECT_EQ(report.dirs[0].bytes, 6u);
  EXPECT_EQ(report.total_bytes, 7u);
  EXPECT_EQ(report.total_count, 2u);
  ASSERT_EQ(report.unlisted.size(), 1u);
  EXPECT_EQ(report.unlisted[0].path, twin);  // the same text: why it cannot be listed
  EXPECT_EQ(report.unlisted[0].bytes, 3000u);
  EXPECT_FALSE(report.unlisted[0].exact_path);
  // Cleaning the listed path removes the folder that was measured under it.
  const DeleteReport r = RunDelete({report.dirs[0].path}, true, &sink);
  EXPECT_EQ(r.ok, 1u);
  EXPECT_EQ(r.freed_bytes, 6u);
  EXPECT_TRUE(platform::Exists(t.Path("p\xFF/node_modules/big")));
}

// A scan under any open-file limit either sees the whole tree or names the
// folders it could not read: never a silently short report.
TEST(ScanTest, DeepTreeUnderLowFdLimitsIsWholeOrTold) {
  TempTree t;
  t.Dir("deep");
  const std::string rel = MakeDeep(t.Path("deep"), 3000);
  for (int budget : {3, 6, 12, 40}) {
    const int rc = testing::RunWithFdBudget(budget, [&] {
      NullSink sink;
      ScanReport report;
      if (!RunScan(t.root(), {}, &sink, &report).ok()) return 2;
      const bool whole = report.dirs.size() == 1 && report.dirs[0].bytes == 5 &&
                         report.dirs[0].project == "deep" && report.unread.empty();
      if (whole) return 0;
      return report.unread.empty() ? 1 : 3;
    });
    // The smallest budgets may be told, not whole; the larger must be whole.
    if (budget >= 12) {
      EXPECT_EQ(rc, 0) << "budget " << budget;
    } else {
      EXPECT_TRUE(rc == 0 || rc == 3) << "budget " << budget << " rc " << rc;
    }
  }
}

// While a deep folder is measured, another thread keeps exchanging a folder
// in the middle of it with a link to a tree of huge sparse files laid out
// with the same names. The measurement closes and reopens folders on its way
// back up; it must never count a byte from outside.
TEST(MeasureTest, FolderSwappedForALinkMidWalkNeverCountsOutside) {
  TempTree t;
  std::string mid;
  std::string rel = "dist";
  for (int i = 0; i < 30; ++i) {
    rel += "/d" + std::to_string(i);
    t.File(rel + "/f", 1);
    t.File(rel + "/s/g", 1);
    if (i == 15) mid = rel;
  }
  // outside/ mirrors what lies below `mid`, with 1 GiB files.
  const std::string below = mid.substr(0, mid.rfind('/'));
  std::string orel = "outside";
  t.File(orel + "/f", 1u << 30);
  t.File(orel + "/s/g", 1u << 30);
  for (int i = 16; i < 30; ++i) {
    orel += "/d" + std::to_string(i);
    t.File(orel + "/f", 1u << 30);
    t.File(orel + "/s/g", 1u << 30);
  }
  const uint64_t truth = MeasureTree(t.Path("dist"), nullptr);
  ASSERT_EQ(truth, 60u);
  t.Link(t.Path("outside"), below + "/evil");
  const std::string parent = t.Path(below);
  const std::string name = mid.substr(mid.rfind('/') + 1);
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const int dfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    while (!stop) {
      renameat2(dfd, name.c_str(), dfd, "evil", RENAME_EXCHANGE);
      sched_yield();
    }
    // Leave the real folder in its place.
    struct stat st;
    if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      renameat2(dfd, name.c_str(), dfd, "evil", RENAME_EXCHANGE);
    }
    close(dfd);
  });
  uint64_t worst = 0;
  for (int i = 0; i < 300; ++i) worst = std::max(worst, MeasureTree(t.Path("dist"), nullptr));
  stop = true;
  swapper.join();
  EXPECT_LE(worst, truth);
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

using testing::TempTree;

TEST(ProjectTest, NearestMarkerWinsElseFirstComponent) {
  const struct {
    std::vector<std::string> markers;  // relative to the parent of the root "code"
    std::string found;                 // relative to the root
    std::string project;
  } cases[] = {
      {{"code/shop/web/package.json"}, "shop/web/node_modules", "shop/web"},
      {{"code/shop/.git/"}, "shop/web/node_modules", "shop"},
      {{"code/shop/web/package.json", "code/shop/.git/"}, "shop/web/node_modules", "shop/web"},
      {{"code/package.json"}, "shop/web/node_modules", "code"},
      {{}, "shop/web/node_modules", "shop"},
      {{"package.json"}, "shop/web/node_modules", "shop"},  // above the root: never probed
      {{}, "node_modules", "node_modules"},
      {{"code/.git/"}, "node_modules", "code"},
      {{"code/shop/.git"}, "shop/web/node_modules", "shop"},  // a .git file counts
      {{"code/shop/web/node_modules/package.json"},
       "shop/web/node_modules",
       "shop"},  // F itself is not probed
      {{"code/shop/Makefile", "code/shop/CMakeLists.txt"}, "shop/web/dist", "shop"},
      {{"code/shop/Gemfile"}, "shop/web/dist", "shop"},
      {{"code/shop/web/requirements.txt"}, "shop/web/dist", "shop/web"},
  };
  for (const auto& c : cases) {
    TempTree t;
    t.Dir("code/" + c.found);
    for (const std::string& m : c.markers) {
      if (m.back() == '/') {
        t.Dir(m);
      } else {
        t.File(m);
      }
    }
    const std::string root = t.Path("code");
    // The scan's labels come from the listings its walk reads; a trailing
    // separator on the root changes nothing.
    for (const std::string& r : {root, root + "/"}) {
      ScanReport report;
      NullSink sink;
      ASSERT_TRUE(RunScan(r, {}, &sink, &report).ok());
      ASSERT_EQ(report.dirs.size(), 1u) << c.found;
      EXPECT_EQ(report.dirs[0].project, c.project) << c.found << " scanning " << r;
    }
  }
}

TEST(ProjectTest, DanglingMarkerDoesNotCountLinkedOneDoes) {
  TempTree t;
  t.Dir("code/a/node_modules");
  t.Dir("code/b/node_modules");
  t.File("elsewhere/package.json");
  t.Link(t.Path("missing"), "code/a/package.json");
  t.Link(t.Path("elsewhere/package.json"), "code/b/package.json");
  const std::string root = t.Path("code");
  // The label of each found folder, as discovery gives it.
  const auto labels = [&] {
    NullSink sink;
    const Discovery d = Discover(root, DefaultTargets(), &sink);
    std::map<std::string, std::string> got;
    for (size_t i = 0; i < d.found.size(); ++i)
      got[Relative(root, {d.found[i]})[0]] = d.projects[i];
    return got;
  };
  using Labels = std::map<std::string, std::string>;
  EXPECT_EQ(labels(), (Labels{{"a/node_modules", "a"}, {"b/node_modules", "b"}}));
  t.Link(t.Path("missing"), "code/.git");  // dangling at the root: not a marker either
  EXPECT_EQ(labels(), (Labels{{"a/node_modules", "a"}, {"b/node_modules", "b"}}));
  t.File("code/b/Cargo.toml");  // b also has a linked marker
  EXPECT_EQ(labels(), (Labels{{"a/node_modules", "a"}, {"b/node_modules", "b"}}));
  // With a marker at the root, only a marker that counts keeps its folder's label.
  t.File("code/go.mod");
  ASSERT_EQ(unlink(t.Path("code/b/Cargo.toml").c_str()), 0);
  EXPECT_EQ(labels(), (Labels{{"a/node_modules", "code"}, {"b/node_modules", "b"}}));
}

// A deep project: the nearest marker is found from the listings however deep
// the found folder lies, and a deeper marker-less level hands its found
// folders up to the nearest level that has one.
TEST(ProjectTest, LabelsFromTheWalkOnDeepAndWideTrees) {
  TempTree t;
  t.File("code/mono/package.json");
  t.Dir("code/mono/a/b/c/node_modules");
  t.File("code/mono/a/b/pyproject.toml");
  t.Dir("code/mono/a/b/c/d/e/dist");
  t.Dir("code/mono/x/y/dist");
  t.Dir("code/loose/y/dist");
  const std::string root = t.Path("code");
  NullSink sink;
  const Discovery d = Discover(root, DefaultTargets(), &sink);
  std::map<std::string, std::string> got;
  for (size_t i = 0; i < d.found.size(); ++i) got[Relative(root, {d.found[i]})[0]] = d.projects[i];
  const std::map<std::string, std::string> want = {
      {"mono/a/b/c/node_modules", "mono/a/b"},
      {"mono/a/b/c/d/e/dist", "mono/a/b"},
      {"mono/x/y/dist", "mono"},
      {"loose/y/dist", "loose"},
  };
  EXPECT_EQ(got, want);
}

TEST(ProjectTest, FileSystemRootLabelsWithItsText) {
  EXPECT_EQ(ProjectLabel("/code/.", "/code/."), "code");
  EXPECT_EQ(ProjectLabel("/code/..", "/code/.."), "/code/..");
  EXPECT_EQ(ProjectLabel("./", "."), "./");
  EXPECT_EQ(ProjectLabel("/", "/"), "/");
  EXPECT_EQ(ProjectLabel("/", "/usr/lib"), "usr/lib");
  EXPECT_EQ(ProjectLabel("/code/", "/code"), "code");
  EXPECT_EQ(ProjectLabel(".", "."), ".");
}

TEST(ScanTest, ReportSortedLargestFirstStableInWalkOrder) {
  TempTree t;
  t.File("app/package.json");
  t.File("app/node_modules/a", 300);
  t.File("app/dist/x.dmg", 100);
  t.Dir("app/build");
  t.Dir("lib/target");
  t.File("py/__pycache__/m.pyc", 100);
  testing::RecordingSink sink;
  ScanReport report;
  ASSERT_TRUE(RunScan(t.root(), {}, &sink, &report).ok());
  ASSERT_EQ(report.dirs.size(), 5u);
  EXPECT_EQ(report.total_count, 5u);
  EXPECT_EQ(report.total_bytes, 500u);
  EXPECT_EQ(report.dirs[0].kind, "node_modules");
  EXPECT_EQ(report.dirs[0].project, "app");
  // Equal sizes keep the discovery order.
  NullSink quiet;
  const auto order = Discover(t.root(), DefaultTargets(), &quiet).found;
  auto pos = [&](const std::string& p) {
    return std::find(order.begin(), order.end(), p) - order.begin();
  };
  for (size_t i = 1; i < report.dirs.size(); ++i) {
    const FoundDir &a = report.dirs[i - 1], &b = report.dirs[i];
    EXPECT_GE(a.bytes, b.bytes);
    if (a.bytes == b.bytes) {
      EXPECT_LT(pos(a.path), pos(b.path));
    }
  }
  EXPECT_EQ(report.dirs[4].bytes, 0u);
  for (const auto& e : sink.events()) EXPECT_EQ(e.progress.phase, "size");  // < 48 folders
  EXPECT_EQ(sink.events().size(), 5u);
}

TEST(ScanTest, EqualSizesKeepDiscoveryOrderExactly) {
  TempTree t;
  for (int i = 0; i < 40; ++i) t.File("p" + std::to_string(i) + "/dist/f", i % 3 == 0 ? 7 : 5);
  NullSink sink;
  ScanReport report;
  ASSERT_TRUE(RunScan(t.root(), {}, &sink, &report).ok());
  std::vector<std::string> walk = Discover(t.root(), DefaultTargets(), &sink).found;
  std::vector<std::string> want;
  for (uint64_t size : {7, 5}) {
    for (const std::string& p : walk) {
      const int i = std::stoi(p.substr(t.root().size() + 2));
      if ((i % 3 == 0 ? 7u : 5u) == size) want.push_back(p);
    }
  }
  std::vector<std::string> got;
  for (const FoundDir& d : report.dirs) got.push_back(d.path);
  EXPECT_EQ(got, want);
}

TEST(ScanTest, RootMustBeAnExistingFolder) {
  TempTree t;
  t.File("file");
  t.Dir("dir/node_modules");
  t.Link(t.Path("dir"), "dirlink");
  const struct {
    std::string root;
    bool ok;
  } cases[] = {{t.Path("missing"), false},
               {t.Path("file"), false},
               {"", false},
               {t.Path("dirlink"), true},
               {t.Path("dir"), true}};
  for (const auto& c : cases) {
    testing::RecordingSink sink;
    ScanReport report;
    const Status st = RunScan(c.root, {}, &sink, &report);
    EXPECT_EQ(st.ok(), c.ok) << c.root;
    if (!c.ok) {
      EXPECT_EQ(st.message(), "目录不存在: " + c.root);
      EXPECT_TRUE(sink.events().empty());
    } else {
      EXPECT_EQ(report.total_count, 1u);
    }
  }
}

// A root with "." or ".." components is walked from its canonical path, so
// that every listed path is one a removal takes; "lnk/.." is the parent of
// where the link leads, as the system reads it. A root without them keeps
// its text, a link included.
TEST(ScanTest, RootWithDotComponentsListsCleanablePaths) {
  const struct {
    const char* root;  // relative to the tree
    const char* walked;
  } cases[] = {
      {"x/../x", "x"}, {"x/.", "x"}, {"./x/", "x"}, {"lnk/..", "far"}, {"lnk", "lnk"}, {"x/", "x/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    TempTree t;
    t.File("x/p/node_modules/f", 3);
    t.File("x/q/dist/g", 4);
    t.File("far/in/build/x", 1);
    t.File("far/r/target/h", 5);
    t.Link(t.Path("far/in"), "lnk");
    std::string walked;
    if (std::string_view(c.walked) == "lnk" || std::string_view(c.walked) == "x/") {
      walked = t.Path(c.walked);
    } else {
      ASSERT_TRUE(platform::DirReader::Open(t.Path(c.walked), false).CanonicalPath(&walked).ok());
    }
    NullSink sink;
    ScanReport report;
    ASSERT_TRUE(RunScan(t.Path(c.root), {}, &sink, &report).ok());
    ASSERT_FALSE(report.dirs.empty());
    std::vector<std::string> paths;
    for (const FoundDir& d : report.dirs) {
      EXPECT_TRUE(d.path.starts_with(walked)) << d.path;
      EXPECT_TRUE(CheckRemovalPath(d.path).ok()) << d.path;
      paths.push_back(d.path);
    }
    const DeleteReport r = RunDelete(paths, true, &sink);
    EXPECT_EQ(r.ok, paths.size());
    for (const std::string& p : paths) EXPECT_FALSE(platform::Exists(p)) << p;
  }
}

TEST(ScanTest, NothingFoundIsAnEmptyReport) {
  TempTree t;
  t.Dir("src/main");
  testing::RecordingSink sink;
  ScanReport report;
  ASSERT_TRUE(RunScan(t.root(), {"nothing-like-this"}, &sink, &report).ok());
  EXPECT_TRUE(report.dirs.empty());
  EXPECT_EQ(report.total_bytes, 0u);
  EXPECT_EQ(report.total_count, 0u);
  EXPECT_TRUE(sink.events().empty());
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// The split walk must give exactly what one sequential walk gives: the same
// byte sum and the same first three artifacts in walk order, on trees whose
// artifacts sit in many subfolders at the depths where the walk is split.
// Numbers below n from a fixed seed: the same random trees on every run.
class Seeded {
 public:
  explicit Seeded(uint32_t seed) : seed_(seed) {}
  uint32_t operator()(uint32_t n) {
    seed_ = seed_ * 1103515245 + 12345;
    return (seed_ >> 8) % n;
  }

 private:
  uint32_t seed_;
};

TEST(MeasureTest, SplitWalkEqualsSequentialWalk) {
  Seeded rnd(12345);
  for (int tree = 0; tree < 12; ++tree) {
    testing::TempTree t;
    t.Dir("dist");
    std::vector<std::string> dirs = {"dist"};
    for (int i = 0; i < 60; ++i) {
      const std::string parent = dirs[rnd(dirs.size())];
      dirs.push_back(parent + "/d" + std::to_string(i));
      t.Dir(dirs.back());
    }
    for (int i = 0; i < 150; ++i) {
      const std::string parent = dirs[rnd(dirs.size())];
      const bool artifact = rnd(6) == 0;
      t.File(parent + "/f" + std::to_string(i) + (artifact ? ".APK" : ".txt"), rnd(100000));
    }
    t.Link(t.root(), "dist/d0/up");  // never followed by either walk
    std::vector<std::string> seq, par;
    const uint64_t a = MeasureTree(t.Path("dist"), &seq);
    const uint64_t b = MeasureFound(t.Path("dist"), std::nullopt, &par);
    EXPECT_EQ(a, b) << "tree " << tree;
    EXPECT_EQ(seq, par) << "tree " << tree;
    // Without collection the sums still agree.
    EXPECT_EQ(MeasureFound(t.Path("dist"), std::nullopt, nullptr), a);
  }
}

// Reading from the disk, the walk splits down to deep levels to keep reads in
// flight; what it finds must not change: sum, artifacts, repositories in walk
// order, and the newest time (folders' own times only from the top levels).
TEST(MeasureTest, DiskBoundWalkFindsWhatTheCachedOneDoes) {
  Seeded rnd(777);
  for (int tree = 0; tree < 8; ++tree) {
    testing::TempTree t;
    std::vector<std::string> dirs = {"dist"};
    std::string chain = "dist";
    for (int depth = 0; depth < 20; ++depth) dirs.push_back(chain += "/c" + std::to_string(depth));
    for (int i = 0; i < 80; ++i) {
      const std::string parent = dirs[rnd(dirs.size())];
      dirs.push_back(parent + (rnd(8) == 0 ? "/.git" : "/d" + std::to_string(i)));
    }
    for (const std::string& d : dirs) t.Dir(d);
    for (int i = 0; i < 200; ++i) {
      const std::string file =
          dirs[rnd(dirs.size())] + "/f" + std::to_string(i) + (rnd(5) == 0 ? ".msi" : ".txt");
      t.File(file, rnd(100000));
      testing::SetModified(t.Path(file), 1000000 + rnd(1000));
    }
    // Folders newer than every file: only the top levels' own times count.
    for (const std::string& d : dirs) testing::SetModified(t.Path(d), 5000000 + rnd(1000));
    const auto measure = [&](bool disk_bound) {
      const std::atomic<bool> flag{disk_bound};
      Tally tally = Tally::Asking(true, {}, &flag);
      TallyFound(t.Path("dist"), std::nullopt, &tally);
      return tally;
    };
    const Tally cached = measure(false), disk = measure(true);
    SCOPED_TRACE("tree " + std::to_string(tree));
    EXPECT_EQ(disk.bytes, cached.bytes);
    EXPECT_EQ(disk.artifacts, cached.artifacts);
    EXPECT_EQ(disk.repositories, cached.repositories);
    EXPECT_EQ(disk.newest, cached.newest);
    EXPECT_EQ(disk.incomplete, cached.incomplete);
  }
}

// File systems that never answer, mounted where the table names them: inside
// a found folder, as a found folder, on a folder the walk passes, on a build
// file beside a found folder and on a file inside one. The scan answers
// without asking any of them anything, and counts only what is not mounted.
TEST(ScanTest, DeadMountsInTheTableAreNeverAsked) {
  TempTree t;
  t.File("p/package.json", 10);
  t.File("p/node_modules/a.js", 100);
  t.Dir("p/node_modules/dead");
  t.File("q/package.json", 1);
  t.Dir("q/node_modules");
  t.Dir("r/src/dead");
  t.File("r/Cargo.toml", 1);
  t.File("r/target/x.o", 7);
  t.File("s/dist/big.bin", 1000);
  t.File("s/dist/mounted.bin", 5);
  const int rc = testing::WithDeadFuse(
      {t.Path("p/node_modules/dead"), t.Path("q/node_modules"), t.Path("r/src/dead"),
       t.Path("r/Cargo.toml"), t.Path("s/dist/mounted.bin")},
      [&] {
        NullSink sink;
        ScanReport report;
        if (!RunScan(t.root(), {}, &sink, &report).ok()) return 1;
        std::map<std::string, uint64_t> got;
        for (const FoundDir& d : report.dirs) got[Relative(t.root(), {d.path})[0]] = d.bytes;
        const std::map<std::string, uint64_t> want = {
            {"p/node_modules", 100}, {"r/target", 7}, {"s/dist", 1000}};
        if (got != want) {
          for (const auto& [path, bytes] : got)
            fprintf(stderr, "%s %llu\n", path.c_str(), static_cast<unsigned long long>(bytes));
          return 2;
        }
        return 0;
      },
      std::chrono::seconds(60));
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0) << (rc == testing::kTimedOut ? "the scan hung" : "");
}

// Folders mounted on while the scan runs (at its first news, when the mount
// table it may have read at its start showed none) are not entered: nothing
// of the outside folder they show is found or counted.
TEST(ScanTest, MountsMadeDuringTheScanAreNeverEntered) {
  TempTree t;
  constexpr int kFolders = 200;
  for (int i = 0; i < kFolders; ++i) t.File("root/a" + std::to_string(i) + "/keep.txt", 1);
  t.File("outside/dist/big.bin", uint64_t{1} << 30);
  t.File("outside/node_modules/m/x.js", 1000);
  const int rc = testing::RunInChildWithin(std::chrono::seconds(120), [&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return testing::kNoMounts;
    }
    class MountingSink final : public ProgressSink {
     public:
      explicit MountingSink(const TempTree& t) : t_(t) {}
      void Emit(const char*, const Progress& p) noexcept override {
        if (p.phase != "discover" || mounted) return;
        mounted = true;
        for (int i = 0; i < kFolders; ++i) {
          const std::string at = t_.Path("root/a" + std::to_string(i));
          failed |= mount(t_.Path("outside").c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0;
        }
      }
      bool mounted = false, failed = false;

     private:
      const TempTree& t_;
    } sink(t);
    ScanReport report;
    if (!RunScan(t.Path("root"), {}, &sink, &report).ok()) return 1;
    if (sink.failed) return testing::kNoMounts;
    if (!sink.mounted) return 2;  // no news before the end: nothing was tried
    for (const FoundDir& d : report.dirs) fprintf(stderr, "found %s\n", d.path.c_str());
    return report.dirs.empty() && report.total_bytes == 0 ? 0 : 3;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
}

// The read-ahead lists what discovery enters and nothing else: no target
// folder, link (a loop here) or mount point; and stopping it, mid-walk or
// idle, joins its threads at once.
TEST(ReadAheadTest, ListsWhatDiscoveryEntersAndStopsAtOnce) {
  TempTree t;
  std::string chain = "p";
  for (int i = 0; i < 200; ++i) t.Dir(chain += "/d");
  for (int i = 0; i < 300; ++i) t.File("w/q" + std::to_string(i) + "/x.txt", 1);
  t.File("w/node_modules/a/b/c.js", 5);
  t.Link(t.root(), "p/loop");
  t.Dir("m/under");
  const int status = testing::WithFreshMount(t.Path("m"), "tmpfs", "size=1m", [&] {
    t.Dir("m/inside/deeper");
    NullSink sink;
    const uint64_t entered = Discover(t.root(), DefaultTargets(), &sink).visited;
    for (int round = 0; round < 20; ++round) {
      ReadAhead ahead(t.root(), DefaultTargets());
      ahead.Start(4);
      if (round < 19) continue;
      // The root and every folder discovery enters; then nothing more.
      for (int i = 0; i < 500 && ahead.listed() < entered + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (ahead.listed() != entered + 1) return 1;
    }
    return 0;
  });
  if (status == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(status, 0);
}

uint64_t MakeBushy(const TempTree& t, const std::string& rel, int depth, int fanout,
                   uint64_t size) {
  t.File(rel + "/f.bin", size);
  uint64_t sum = size;
  if (depth == 0) return sum;
  for (int i = 0; i < fanout; ++i)
    sum += MakeBushy(t, rel + "/" + std::to_string(i), depth - 1, fanout, size);
  return sum;
}

// From the disk the walk splits deeper, on a pool with more threads than
// cores, and each split folder stays open while its subfolders are walked: it
// must stay whole under the file limits the cached walk copes with.
TEST(MeasureTest, DiskBoundWalkStaysWholeUnderLowFileLimits) {
  struct Case {
    int depth, fanout, threads, fds;
  };
  for (const Case c : {Case{13, 2, 8, 64}, Case{9, 3, 8, 64}, Case{13, 2, 16, 128}}) {
    TempTree t;
    const uint64_t truth = MakeBushy(t, "dist", c.depth, c.fanout, 1000);
    for (const bool disk_bound : {false, true}) {
      const int rc = testing::RunWithFdBudget(c.fds, [&] {
        const tbb::global_control allow(tbb::global_control::max_allowed_parallelism,
                                        c.threads + 1);
        tbb::task_arena pool(c.threads);
        const std::atomic<bool> flag{disk_bound};
        Tally tally = Tally::Asking(true, {}, &flag);
        pool.execute([&] { TallyFound(t.Path("dist"), std::nullopt, &tally); });
        if (!tally.incomplete.empty()) return 3;
        return tally.bytes == truth ? 0 : 1;
      });
      EXPECT_EQ(rc, 0) << "depth " << c.depth << " fanout " << c.fanout << " threads " << c.threads
                       << " fds " << c.fds << (disk_bound ? " disk-bound" : " cached");
    }
  }
}

// The read-ahead lists nothing outside the root while a folder above the
// waiting ones keeps being exchanged with a link to a look-alike tree.
TEST(ReadAheadTest, NeverListsOutsideTheRootWhenAFolderIsSwappedForALink) {
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    TempTree t;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (int i = 0; i < 3000; ++i) {
      const std::string n = "/c" + std::to_string(i);
      t.Dir("root/a/b" + n);
      t.Dir("outside/b" + n + "/deeper");
      inotify_add_watch(watch, t.Path("outside/b" + n).c_str(), IN_OPEN | IN_ONLYDIR);
      inotify_add_watch(watch, t.Path("outside/b" + n + "/deeper").c_str(), IN_OPEN | IN_ONLYDIR);
    }
    t.Link(t.Path("outside"), "root/evil");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      const int dfd = open(t.Path("root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      while (!stop) {
        renameat2(dfd, "a", dfd, "evil", RENAME_EXCHANGE);
        sched_yield();
      }
      struct stat st;
      if (fstatat(dfd, "a", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        renameat2(dfd, "a", dfd, "evil", RENAME_EXCHANGE);
      close(dfd);
    });
    for (int round = 0; round < 20; ++round) {
      ReadAhead ahead(t.Path("root"), DefaultTargets());
      ahead.Start(threads);
      // Until it has listed the root and then nothing more for a while.
      while (ahead.listed() == 0) std::this_thread::yield();
      for (size_t seen = 0; seen != ahead.listed();) {
        seen = ahead.listed();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    stop = true;
    swapper.join();
    char buf[4096];
    EXPECT_LE(read(watch, buf, sizeof buf), 0) << "a folder outside the root was opened";
    close(watch);
  }
}

// Another thread keeps exchanging two sibling folders inside a found folder,
// each holding a file of its own size, while the folder is scanned again and
// again: by the split walk's parallel parts, and deeper by one walk in
// sequence. A walk that opened one of them by both names would count it
// twice; each scan's figure must be the true one, or less and told.
TEST(ScanTest, FoldersExchangedWhileMeasuredAreNeverCountedTwice) {
  const struct {
    const char* where;  // the parent of the two folders, below the found one
    int files;          // small files beside each one's own, to widen the window
  } cases[] = {{"", 0}, {"x/y", 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    TempTree t;
    const std::string parent = "p/node_modules" + std::string(*c.where ? "/" : "") + c.where;
    t.File(parent + "/a/big", 1000);
    t.File(parent + "/b/small", 7);
    for (int i = 0; i < c.files; ++i) {
      t.File(parent + "/a/f" + std::to_string(i), 0);
      t.File(parent + "/b/f" + std::to_string(i), 0);
    }
    t.File("p/node_modules/rest", 20);
    constexpr uint64_t kTruth = 1027;
    std::atomic<bool> stop = false;
    std::atomic<uint64_t> exchanges = 0;
    std::thread exchanger([&] {
      const int dfd = open(t.Path(parent).c_str(), O_RDONLY | O_DIRECTORY);
      while (!stop) {
        if (renameat2(dfd, "a", dfd, "b", RENAME_EXCHANGE) == 0) ++exchanges;
      }
      close(dfd);
    });
    // Checked after the exchanges stop: a failed check must not leave the thread running.
    uint64_t worst = 0;
    int short_and_told = 0, untold = 0, failed = 0, over = 0;
    for (int i = 0; i < 300; ++i) {
      NullSink sink;
      ScanReport report;
      if (!RunScan(t.root(), {}, &sink, &report).ok() || report.dirs.size() != 1) {
        ++failed;
        continue;
      }
      const FoundDir& d = report.dirs[0];
      worst = std::max({worst, d.bytes, report.total_bytes});
      if (d.bytes > kTruth) ++over;
      if (d.bytes == kTruth) continue;
      const bool told = report.unread.size() == 1 && report.unread[0].path == d.path &&
                        report.unread[0].error == platform::MovedStatus().message();
      ++(told ? short_and_told : untold);
    }
    stop = true;
    exchanger.join();
    EXPECT_GT(exchanges.load(), 0u);
    EXPECT_EQ(failed, 0);
    EXPECT_LE(worst, kTruth) << over << " of 300 scans counted more than there is";
    EXPECT_EQ(untold, 0);
    // Told only when a few walks in a row met a folder twice: the rest exact.
    EXPECT_LT(short_and_told, 300);
  }
}

// Sparse files can claim 2^63 - 1 bytes each: two and a little more do not
// fit 64 bits. Every sum stops at the largest figure instead of wrapping to a
// small one: a folder's own (its files in one listing, or merged from the
// split walk's parts), the report's total, and the running figure of the
// events.
TEST(ScanTest, ByteSumsStopAtTheLargestFigure) {
  constexpr uint64_t kHuge = INT64_MAX;
  TempTree t;
  t.Dir("vol");
  const int rc = testing::WithFreshMount(t.Path("vol"), "tmpfs", "size=1m", [&] {
    t.File("vol/one/dist/h1", kHuge);  // one listing
    t.File("vol/one/dist/h2", kHuge);
    t.File("vol/one/dist/s", 3);
    t.File("vol/split/node_modules/a/h", kHuge);  // parts walked on the pool
    t.File("vol/split/node_modules/b/h", kHuge);
    t.File("vol/split/node_modules/c/d/s", 3);
    t.File("vol/fits/build/h", kHuge);  // fits alone, not in the total
    testing::RecordingSink sink;
    ScanReport report;
    if (!RunScan(t.Path("vol"), {}, &sink, &report).ok()) return 2;
    std::map<std::string, uint64_t> bytes;
    for (const FoundDir& d : report.dirs) bytes[d.kind] = d.bytes;
    const std::map<std::string, uint64_t> want = {
        {"dist", UINT64_MAX}, {"node_modules", UINT64_MAX}, {"build", kHuge}};
    int failures = 0;
    if (bytes != want) {
      for (const auto& [kind, n] : bytes)
        fprintf(stderr, "%s: %llu\n", kind.c_str(), (unsigned long long)n);
      ++failures;
    }
    if (report.total_bytes != UINT64_MAX) {
      fprintf(stderr, "total %llu\n", (unsigned long long)report.total_bytes);
      ++failures;
    }
    uint64_t last = 0;
    for (const auto& e : sink.events()) {
      if (e.progress.phase == "size") last = std::max(last, e.progress.bytes_so_far);
    }
    if (last != UINT64_MAX) {
      fprintf(stderr, "events reached %llu\n", (unsigned long long)last);
      ++failures;
    }
    return failures;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
}

TEST(ScanTest, DiscoverEventsAllComeBeforeSizeEvents) {
  testing::TempTree t;
  for (int i = 0; i < 150; ++i) t.File("p" + std::to_string(i) + "/sub/dist/f", 1);
  testing::RecordingSink sink;
  ScanReport report;
  ASSERT_TRUE(RunScan(t.root(), {}, &sink, &report).ok());
  EXPECT_EQ(report.total_count, 150u);
  const auto events = sink.events();
  size_t discover = 0;
  bool size_seen = false;
  for (const auto& e : events) {
    if (e.progress.phase == "discover") {
      EXPECT_FALSE(size_seen);
      ++discover;
    } else {
      size_seen = true;
      EXPECT_EQ(e.progress.total, 150u);
    }
  }
  EXPECT_EQ(discover, 6u);  // 300 folders entered
  EXPECT_EQ(events.size(), 156u);
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// Stops the scan from inside, at its first event.
class StoppingSink final : public ProgressSink {
 public:
  explicit StoppingSink(std::stop_source* stop) : stop_(stop) {}
  void Emit(const char*, const Progress& p) noexcept override {
    if (p.phase == "size") ++sizes;
    stop_->request_stop();
  }
  std::atomic<int> sizes = 0;

 private:
  std::stop_source* stop_;
};

TEST(ScanTest, StopEndsTheScanAtItsNextFolderWithoutMoreEvents) {
  testing::TempTree t;
  for (int i = 0; i < 300; ++i) t.File("p" + std::to_string(i) + "/dist/f", 1);
  std::stop_source stop;
  StoppingSink sink(&stop);
  ScanReport report;
  const Status st = RunScan(t.root(), {}, &sink, &report, stop.get_token());
  EXPECT_EQ(st.kind(), ErrorKind::kCancelled);
  EXPECT_EQ(sink.sizes, 0);
  EXPECT_TRUE(report.dirs.empty());
}

}  // namespace
}  // namespace vornix
