// The scan, the permanent removal and the Trash move run whole on the fake
// disk: their main paths, the failures the disk can be made to give at any
// call (out of handles, busy, no space), and races, each shown exactly. Last,
// one folder is swapped for a link to a tree outside at every call in turn:
// nothing outside is ever counted or touched.
#include "fake_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cleaner/delete.h"
#include "cleaner/freed.h"
#include "cleaner/plan.h"
#include "cleaner/remove.h"
#include "cleaner/trash_move.h"
#include "platform/text.h"
#include "scanner/catalogue.h"
#include "scanner/discover.h"
#include "scanner/measure.h"
#include "scanner/scan.h"
#include "test_util.h"

namespace vornix {
namespace {

using platform::EntryKind;
using platform::OsStatus;
using testing::FakeDisk;

constexpr uint64_t kSecret = uint64_t{1} << 40;  // outside's one file: never counted
constexpr char kTag[] = "Signature: 8a477f597d28d172789f06886806bc55";

// A small workspace at /vx, a volume of its own at /vx/vol, a Trash inside it
// and a tree outside it (/outside, guarded).
void Workspace(FakeDisk* disk) {
  disk->SetHome("/home/user");
  disk->File("/vx/app/package.json", 20, 50);
  disk->File("/vx/app/src/main.js", 30, 60);
  disk->File("/vx/app/node_modules/a/index.js", 1000, 100);
  disk->File("/vx/app/node_modules/a/app.apk", 5000, 90);
  disk->Link("../a/index.js", "/vx/app/node_modules/.bin/tool", 80);
  disk->File("/vx/app/dist/bundle.js", 300, 70);
  disk->File("/vx/lib/Cargo.toml", 10, 40);
  disk->File("/vx/lib/target/debug/x", 10, 30);
  disk->File("/vx/tool/target/CACHEDIR.TAG", 43, 20, kTag);
  disk->File("/vx/vol/node_modules/q", 7);
  disk->Mount("/vx/vol");
  disk->File("/vx/.Trash-1000/files/node_modules/t", 3);
  disk->Link("/outside", "/vx/app/linked/node_modules");
  disk->File("/outside/secret", kSecret);
  disk->File("/outside/deep/more", kSecret);
  disk->Guard("/outside");
}

// What is outside, to compare after each run.
std::vector<std::string> Outside(FakeDisk* disk) {
  std::vector<std::string> out = disk->Names("/outside");
  for (const std::string& n : disk->Names("/outside/deep")) out.push_back("deep/" + n);
  return out;
}

Status Fail(int err) { return OsStatus(err); }

TEST(FakeDiskScanTest, DiscoverFindsTargetsAndPassesMountsLinksAndTrashesBy) {
  FakeDisk disk;
  Workspace(&disk);
  testing::RecordingSink sink;
  std::vector<std::string> ids;
  const Discovery d = Discover(
      "/vx", DefaultTargets(), &sink,
      [&](const std::string& path, const platform::Identity& id) {
        ids.push_back(path + (id.ino != 0 ? " id" : " no id"));
      },
      {}, {}, disk);
  EXPECT_EQ(d.found, (std::vector<std::string>{"/vx/app/node_modules", "/vx/app/dist",
                                               "/vx/lib/target", "/vx/tool/target"}));
  EXPECT_EQ(d.projects, (std::vector<std::string>{"app", "app", "lib", "tool"}));
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), "/vx/app/node_modules id");
  ASSERT_EQ(d.facts.size(), 4u);
  EXPECT_TRUE(d.facts[0].build_file_beside);   // package.json
  EXPECT_TRUE(d.facts[2].build_file_beside);   // Cargo.toml
  EXPECT_FALSE(d.facts[3].build_file_beside);  // nothing beside
  // The project's newest file outside its found folders: src/main.js.
  EXPECT_EQ(d.facts[0].project_modified, 60);
  EXPECT_TRUE(d.unread.empty());
  EXPECT_EQ(disk.guarded_touches(), 0u);
  EXPECT_EQ(disk.open_dirs(), 0);
}

