// Tracked folders, read from the index files of real repositories made with
// the git command.
#include "scanner/tracked.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool HoldsTracked(const std::string& path) {
  bool tracked = false;
  EXPECT_TRUE(HoldsTrackedFiles(path, &tracked).ok()) << path;
  return tracked;
}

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

// An index that cannot be read in full leaves nobody knowing what it tracks:
// that counts as tracked. A `.git` that names no repository is passed over.
TEST_F(GitTrackingTest, UnreadableIndexCountsAsTrackedAndStrayGitIsPassedOver) {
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
    EXPECT_EQ(GitTracking().Answer(t_.Path("repo"), "dist"), Tracking::kTracked) << c.what;
  }
  // Larger than any index is read: not read at all (a sparse file, no disk used).
  ASSERT_EQ(truncate(t_.Path("repo/.git/index").c_str(), 1ll << 30), 0);
  EXPECT_EQ(GitTracking().Answer(t_.Path("repo"), "dist"), Tracking::kTracked);
  // No index at all: nothing was ever staged.
  ASSERT_EQ(unlink(t_.Path("repo/.git/index").c_str()), 0);
  EXPECT_EQ(GitTracking().Answer(t_.Path("repo"), "build"), Tracking::kNone);

  t_.Dir("lost");
  std::ofstream(t_.Path("lost/.git")) << "gitdir: ../nowhere\n";
  t_.Dir("empty/.git");
  for (const char* stray : {"lost", "empty"}) {
    EXPECT_EQ(GitTracking().Answer(t_.Path(stray), ""), Tracking::kNotARepository) << stray;
  }
}

// git passes over a `.git` that names no repository and uses the one above;
// so do the scan and the clean check. A `.git` link to a gitdir file counts.
TEST_F(GitTrackingTest, StrayGitFoldersDoNotHideTheRepositoryAbove) {
  t_.File("repo/vendor/lib/build/k", 1);
  t_.File("repo/vendor/lib2/build/k", 1);
  ASSERT_TRUE(Git("repo", "add -A"));
  ASSERT_TRUE(Git("repo", "commit -qm more"));
  std::ofstream(t_.Path("repo/vendor/lib/.git")) << "gitdir: /nonexistent/worktrees/x\n";
  t_.Dir("repo/vendor/lib2/.git");
  for (const char* path : {"repo/vendor/lib/build", "repo/vendor/lib2/build"}) {
    EXPECT_TRUE(HoldsTracked(t_.Path(path))) << path;
    EXPECT_EQ(GitTracking().WorkTreeOf(t_.Path(path)).value_or(""), Canonical("repo")) << path;
  }
  // A work tree whose .git is a link to the file naming its git folder.
  t_.File("sep/build/f", 1);
  ASSERT_TRUE(Git("sep", "init -q --separate-git-dir='" + t_.Path("store.git") + "'"));
  ASSERT_TRUE(Git("sep", "add -A"));
  ASSERT_TRUE(Git("sep", "commit -qm one"));
  ASSERT_EQ(rename(t_.Path("sep/.git").c_str(), t_.Path("sep.gitfile").c_str()), 0);
  t_.Link("../sep.gitfile", "sep/.git");
  EXPECT_TRUE(HoldsTracked(t_.Path("sep/build")));
}

// A path the check cannot resolve fails, rather than passing as untracked.
TEST_F(GitTrackingTest, APathThatCannotBeResolvedIsNotCalledUntracked) {
  // Built one level at a time: the whole path is longer than PATH_MAX.
  const std::string d(200, 'd');
  std::string rel = "repo";
  int fd = open(t_.Path("repo").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 26; ++i) {
    ASSERT_EQ(mkdirat(fd, d.c_str(), 0755), 0);
    const int next = openat(fd, d.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    rel += "/" + d;
  }
  ASSERT_EQ(mkdirat(fd, "build", 0755), 0);
  close(fd);
  ASSERT_GT(t_.Path(rel).size(), 4096u);
  // Staged by name: git itself cannot reach the file by path either.
  ASSERT_TRUE(Git("repo",
                  "update-index --add --cacheinfo 100644,"
                  "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391," +
                      rel.substr(5) + "/build/f"));
  bool tracked = false;
  const Status st = HoldsTrackedFiles(t_.Path(rel + "/build"), &tracked);
  EXPECT_TRUE(!st.ok() || tracked) << st.message();
  // A path that does not exist holds nothing.
  EXPECT_TRUE(HoldsTrackedFiles(t_.Path("repo/no/such"), &tracked).ok());
  EXPECT_FALSE(tracked);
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
  EXPECT_EQ(GitTracking().WorkTreeOf(t_.Path("repo/sub/src")), Canonical("repo/sub"));
  EXPECT_EQ(GitTracking().WorkTreeOf(t_.Path("repo/vendor/nested/src")),
            Canonical("repo/vendor/nested"));
  EXPECT_TRUE(HoldsTracked(t_.Path("repo/sub")));
  EXPECT_TRUE(HoldsTracked(t_.Path("repo/sub/src")));
  EXPECT_TRUE(HoldsTracked(t_.Path("repo/vendor/nested/src")));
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
  EXPECT_TRUE(HoldsTracked(t_.Path("wt/only")));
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
    EXPECT_EQ(GitTracking().WorkTreeOf(t_.Path(c.path)), c.tree) << c.path;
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
    EXPECT_EQ(HoldsTracked(t_.Path(c.path)), c.tracked) << c.path;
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
    if (!HoldsTracked(repo + "/build")) return 2;
    if (HoldsTracked(repo + "/dist")) return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vornix
