// The tree walk on the fake disk: its order, its handle budget, a folder
// moved away while the walk had it closed, and running out of handles on
// demand, each shown exactly rather than hoped for on a real tree.
#include "walk/tree_walk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fake_disk.h"
#include "platform/text.h"

namespace vornix {
namespace {

using platform::EntryKind;
using testing::FakeDisk;

// Walks the whole disk, entering every folder; returns the items as text:
// "+path" an entry, "-path" a folder left, "!path" an entry not entered.
std::vector<std::string> WalkAll(TreeWalk* walk) {
  std::vector<std::string> out;
  WalkEntry e;
  for (;;) {
    switch (walk->Next(&e)) {
      case TreeWalk::Item::kEnd:
        return out;
      case TreeWalk::Item::kLeave:
        out.push_back("-" + walk->EntryPath());
        continue;
      case TreeWalk::Item::kEntry:
        out.push_back("+" + walk->EntryPath());
        if (e.kind == EntryKind::kDirectory && !walk->Enter().ok()) {
          out.back()[0] = '!';
        }
    }
  }
}

TEST(TreeWalkTest, PreOrderInListingOrderWithALeaveAfterEachFolder) {
  FakeDisk disk;
  disk.File("/r/a/x", 5);
  disk.File("/r/a/b/y", 1);
  disk.Link("/elsewhere", "/r/a/l");
  disk.Dir("/r/c");
  {
    TreeWalk walk(disk.OpenDir("/r", true), "/r", {.max_open = 10});
    const std::vector<std::string> want = {"+/r/a",   "+/r/a/x", "+/r/a/b", "+/r/a/b/y", "-/r/a/b",
                                           "+/r/a/l", "-/r/a",   "+/r/c",   "-/r/c"};
    EXPECT_EQ(WalkAll(&walk), want);
    EXPECT_TRUE(walk.status().ok());
  }
  EXPECT_EQ(disk.open_dirs(), 0);
}

// A chain deeper than the budget, with a folder left to visit at every level
// (so every closed level must be opened again on the way back).
TEST(TreeWalkTest, DeepChainKeepsToTheHandleBudgetAndMissesNothing) {
  for (bool lazy : {false, true}) {
    SCOPED_TRACE(lazy ? "lazy" : "eager");
    FakeDisk disk;
    std::string path = "/r";
    for (int i = 0; i < 30; ++i) {
      disk.Dir(path + "/d");
      disk.Dir(path + "/s");
      path += "/d";
    }
    {
      TreeWalk walk(disk.OpenDir("/r", true), "/r", {.max_open = 4, .lazy_reopen = lazy});
      const std::vector<std::string> got = WalkAll(&walk);
      EXPECT_TRUE(walk.status().ok()) << walk.status().message();
      EXPECT_LE(disk.most_open(), 5);  // the budget and one to climb from
      EXPECT_EQ(got.size(), 30u * 4);  // d and s entered and left at every level
      for (const std::string& item : got) EXPECT_NE(item[0], '!') << item;
      EXPECT_EQ(got.back(), "-/r/s");
    }
    EXPECT_EQ(disk.open_dirs(), 0);
  }
}

// While the walk is deep inside, the subtree below a closed level is moved
// to another parent. Climbing back through ".." leads there: the walk must
// notice the stranger and stop, never listing it as part of the tree.
TEST(TreeWalkTest, FolderMovedAwayWhileClosedEndsTheWalk) {
  FakeDisk disk;
  disk.Dir("/outside/secret");
  std::string deepest = "/tree";
  for (int i = 0; i < 12; ++i) {
    disk.Dir(deepest + "/d");
    disk.Dir(deepest + "/s");
    deepest += "/d";
  }
  bool moved = false;
  disk.SetHook([&](FakeDisk::Op op, const std::string& path) {
    if (moved || op != FakeDisk::Op::kOpen || path != deepest) return Status::Ok();
    // Move tree/d/d/d/d (level 4 and all below it) into outside.
    disk.Rename("/tree/d/d/d/d", "/outside/d");
    moved = true;
    return Status::Ok();
  });
  {
    TreeWalk walk(disk.OpenDir("/tree", true), "/r/tree", {.max_open = 3, .lazy_reopen = true});
    const std::vector<std::string> got = WalkAll(&walk);
    ASSERT_TRUE(moved);
    EXPECT_EQ(walk.status().kind(), ErrorKind::kMoved);
    EXPECT_EQ(walk.stopped_at(), "/r/tree/d/d/d");
    for (const std::string& item : got) {
      EXPECT_EQ(item.find("secret"), std::string::npos) << item;
    }
  }
  EXPECT_EQ(disk.open_dirs(), 0);
}

TEST(TreeWalkTest, RunningOutOfHandlesShedsAndRetriesThenTells) {
  FakeDisk disk;
  disk.File("/r/d/d/d/d/d/d/f", 1);
  int failures = 0;  // this many folder opens fail with EMFILE
  disk.SetHook([&](FakeDisk::Op op, const std::string&) {
    if (op != FakeDisk::Op::kOpen || failures == 0) return Status::Ok();
    --failures;
    return platform::OsStatus(EMFILE);
  });
  {
    // A few failures: the walk closes its own handles and goes on.
    TreeWalk walk(disk.OpenDir("/r", true), "/r", {.max_open = 10});
    failures = 3;
    const std::vector<std::string> got = WalkAll(&walk);
    EXPECT_EQ(got.size(), 6u * 2 + 1);
    EXPECT_EQ(got[6], "+/r/d/d/d/d/d/d/f");
  }
  {
    // No handle to be had at all: the folder is reported, not skipped silently.
    TreeWalk walk(disk.OpenDir("/r", true), "/r", {.max_open = 10});
    failures = 1 << 20;
    WalkEntry e;
    ASSERT_EQ(walk.Next(&e), TreeWalk::Item::kEntry);
    const Status st = walk.Enter();
    EXPECT_TRUE(st.Is(ErrorKind::kOutOfHandles)) << st.message();
  }
  EXPECT_EQ(disk.open_dirs(), 0);
}

}  // namespace
}  // namespace vornix