TEST(FakeDiskScanTest, DiscoverReportsAFolderItHasNoHandleFor) {
  FakeDisk disk;
  Workspace(&disk);
  disk.SetHook([](FakeDisk::Op op, const std::string& path) {
    return op == FakeDisk::Op::kOpen && path == "/vx/lib" ? Fail(EMFILE) : Status::Ok();
  });
  testing::RecordingSink sink;
  const Discovery d = Discover("/vx", DefaultTargets(), &sink, {}, {}, {}, disk);
  ASSERT_EQ(d.unread.size(), 1u);
  EXPECT_EQ(d.unread[0].first, "/vx/lib");
  // The rest is found as ever.
  EXPECT_EQ(d.found,
            (std::vector<std::string>{"/vx/app/node_modules", "/vx/app/dist", "/vx/tool/target"}));
}

// The measure of one found folder: bytes of files (links hold none), the
// space of everything, an object with a name outside taking space but
// freeing none, the newest time, and a mount inside never counted.
TEST(FakeDiskScanTest, MeasureCountsWhatTheFolderHoldsOnce) {
  FakeDisk disk;
  Workspace(&disk);
  disk.File("/vx/store/blob", 8192, 10);
  disk.HardLink("/vx/store/blob", "/vx/app/node_modules/a/blob");
  disk.File("/vx/app/node_modules/pair/one", 4096, 10);
  disk.HardLink("/vx/app/node_modules/pair/one", "/vx/app/node_modules/pair/two");
  disk.File("/vx/app/node_modules/m/huge", kSecret);
  disk.Mount("/vx/app/node_modules/m");
  platform::EntryInfo info;
  ASSERT_TRUE(disk.StatPath("/vx/app/node_modules", &info).ok());
  Tally tally = Tally::Asking(/*collect=*/true);
  TallyFound("/vx/app/node_modules", info.id, &tally, disk);
  // Logical bytes count each name; the space, each object once.
  EXPECT_EQ(tally.bytes, 1000u + 5000 + 8192 + 4096 + 4096);
  // Folders: node_modules, a, .bin, pair, and m as listed (never entered).
  const uint64_t folders = 4 * 4096;
  const uint64_t files = 4096 + 8192;  // index.js and app.apk
  EXPECT_EQ(tally.DiskBytes(), folders + files + 8192 + 4096);
  EXPECT_EQ(tally.FreeableBytes(), folders + files + 4096);  // the blob stays in the store
  EXPECT_EQ(tally.newest, 100);
  EXPECT_EQ(tally.artifacts, std::vector<std::string>{"app.apk"});
  EXPECT_TRUE(tally.incomplete.empty()) << tally.incomplete;

  // Another folder at the path now than the one found: nothing is measured.
  platform::Identity other = info.id;
  ++other.ino;
  EXPECT_EQ(MeasureFound("/vx/app/node_modules", other, nullptr, nullptr, {}, disk), 0u);
}

TEST(FakeDiskScanTest, MeasureTellsAFolderItHasNoHandleFor) {
  FakeDisk disk;
  Workspace(&disk);
  disk.SetHook([](FakeDisk::Op op, const std::string& path) {
    return op == FakeDisk::Op::kOpen && path == "/vx/app/node_modules/a" ? Fail(EMFILE)
                                                                         : Status::Ok();
  });
  std::string incomplete;
  const uint64_t bytes =
      MeasureFound("/vx/app/node_modules", std::nullopt, nullptr, &incomplete, {}, disk);
  EXPECT_EQ(bytes, 0u);  // a's files are all it has
  EXPECT_EQ(incomplete, OsStatus(EMFILE).message());
}

