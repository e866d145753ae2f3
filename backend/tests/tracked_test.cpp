// Tracked folders, read from the index files of real repositories made with
// the git command.
#include "scanner/tracked.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "test_util.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

class GitTrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git command";
    t_.Dir("home");
    // Entries sorting between "build" and "build/..." ('-' and '.' sort
    // before '/'), and prefixes of "gen" that are not in a folder "gen".
    for (const char* f : {"build/x/f", "build-tools/a", "build.txt", "buildx/y", "out/f", "gen-x/f",
                          "gen.d/f", "genx/f", "notes", "raw\xff\xfe/f"}) {
      t_.File(std::string("repo/") + f);
    }
    ASSERT_TRUE(Git("repo", "init -q"));
    ASSERT_TRUE(Git("repo", "add -A"));
    ASSERT_TRUE(Git("repo", "commit -qm one"));
    t_.File("repo/dist/untracked");
    t_.File("repo/out/untracked");
  }

  // Runs git in the folder `rel` with no user or system configuration.
  bool Git(const std::string& rel, const std::string& args) const {
    return testing::Git(t_.Path(rel), t_.Path("home"), args);
  }

  std::string Canonical(const std::string& rel) const {
    return fs::canonical(t_.Path(rel)).string();
  }

  TempTree t_;
};

TEST_F(GitTrackingTest, MatchesWholeComponentsOfIndexPaths) {
  const struct {
    const char* rel;
    bool tracked;
  } cases[] = {
      {"", true},        {"build", true},     {"build/", true},
      {"build/x", true}, {"build/x/f", true}, {"build/y", false},
      {"bui", false},    {"buildx", true},    {"build-tools", true},
      {"out", true},     {"dist", false},     {"gen", false},
      {"notes", true},   {"notes/a", false},  {"raw\xff\xfe", true},
      {"raw", false},    {"zzz", false},
  };
  GitTracking tracking;
  for (const auto& c : cases) {
    EXPECT_EQ(tracking.TracksBelow(t_.Path("repo"), c.rel), c.tracked) << c.rel;
  }
}

// The index, not the last commit, says what is tracked; it is read once.
TEST_F(GitTrackingTest, AnswersFromTheIndexAsFirstRead) {
  t_.File("repo/staged/f");
  ASSERT_TRUE(Git("repo", "add staged"));
  ASSERT_TRUE(Git("repo", "rm -rq --cached out"));
  GitTracking first;
  EXPECT_TRUE(first.TracksBelow(t_.Path("repo"), "staged"));
  EXPECT_FALSE(first.TracksBelow(t_.Path("repo"), "out"));
  ASSERT_TRUE(Git("repo", "add out"));
  EXPECT_FALSE(first.TracksBelow(t_.Path("repo"), "out"));
  EXPECT_TRUE(GitTracking().TracksBelow(t_.Path("repo"), "out"));
}

TEST_F(GitTrackingTest, RepositoriesWithoutCommits) {
  ASSERT_TRUE(Git("home", "init -q ../empty"));
  ASSERT_TRUE(Git("home", "init -q ../fresh"));
  t_.File("fresh/build/f");
  ASSERT_TRUE(Git("fresh", "add build/f"));
  GitTracking tracking;
  EXPECT_FALSE(tracking.TracksBelow(t_.Path("empty"), ""));
  EXPECT_TRUE(tracking.TracksBelow(t_.Path("fresh"), ""));
  EXPECT_TRUE(tracking.TracksBelow(t_.Path("fresh"), "build"));
  EXPECT_FALSE(tracking.TracksBelow(t_.Path("fresh"), "out"));
  EXPECT_FALSE(tracking.TracksBelow(t_.Path("home"), ""));  // no repository at all
}

// Extensions about objects and config, set by partial clones and per-worktree
// settings, leave the index readable.
TEST_F(GitTrackingTest, RepositoryExtensionsThatLeaveTheIndexAlone) {
  ASSERT_TRUE(Git("repo", "config core.repositoryformatversion 1"));
  for (const char* setting : {"extensions.partialclone origin", "extensions.preciousObjects true",
                              "extensions.worktreeConfig true"}) {
    ASSERT_TRUE(Git("repo", std::string("config ") + setting));
    EXPECT_TRUE(GitTracking().TracksBelow(t_.Path("repo"), "build")) << setting;
  }
}

TEST_F(GitTrackingTest, UnreadableIndexOrRepositoryTracksNothing) {
  std::ifstream in(t_.Path("repo/.git/index"), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 100u);
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x55;
  const struct {
    const char* what;
    std::string index;
  } cases[] = {
      {"garbage", "not an index at all"},
      {"header only", good.substr(0, 12)},
      {"truncated", good.substr(0, good.size() / 2)},
      {"checksum mismatch", flipped},
      {"entry count too large",
       good.substr(0, 8) + std::string("\x7f\xff\xff\xff", 4) + good.substr(12)},
  };
  for (const auto& c : cases) {
    std::ofstream(t_.Path("repo/.git/index"), std::ios::binary | std::ios::trunc) << c.index;
    EXPECT_FALSE(GitTracking().TracksBelow(t_.Path("repo"), "build")) << c.what;
  }
  t_.Dir("lost");
  std::ofstream(t_.Path("lost/.git")) << "gitdir: ../nowhere\n";
  EXPECT_FALSE(GitTracking().TracksBelow(t_.Path("lost"), ""));
}