// The whole scan on the fake: verdicts from build files beside and from a
// cache tag inside; a tag that is a link, or that says something else,
// confirms nothing.
TEST(FakeDiskScanTest, ScanConfirmsByBuildFilesAndCacheTags) {
  FakeDisk disk;
  Workspace(&disk);
  disk.File("/vx/odd/target/CACHEDIR.TAG", 43, 0, "Signature: something else entirely......");
  disk.Link("/vx/tool/target/CACHEDIR.TAG", "/vx/linked-tag/target/CACHEDIR.TAG");
  testing::RecordingSink sink;
  ScanReport report;
  ASSERT_TRUE(RunScan("/vx", {}, &sink, &report, {}, disk).ok());
  std::map<std::string, std::string> verdicts;
  for (const FoundDir& d : report.dirs) verdicts[d.path] = std::string(VerdictName(d.verdict));
  const std::map<std::string, std::string> want = {
      {"/vx/app/node_modules", "confirmed"}, {"/vx/app/dist", "confirmed"},
      {"/vx/lib/target", "confirmed"},       {"/vx/tool/target", "confirmed"},
      {"/vx/odd/target", "name-only"},       {"/vx/linked-tag/target", "name-only"},
  };
  EXPECT_EQ(verdicts, want);
  EXPECT_EQ(report.total_bytes, 1000u + 5000 + 300 + 10 + 43 + 43 + 0);
  EXPECT_EQ(disk.guarded_touches(), 0u);
}

// How RemoveTree runs: alone, or with its folders shared out over a pool.
class InlinePool final : public RemovalPool {
 public:
  size_t Concurrency() const override { return 2; }
  void ForEach(size_t count, const std::function<void(size_t)>& body) override {
    for (size_t i = 0; i < count; ++i) body(i);
  }
};

Status Remove(FakeDisk* disk, const std::string& path, bool pooled, FreedSpace* freed,
              const platform::Identity* expect = nullptr) {
  InlinePool pool;
  return RemoveTree(path, freed, nullptr, pooled ? &pool : nullptr, expect, *disk);
}

TEST(FakeDiskRemoveTest, RemovesEverythingAndCountsWhatWent) {
  for (const bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "pooled" : "alone");
    FakeDisk disk;
    Workspace(&disk);
    disk.File("/vx/store/blob", 8192);
    disk.HardLink("/vx/store/blob", "/vx/app/node_modules/a/blob");
    disk.Lock("/vx/app/node_modules/a");  // the owner's rights come back
    FreedSpace freed;
    ASSERT_TRUE(Remove(&disk, "/vx/app/node_modules", pooled, &freed).ok());
    EXPECT_FALSE(disk.Has("/vx/app/node_modules"));
    EXPECT_TRUE(disk.Has("/vx/store/blob"));
    EXPECT_EQ(freed.bytes, 1000u + 5000);  // the blob keeps its other name
    EXPECT_EQ(freed.disk, 3 * 4096u + 4096 + 8192);
    EXPECT_EQ(disk.open_dirs(), 0);
  }
}

TEST(FakeDiskRemoveTest, FailuresStopTheRemovalAndSayWhy) {
  const struct {
    const char* label;
    std::function<void(FakeDisk*)> setup;
    std::optional<ErrorKind> kind;  // when it matters
    std::string message;            // when it matters
    const char* kept;               // still there afterwards
  } cases[] = {
      {"a mount inside is never entered",
       [](FakeDisk* d) {
         d->File("/vx/app/node_modules/m/f", 1);
         d->Mount("/vx/app/node_modules/m");
       },
       ErrorKind::kMountPoint, platform::MountedAt("/vx/app/node_modules/m").message(),
       "/vx/app/node_modules/m/f"},
      {"a busy file",
       [](FakeDisk* d) {
         d->SetHook([](FakeDisk::Op op, const std::string& p) {
           return op == FakeDisk::Op::kRemove && p.ends_with("/app.apk") ? Fail(EBUSY)
                                                                         : Status::Ok();
         });
       },
       ErrorKind::kBusy, OsStatus(EBUSY).message(), "/vx/app/node_modules/a/app.apk"},
      // Alone, the walk takes the listing for ended and the folder then
      // will not go (kChanged); the pool's own listing says EIO.
      {"a listing that fails",
       [](FakeDisk* d) {
         d->SetHook([](FakeDisk::Op op, const std::string& p) {
           return op == FakeDisk::Op::kList && p.ends_with("/a") ? Fail(EIO) : Status::Ok();
         });
       },
       std::nullopt, "", "/vx/app/node_modules/a/index.js"},
      {"a link on the way to the path",
       [](FakeDisk* d) { d->Rename("/vx/app", "/vx/real-app"), d->Link("real-app", "/vx/app"); },
       ErrorKind::kLink, "", "/vx/real-app/node_modules"},
      // The system takes a folder away by its name alone: an empty one put
      // in its place while it is emptied is not the folder, and stays.
      {"moved away, another put in its place",
       [](FakeDisk* d) {
         d->SetHook([d, done = false](FakeDisk::Op op, const std::string& p) mutable {
           if (!done && op == FakeDisk::Op::kList && p == "/vx/app/node_modules") {
             done = true;
             d->Rename("/vx/app/node_modules", "/vx/app/aside");
             d->Dir("/vx/app/node_modules");
           }
           return Status::Ok();
         });
       },
       ErrorKind::kMoved, "", "/vx/app/node_modules"},
  };
  for (const bool pooled : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (pooled ? ", pooled" : ", alone"));
      FakeDisk disk;
      Workspace(&disk);
      c.setup(&disk);
      FreedSpace freed;
      const Status st = Remove(&disk, "/vx/app/node_modules", pooled, &freed);
      EXPECT_FALSE(st.ok());
      if (c.kind) EXPECT_EQ(st.kind(), *c.kind) << st.message();
      if (!c.message.empty()) {
        EXPECT_EQ(st.message(), c.message);
      }
      EXPECT_TRUE(disk.Has(c.kept));
      EXPECT_EQ(disk.open_dirs(), 0);
    }
  }
}

TEST(FakeDiskRemoveTest, AnotherFolderThanTheOneExpectedIsLeftWhole) {
  FakeDisk disk;
  Workspace(&disk);
  platform::EntryInfo info;
  ASSERT_TRUE(disk.StatPath("/vx/app/dist", &info).ok());
  FreedSpace freed;
  const Status st = Remove(&disk, "/vx/app/node_modules", false, &freed, &info.id);
  EXPECT_TRUE(st.Is(ErrorKind::kReplaced)) << st.message();
  EXPECT_TRUE(disk.Has("/vx/app/node_modules/a/index.js"));
}

constexpr char kHomeTrash[] = "/home/user/.local/share/Trash";