// A submodule is a gitlink entry of its parent; its folders are answered by
// its own index, found through a `.git` file naming a relative gitdir.
TEST_F(GitTrackingTest, SubmoduleAndNestedRepository) {
  t_.File("lib/src/a");
  ASSERT_TRUE(Git("lib", "init -q"));
  ASSERT_TRUE(Git("lib", "add -A"));
  ASSERT_TRUE(Git("lib", "commit -qm lib"));
  ASSERT_TRUE(Git("repo", "submodule add -q '" + t_.Path("lib") + "' sub"));
  ASSERT_TRUE(fs::is_regular_file(t_.Path("repo/sub/.git")));
  t_.File("repo/vendor/nested/src/b");
  ASSERT_TRUE(Git("repo/vendor/nested", "init -q"));
  ASSERT_TRUE(Git("repo/vendor/nested", "add -A"));

  GitTracking tracking;
  EXPECT_TRUE(tracking.TracksBelow(t_.Path("repo"), "sub"));
  EXPECT_FALSE(tracking.TracksBelow(t_.Path("repo"), "sub/src"));
  EXPECT_TRUE(tracking.TracksBelow(t_.Path("repo/sub"), "src"));
  EXPECT_FALSE(tracking.TracksBelow(t_.Path("repo/sub"), "build"));
  EXPECT_EQ(GitTracking::WorkTreeOf(t_.Path("repo/sub/src")), Canonical("repo/sub"));
  EXPECT_EQ(GitTracking::WorkTreeOf(t_.Path("repo/vendor/nested/src")),
            Canonical("repo/vendor/nested"));
  EXPECT_TRUE(HoldsTrackedFiles(t_.Path("repo/sub")));
  EXPECT_TRUE(HoldsTrackedFiles(t_.Path("repo/sub/src")));
  EXPECT_TRUE(HoldsTrackedFiles(t_.Path("repo/vendor/nested/src")));
}

// A linked worktree has a `.git` file and an index of its own.
TEST_F(GitTrackingTest, WorktreeReadsItsOwnIndex) {
  ASSERT_TRUE(Git("repo", "worktree add -q ../wt"));
  ASSERT_TRUE(fs::is_regular_file(t_.Path("wt/.git")));
  t_.File("wt/only/f");
  ASSERT_TRUE(Git("wt", "add only"));
  GitTracking tracking;
  EXPECT_TRUE(tracking.TracksBelow(t_.Path("wt"), "only"));
  EXPECT_TRUE(tracking.TracksBelow(t_.Path("wt"), "build"));
  EXPECT_FALSE(tracking.TracksBelow(t_.Path("repo"), "only"));
  EXPECT_TRUE(HoldsTrackedFiles(t_.Path("wt/only")));
}

TEST_F(GitTrackingTest, WorkTreeOfResolvesLinksOnTheWay) {
  t_.Link(t_.Path("repo"), "alias");
  t_.Link(t_.Path("repo/build"), "plain/into");
  t_.Dir("plain/dir");
  const std::string repo = Canonical("repo");
  const struct {
    const char* path;
    std::optional<std::string> tree;
  } cases[] = {
      {"repo", repo},
      {"repo/build/x", repo},
      {"repo/build/x/f", repo},  // a file
      {"repo/.git/objects", repo},
      {"alias/build", repo},
      {"plain/into/x", repo},
      {"plain/into", repo},
      {"plain/dir", std::nullopt},
      {"plain/missing", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GitTracking::WorkTreeOf(t_.Path(c.path)), c.tree) << c.path;
  }
}

TEST_F(GitTrackingTest, HoldsTrackedFilesFollowsNoLinkAtTheEnd) {
  t_.Link("build", "repo/blink");
  t_.Link(t_.Path("repo"), "alias");
  t_.Link(t_.Path("repo/build"), "plain/into");
  const struct {
    const char* path;
    bool tracked;
  } cases[] = {
      {"repo", true},        {"repo/build", true},    {"repo/build/x/f", true},
      {"repo/dist", false},  {"repo/blink", false},   {"alias/build", true},
      {"alias/dist", false}, {"plain/into", false},   {"plain/into/x", true},
      {"plain", false},      {"repo/missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsTrackedFiles(t_.Path(c.path)), c.tracked) << c.path;
  }
}

// Another user's repository is read all the same, and so is the index entry
// of a folder that cannot be opened.
TEST_F(GitTrackingTest, ReadsRepositoriesOfOtherUsers) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to own a repository the child does not";
  ASSERT_EQ(chmod(t_.Path("repo/build").c_str(), 0), 0);
  const std::string repo = t_.Path("repo");
  const int rc = testing::RunAsNobody([&] {
    GitTracking tracking;
    if (!tracking.TracksBelow(repo, "out")) return 1;
    if (!HoldsTrackedFiles(repo + "/build")) return 2;
    if (HoldsTrackedFiles(repo + "/dist")) return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vornix