TEST(FakeDiskTrashTest, MovesWithItsInfoUnderTheFirstFreeName) {
  FakeDisk disk;
  Workspace(&disk);
  disk.File("/home/user/code/build.out/f", 1);
  disk.File("/home/user/code/my dist/f", 1);
  // Names taken already: in files/ and, for the second, in info/ alone.
  disk.Dir(std::string(kHomeTrash) + "/files/build.out");
  disk.File(std::string(kHomeTrash) + "/info/build.2.out.trashinfo", 1);
  std::string at;
  ASSERT_TRUE(MoveToTrash("/home/user/code/build.out", &at, nullptr, disk).ok());
  EXPECT_EQ(at, std::string(kHomeTrash) + "/files/build.3.out");
  EXPECT_TRUE(disk.Has(at + "/f"));
  EXPECT_FALSE(disk.Has("/home/user/code/build.out"));
  EXPECT_EQ(disk.ContentOf(std::string(kHomeTrash) + "/info/build.3.out.trashinfo"),
            std::string("[Trash Info]\nPath=/home/user/code/build.out\nDeletionDate=") +
                FakeDisk::kNow + "\n");
  ASSERT_TRUE(MoveToTrash("/home/user/code/my dist", &at, nullptr, disk).ok());
  EXPECT_EQ(disk.ContentOf(std::string(kHomeTrash) + "/info/my dist.trashinfo"),
            std::string("[Trash Info]\nPath=/home/user/code/my%20dist\nDeletionDate=") +
                FakeDisk::kNow + "\n");

  // On a volume: its own Trash, the info path relative to its top.
  ASSERT_TRUE(MoveToTrash("/vx/vol/node_modules", &at, nullptr, disk).ok());
  EXPECT_EQ(at, "/vx/vol/.Trash-1000/files/node_modules");
  EXPECT_EQ(disk.ContentOf("/vx/vol/.Trash-1000/info/node_modules.trashinfo"),
            std::string("[Trash Info]\nPath=node_modules\nDeletionDate=") + FakeDisk::kNow + "\n");
  EXPECT_EQ(disk.open_dirs(), 0);
}

// Many folders of one name: each gets the next number, and a move costs the
// same number of calls however many of that name the Trash holds already.
// A Trash with a gap in its numbers gets the gap's first number.
TEST(FakeDiskTrashTest, ManyOfOneNameCostNoMoreEachThanTheFirst) {
  FakeDisk disk;
  Workspace(&disk);
  constexpr int kMoves = 600;
  for (int i = 0; i < kMoves; ++i) disk.File("/vx/p" + std::to_string(i) + "/dist/f", 1);
  std::vector<uint64_t> calls;
  for (int i = 0; i < kMoves; ++i) {
    const uint64_t before = disk.calls();
    std::string at;
    ASSERT_TRUE(MoveToTrash("/vx/p" + std::to_string(i) + "/dist", &at, nullptr, disk).ok()) << i;
    calls.push_back(disk.calls() - before);
    EXPECT_EQ(
        at, std::string(kHomeTrash) + "/files/dist" + (i == 0 ? "" : "." + std::to_string(i + 1)));
  }
  uint64_t first = 0, last = 0;
  for (int i = 1; i <= 100; ++i) first += calls[i];
  for (int i = kMoves - 100; i < kMoves; ++i) last += calls[i];
  EXPECT_LE(last, first) << "calls for moves 2-101: " << first << ", for the last 100: " << last;

  FakeDisk gap;
  Workspace(&gap);
  for (const char* n : {"dist", "dist.2", "dist.3", "dist.4", "dist.5", "dist.7"}) {
    gap.Dir(std::string(kHomeTrash) + "/files/" + n);
  }
  gap.File("/vx/q/dist/f", 1);
  std::string at;
  ASSERT_TRUE(MoveToTrash("/vx/q/dist", &at, nullptr, gap).ok());
  EXPECT_EQ(at, std::string(kHomeTrash) + "/files/dist.6");
}

TEST(FakeDiskTrashTest, FailuresMoveNothingAndLeaveNoInfo) {
  const struct {
    const char* label;
    std::function<void(FakeDisk*)> setup;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {"a volume whose Trash does not take it", [](FakeDisk* d) { d->Mount("/vx/app", false); },
       ErrorKind::kNoTrash, "Trash operation failed: the Trash does not take it"},
      {"no space for the info file",
       [](FakeDisk* d) {
         d->SetHook([](FakeDisk::Op op, const std::string&) {
           return op == FakeDisk::Op::kWrite ? Fail(ENOSPC) : Status::Ok();
         });
       },
       ErrorKind::kNoSpace,
       "Trash operation failed: TrashInfo { reason: \"trash info file cannot be written: " +
           OsStatus(ENOSPC).message() + "\", item: \"/vx/app/dist\" }"},
      {"a busy item",
       [](FakeDisk* d) {
         d->SetHook([](FakeDisk::Op op, const std::string&) {
           return op == FakeDisk::Op::kMove ? Fail(EBUSY) : Status::Ok();
         });
       },
       ErrorKind::kBusy,
       "Trash operation failed: Rename { item: \"/vx/app/dist\", error: \"" +
           OsStatus(EBUSY).message() + "\" }"},
      {"an item that cannot be looked at",
       [](FakeDisk* d) {
         d->SetHook([](FakeDisk::Op op, const std::string& p) {
           return op == FakeDisk::Op::kStat && p == "/vx/app/dist" ? Fail(EACCES) : Status::Ok();
         });
       },
       ErrorKind::kPermission,
       "Trash operation failed: CouldNotAccess { target: \"/vx/app/dist\", error: \"" +
           OsStatus(EACCES).message() + "\" }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    Workspace(&disk);
    c.setup(&disk);
    const Status st = MoveToTrash("/vx/app/dist", nullptr, nullptr, disk);
    EXPECT_EQ(st.kind(), c.kind) << st.message();
    EXPECT_EQ(st.message(), c.message);
    disk.SetHook({});
    EXPECT_TRUE(disk.Has("/vx/app/dist/bundle.js"));
    EXPECT_TRUE(disk.Names(std::string(kHomeTrash) + "/info").empty());
    EXPECT_TRUE(disk.Names("/vx/.Trash-1000/info").empty());
  }
}

// Between the look and the move the item is swapped for another folder, or a
// file system is mounted in it after the move: either goes back where it was.
TEST(FakeDiskTrashTest, WhatShouldNotHaveMovedIsPutBack) {
  const struct {
    const char* label;
    FakeDisk::Op when;
    std::function<void(FakeDisk*)> change;
    ErrorKind kind;
    const char* back;  // where it is put back
  } cases[] = {
      {"swapped for another folder", FakeDisk::Op::kMove,
       [](FakeDisk* d) {
         d->Rename("/vx/app/dist", "/vx/app/aside");
         d->File("/vx/app/dist/stranger", 1);
       },
       ErrorKind::kReplaced, "/vx/app/dist/stranger"},
      {"a mount inside", FakeDisk::Op::kMounts,
       [](FakeDisk* d) { d->Mount(std::string(kHomeTrash) + "/files/dist/m"); },
       ErrorKind::kMountPoint, "/vx/app/dist/m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    Workspace(&disk);
    bool done = false;
    disk.SetHook([&](FakeDisk::Op op, const std::string&) {
      if (op == c.when && !done) {
        done = true;
        c.change(&disk);
      }
      return Status::Ok();
    });
    const Status st = MoveToTrash("/vx/app/dist", nullptr, nullptr, disk);
    EXPECT_EQ(st.kind(), c.kind) << st.message();
    EXPECT_TRUE(disk.Has(c.back));
    EXPECT_TRUE(disk.Names(std::string(kHomeTrash) + "/files").empty());
    EXPECT_TRUE(disk.Names(std::string(kHomeTrash) + "/info").empty());
  }
}

// The removal plan on the fake disk: each check refuses with its kind, what
// the disk holds when asked, including what only the disk can show exactly
// (a mount below, a volume whose Trash takes nothing, a busy look-up).
TEST(FakeDiskPlanTest, EachCheckRefusesWithItsKind) {
  const struct {
    const char* label;
    std::function<void(FakeDisk*)> change;
    bool permanent;
    std::string path;
    Decision decision;
    ErrorKind kind;
  } cases[] = {
      {"goes", [](FakeDisk*) {}, false, "/vx/app/node_modules", Decision::kGo, ErrorKind::kOther},
      {"a mount below", [](FakeDisk* d) { d->Mount("/vx/app/node_modules/a"); }, true,
       "/vx/app/node_modules", Decision::kRefused, ErrorKind::kMountPoint},
      {"a mount itself", [](FakeDisk*) {}, true, "/vx/vol", Decision::kRefused,
       ErrorKind::kMountPoint},
      {"a mount point is never moved", [](FakeDisk* d) { d->Mount("/vx/other", false); }, false,
       "/vx/other", Decision::kRefused, ErrorKind::kMountPoint},
      {"no Trash takes it",
       [](FakeDisk* d) {
         d->File("/vx/other/dist/f", 1);
         d->Mount("/vx/other", false);
       },
       false, "/vx/other/dist", Decision::kRefused, ErrorKind::kNoTrash},
      {"the same, permanently",
       [](FakeDisk* d) {
         d->File("/vx/other/dist/f", 1);
         d->Mount("/vx/other", false);
       },
       true, "/vx/other/dist", Decision::kGo, ErrorKind::kOther},
      {"in a volume's Trash", [](FakeDisk*) {}, true, "/vx/.Trash-1000/files/node_modules",
       Decision::kRefused, ErrorKind::kInTrash},
      {"busy when looked at",
       [](FakeDisk* d) {
         d->SetHook([](FakeDisk::Op op, const std::string& path) {
           return op == FakeDisk::Op::kStat && path == "/vx/app/node_modules" ? Fail(EBUSY)
                                                                              : Status::Ok();
         });
       },
       true, "/vx/app/node_modules", Decision::kRefused, ErrorKind::kBusy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    Workspace(&disk);
    c.change(&disk);
    RemovalPlanner planner(
        {.permanent = c.permanent, .measure = true, .simulate = true, .disk = &disk});
    const PlannedPath p = planner.Plan({c.path, {}, std::nullopt});
    disk.SetHook({});
    EXPECT_EQ(p.decision, c.decision) << p.refusal.message();
    if (c.decision == Decision::kRefused)
      EXPECT_EQ(p.refusal.kind(), c.kind) << p.refusal.message();
    EXPECT_EQ(disk.guarded_touches(), 0u);
  }
}

// Planned on the fake disk, a path through a link goes to where it leads,
// once, and the simulated run follows the paths in order.
TEST(FakeDiskPlanTest, ResolvesOnceAndFollowsTheRunInOrder) {
  FakeDisk disk;
  Workspace(&disk);
  disk.Link("/vx/app", "/vx/here");
  const std::vector<PlannedPath> plan =
      PlanRemoval({{"/vx/here/node_modules", {}, std::nullopt},
                   {"/vx/app/node_modules/a", {}, std::nullopt},
                   {"/vx/app", {}, std::nullopt}},
                  {.permanent = true, .measure = true, .simulate = true, .disk = &disk});
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_TRUE(plan[0].followed);
  EXPECT_EQ(plan[0].target.real, "/vx/app/node_modules");
  EXPECT_EQ(plan[0].frees.bytes, 6000u);
  EXPECT_EQ(plan[1].taken_with, "/vx/here/node_modules");
  EXPECT_EQ(plan[1].refusal.kind(), ErrorKind::kNotFound);
  // What the earlier path takes is not counted again.
  EXPECT_EQ(plan[2].frees.bytes, 20u + 30 + 300);
  EXPECT_EQ(disk.guarded_touches(), 0u);
}

// One run of a whole operation on the disk: a scan, a clean of
// /vx/app/node_modules, permanently or to the Trash, or the plan of a dry
// run of it and of a folder inside it.
enum class Work { kScan, kPermanent, kTrash, kDryRun };

// The identity the scan would have given the removed folder.
platform::Identity Found(FakeDisk* disk) {
  platform::EntryInfo info;
  EXPECT_TRUE(disk->StatPath("/vx/app/node_modules", &info, false).ok());
  return info.id;
}

void RunOn(FakeDisk* disk, Work work, const platform::Identity& found, uint64_t* counted) {
  *counted = 0;
  testing::RecordingSink sink;
  if (work == Work::kScan) {
    ScanReport report;
    if (RunScan("/vx", {}, &sink, &report, {}, *disk).ok()) *counted = report.total_bytes;
    for (const FoundDir& d : report.dirs) *counted += d.disk_bytes;
    return;
  }
  if (work == Work::kDryRun) {
    // Resolved as the run had them resolved before (a link on the way of a
    // path as given is followed once, by design, when it is resolved).
    const std::vector<PlannedPath> plan =
        PlanRemoval({{"/vx/app/node_modules/a", "/vx/app/node_modules/a", std::nullopt},
                     {"/vx/app/node_modules", "/vx/app/node_modules", found},
                     {"/vx/app/linked/node_modules", "/vx/app/linked/node_modules", std::nullopt}},
                    {.measure = true, .simulate = true, .disk = disk});
    for (const PlannedPath& p : plan) *counted += p.frees.bytes + p.frees.disk;
    return;
  }
  // As a clean of what a scan found comes: resolved, with its identity.
  const DeleteTarget target{"/vx/app/node_modules", "/vx/app/node_modules", found};
  Removers removers;
  removers.disk = disk;
  const DeleteReport r = RunDelete(std::vector<DeleteTarget>{target}, work == Work::kPermanent,
                                   &sink, removers, {}, std::chrono::milliseconds(0));
  *counted = r.freed_bytes + r.freed_disk_bytes + r.trashed_disk_bytes;
}

// For every call of each run in turn, a folder is swapped for a link to the
// tree outside just before that call: whatever the run then does, it never
// lists, reads, counts, removes or moves anything outside.
TEST(FakeDiskRaceTest, AFolderSwappedForALinkAtAnyCallNeverLeadsOutside) {
  const struct {
    Work work;
    const char* swapped;
  } cases[] = {
      {Work::kScan, "/vx/app/node_modules/a"},
      {Work::kScan, "/vx/app"},
      {Work::kScan, "/vx/lib/target/debug"},
      {Work::kPermanent, "/vx/app/node_modules/a"},
      {Work::kPermanent, "/vx/app"},
      {Work::kTrash, "/vx/app/node_modules/a"},
      {Work::kTrash, "/vx/app"},
      {Work::kTrash, "/vx/app/node_modules"},
      {Work::kDryRun, "/vx/app/node_modules/a"},
      {Work::kDryRun, "/vx/app"},
  };
  for (const auto& c : cases) {
    uint64_t calls = 0;
    {
      FakeDisk disk;
      Workspace(&disk);
      const platform::Identity found = Found(&disk);
      const uint64_t before = disk.calls();
      uint64_t counted = 0;
      RunOn(&disk, c.work, found, &counted);
      calls = disk.calls() - before;
    }
    ASSERT_GT(calls, 10u);
    for (uint64_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE(std::string(c.swapped) + " swapped before call " + std::to_string(n) + " of " +
                   std::to_string(calls) + " of work " + std::to_string(static_cast<int>(c.work)));
      FakeDisk disk;
      Workspace(&disk);
      const std::vector<std::string> outside = Outside(&disk);
      const platform::Identity found = Found(&disk);
      uint64_t call = 0;
      disk.SetHook([&](FakeDisk::Op, const std::string&) {
        if (++call == n && disk.Has(c.swapped)) disk.SwapForLink(c.swapped, "/outside");
        return Status::Ok();
      });
      uint64_t counted = 0;
      RunOn(&disk, c.work, found, &counted);
      disk.SetHook({});
      EXPECT_EQ(disk.guarded_touches(), 0u);
      EXPECT_LT(counted, kSecret);
      EXPECT_EQ(Outside(&disk), outside);
      EXPECT_EQ(disk.SizeOf("/outside/secret"), kSecret);
      EXPECT_EQ(disk.open_dirs(), 0);
      if (::testing::Test::HasFailure()) return;  // one call's story is enough
    }
  }
}

}  // namespace
}  // namespace vornix
