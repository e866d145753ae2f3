// The verdict and the two ages a scan gives each found folder, on real trees
// and real repositories.
#include "scanner/verdict.h"

#include <fstream>
#include <map>

#include "scanner/catalogue.h"
#include "scanner/judge.h"
#include "scanner/scan.h"
#include "test_util.h"

namespace vornix {
namespace {

using testing::TempTree;

class NullSink final : public ProgressSink {
 public:
  void Emit(const char*, const Progress&) noexcept override {}
};

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Scans `root` and returns its records by path relative to the root.
std::map<std::string, FoundDir> ScanByPath(const std::string& root) {
  NullSink sink;
  ScanReport report;
  EXPECT_TRUE(RunScan(root, {}, &sink, &report).ok());
  std::map<std::string, FoundDir> out;
  for (FoundDir& d : report.dirs) out[d.path.substr(root.size() + 1)] = std::move(d);
  return out;
}

const std::string kTag = std::string(kCacheDirSignature) + "\n# written by a test\n";

TEST(VerdictTest, EachRuleConfirmsAndItsCounterCaseDoesNot) {
  const struct {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> texts;  // path, content
    std::vector<std::pair<std::string, std::string>> links;  // target, link (relative)
    std::string found;
    Verdict verdict;
  } cases[] = {
      // Build files beside the folder.
      {{"p/package.json", "p/node_modules/x"}, {}, {}, "p/node_modules", Verdict::kConfirmed},
      {{"p/node_modules/x"}, {}, {}, "p/node_modules", Verdict::kNameOnly},
      {{"package.json", "p/node_modules/x"}, {}, {}, "p/node_modules", Verdict::kNameOnly},
      {{"p/package.json/x", "p/.next/x"}, {}, {}, "p/.next", Verdict::kConfirmed},
      {{"real.json", "p/node_modules/x"},
       {},
       {{"../real.json", "p/package.json"}},
       "p/node_modules",
       Verdict::kConfirmed},
      {{"p/node_modules/x"},
       {},
       {{"../nowhere.json", "p/package.json"}},
       "p/node_modules",
       Verdict::kNameOnly},
      {{"p/Cargo.toml", "p/target/x"}, {}, {}, "p/target", Verdict::kConfirmed},
      {{"p/package.json", "p/target/x"}, {}, {}, "p/target", Verdict::kNameOnly},
      {{"p/build.gradle.kts", "p/build/x"}, {}, {}, "p/build", Verdict::kConfirmed},
      {{"p/settings.gradle", "p/.gradle/x"}, {}, {}, "p/.gradle", Verdict::kConfirmed},
      {{"p/pyproject.toml", "p/dist/x"}, {}, {}, "p/dist", Verdict::kConfirmed},
      {{"p/Cargo.toml", "p/dist/x"}, {}, {}, "p/dist", Verdict::kNameOnly},
      // The cache-directory tag: its signature, in the folder itself, never through a link.
      {{}, {{"p/.pytest_cache/CACHEDIR.TAG", kTag}}, {}, "p/.pytest_cache", Verdict::kConfirmed},
      {{}, {{"p/dist/CACHEDIR.TAG", kTag}}, {}, "p/dist", Verdict::kConfirmed},
      {{},
       {{"p/.mypy_cache/CACHEDIR.TAG", "Signature: 00000000000000000000000000000000\n"}},
       {},
       "p/.mypy_cache",
       Verdict::kNameOnly},
      {{}, {{"p/.ruff_cache/sub/CACHEDIR.TAG", kTag}}, {}, "p/.ruff_cache", Verdict::kNameOnly},
      {{"p/.ruff_cache/x"},
       {{"tag", kTag}},
       {{"../../tag", "p/.ruff_cache/CACHEDIR.TAG"}},
       "p/.ruff_cache",
       Verdict::kNameOnly},
      // A virtual environment's configuration.
      {{"p/.venv/pyvenv.cfg"}, {}, {}, "p/.venv", Verdict::kConfirmed},
      {{"p/venv/pyvenv.cfg"}, {}, {}, "p/venv", Verdict::kConfirmed},
      {{"p/.venv/lib/pyvenv.cfg"}, {}, {}, "p/.venv", Verdict::kNameOnly},
      // Compiled Python files and nothing else.
      {{"p/__pycache__/a.cpython-311.pyc", "p/__pycache__/b.opt-1.pyc"},
       {},
       {},
       "p/__pycache__",
       Verdict::kConfirmed},
      {{"p/__pycache__/a.pyc", "p/__pycache__/a.py"}, {}, {}, "p/__pycache__", Verdict::kNameOnly},
      {{"p/__pycache__/a.pyc", "p/__pycache__/sub/b.pyc"},
       {},
       {},
       "p/__pycache__",
       Verdict::kNameOnly},
      {{"p/__pycache__/.pyc"}, {}, {}, "p/__pycache__", Verdict::kNameOnly},
  };
  for (const auto& c : cases) {
    TempTree t;
    for (const std::string& f : c.files) t.File(f, 3);
    for (const auto& [path, text] : c.texts) {
      t.Dir(path.substr(0, path.rfind('/')));
      WriteText(t.Path(path), text);
    }
    for (const auto& [target, link] : c.links) t.Link(target, link);
    t.Dir(c.found);
    const std::map<std::string, FoundDir> got = ScanByPath(t.root());
    ASSERT_TRUE(got.count(c.found)) << c.found;
    EXPECT_EQ(VerdictName(got.at(c.found).verdict), VerdictName(c.verdict))
        << c.found << " with " << (c.files.empty() ? c.texts[0].first : c.files[0]);
  }
}

// Every build-file rule of the table: the file beside its folder confirms
// it; the same file inside the folder, or beside another folder, does not.
TEST(VerdictTest, EveryBuildFileRuleHoldsBesideItsFolderOnly) {
  for (const ConfirmRule& rule : kConfirmRules) {
    if (rule.evidence != Evidence::kBeside) continue;
    const std::string folder(rule.folder), file(rule.name);
    TempTree t;
    t.File("beside/" + file, 1);
    t.File("beside/" + folder + "/x", 1);
    t.File("inside/" + folder + "/" + file, 1);
    const std::map<std::string, FoundDir> got = ScanByPath(t.root());
    ASSERT_TRUE(got.count("beside/" + folder)) << folder;
    EXPECT_EQ(got.at("beside/" + folder).verdict, Verdict::kConfirmed) << folder << " + " << file;
    EXPECT_EQ(got.at("inside/" + folder).verdict, Verdict::kNameOnly) << folder << " + " << file;
    for (const std::string_view other : kDefaultTargets) {
      if (other == folder || ConfirmedBeside(other, BesideRulesNamed(file))) continue;
      TempTree u;
      u.File("p/" + file, 1);
      u.File("p/" + std::string(other) + "/x", 1);
      EXPECT_EQ(ScanByPath(u.root()).at("p/" + std::string(other)).verdict, Verdict::kNameOnly)
          << other << " + " << file;
      break;  // one other folder per rule is enough to show the rule is its folder's
    }
  }
}

TEST(VerdictTest, EmptyPycacheIsNotConfirmed) {
  TempTree t;
  t.Dir("p/__pycache__");
  EXPECT_EQ(ScanByPath(t.root()).at("p/__pycache__").verdict, Verdict::kNameOnly);
}

class TrackedScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git command";
    t_.Dir("home");
  }
  bool Git(const std::string& rel, const std::string& args) {
    return testing::Git(t_.Path(rel), t_.Path("home"), args);
  }
  // A repository at `rel` with `files` committed.
  void Repo(const std::string& rel, const std::vector<std::string>& files) {
    t_.Dir(rel);
    for (const std::string& f : files) t_.File(rel + "/" + f, 1);
    ASSERT_TRUE(Git(rel, "init -q"));
    if (!files.empty()) {
      ASSERT_TRUE(Git(rel, "add -A"));
      ASSERT_TRUE(Git(rel, "commit -qm one"));
    }
  }
  // The scan's verdict on the folder at `rel` is tracked exactly when the
  // verdict for that one folder is: both follow one rule.
  void ExpectJudgedAlike(const std::string& rel, const FoundDir& scanned) {
    GitTracking git;
    bool tracked = false;
    ASSERT_TRUE(JudgeTracked(t_.Path(rel), &git, &tracked).ok()) << rel;
    EXPECT_EQ(tracked, scanned.verdict == Verdict::kTracked) << rel;
  }
  TempTree t_;
};

TEST_F(TrackedScanTest, TrackedWinsAndEachRepositoryAnswersForItsOwnFolders) {
  Repo("code/app", {"package.json", "scripts/build/deploy.sh", "src/out/index.ts"});
  t_.File("code/app/dist/bundle.js", 5);             // untracked, beside package.json
  t_.File("code/app/node_modules/x/index.js", 5);    // untracked
  Repo("code/app/vendor/lib", {"target/keep.txt"});  // a repository inside another
  t_.File("code/app/vendor/lib/build/o", 1);         // untracked there
  Repo("code/fresh", {});                            // no commits, nothing staged
  t_.File("code/fresh/build/o", 1);
  Repo("code/staged", {});
  t_.File("code/staged/build/o", 1);
  ASSERT_TRUE(Git("code/staged", "add build/o"));
  Repo("code/main", {"Cargo.toml", "target/release/notes.md"});
  ASSERT_TRUE(Git("code/main", "worktree add -q ../wt"));  // its work tree has a .git file
  Repo("code/loose/dist", {"index.html"});                 // a found folder that is a work tree

  const std::map<std::string, FoundDir> got = ScanByPath(t_.root());
  const struct {
    const char* path;
    Verdict verdict;
  } want[] = {
      {"code/app/scripts/build", Verdict::kTracked},
      {"code/app/src/out", Verdict::kTracked},
      {"code/app/dist", Verdict::kConfirmed},
      {"code/app/node_modules", Verdict::kConfirmed},
      {"code/app/vendor/lib/target", Verdict::kTracked},
      {"code/app/vendor/lib/build", Verdict::kNameOnly},
      {"code/fresh/build", Verdict::kNameOnly},
      {"code/staged/build", Verdict::kTracked},
      {"code/main/target", Verdict::kTracked},
      {"code/wt/target", Verdict::kTracked},
      {"code/loose/dist", Verdict::kTracked},
  };
  for (const auto& w : want) {
    ASSERT_TRUE(got.count(w.path)) << w.path;
    EXPECT_EQ(VerdictName(got.at(w.path).verdict), VerdictName(w.verdict)) << w.path;
    ExpectJudgedAlike(w.path, got.at(w.path));
  }
}

// What nobody can rule out counts as tracked: an index libgit2 cannot read
// in full (a split index), a repository inside the folder with files staged.
// A stray `.git` on the way up does not hide the repository above it.
TEST_F(TrackedScanTest, WhatCannotBeRuledOutCountsAsTracked) {
  Repo("split", {"package.json", "build/keep.c"});
  ASSERT_TRUE(Git("split", "update-index --split-index"));
  t_.File("split/dist/x", 1);
  Repo("site", {"package.json"});
  Repo("site/out/pages", {"notes.md"});  // a repository inside a found folder
  t_.File("site/out/pages/nested/deeper/f", 1);
  Repo("mono", {"vendor/lib/build/k", "vendor/lib2/build/k"});
  std::ofstream(t_.Path("mono/vendor/lib/.git")) << "gitdir: /nonexistent/worktrees/x\n";
  t_.Dir("mono/vendor/lib2/.git");
  t_.File("mono/vendor/lib/dist/x", 1);  // untracked beside the stray .git

  const std::map<std::string, FoundDir> got = ScanByPath(t_.root());
  const struct {
    const char* path;
    Verdict verdict;
  } want[] = {
      {"split/build", Verdict::kTracked},
      {"split/dist", Verdict::kTracked},  // unknown: the index is not read
      {"site/out", Verdict::kTracked},
      {"mono/vendor/lib/build", Verdict::kTracked},
      {"mono/vendor/lib2/build", Verdict::kTracked},
      {"mono/vendor/lib/dist", Verdict::kNameOnly},
  };
  for (const auto& w : want) {
    ASSERT_TRUE(got.count(w.path)) << w.path;
    EXPECT_EQ(VerdictName(got.at(w.path).verdict), VerdictName(w.verdict)) << w.path;
    ExpectJudgedAlike(w.path, got.at(w.path));
  }
}

TEST_F(TrackedScanTest, ARepositoryAboveTheRootStillTracks) {
  Repo("repo", {"apps/web/build/icon.png", "apps/web/package.json"});
  t_.File("repo/apps/web/dist/x", 1);
  t_.Link("repo/apps", "apps-link");
  for (const char* root : {"repo/apps", "repo/apps/web", "apps-link"}) {
    const std::map<std::string, FoundDir> got = ScanByPath(t_.Path(root));
    const std::string prefix = std::string(root).ends_with("web") ? "" : "web/";
    ASSERT_TRUE(got.count(prefix + "build")) << root;
    EXPECT_EQ(got.at(prefix + "build").verdict, Verdict::kTracked) << root;
    EXPECT_EQ(got.at(prefix + "dist").verdict, Verdict::kConfirmed) << root;
    for (const std::string name : {"build", "dist"}) {
      ExpectJudgedAlike(std::string(root) + "/" + prefix + name, got.at(prefix + name));
    }
  }
}

// Times are set bottom-up, folders last: creating an entry touches its folder.
TEST(AgeTest, FolderAndProjectTimes) {
  TempTree t;
  t.File("proj/package.json");
  t.File("proj/src/a.ts");
  t.File("proj/node_modules/x/f");  // inside a found folder: not the project's
  t.File("proj/sub/package.json");  // a nested project
  t.File("proj/sub/node_modules/y");
  t.File("outside/newer");  // a link's target, never followed
  t.Link(t.Path("outside/newer"), "proj/latest");
  t.Link(t.Path("outside/newer"), "proj/node_modules/.bin");
  t.Dir("proj/dist");         // empty
  t.File("loose/notes.txt");  // no marker: the parent is the project
  t.Dir("loose/build");
  t.Dir("bare/docs");  // no file at all
  t.Dir("bare/target");
  const std::pair<const char*, int64_t> times[] = {
      {"outside/newer", 99999},
      {"proj/package.json", 1000},
      {"proj/src/a.ts", 5000},
      {"proj/node_modules/x/f", 9000},
      {"proj/sub/package.json", 800},
      {"proj/sub/node_modules/y", 700},
      {"proj/latest", 1200},
      {"proj/node_modules/.bin", 2000},
      {"loose/notes.txt", 6000},
      // Folders: a folder's own time counts in its project only where it holds no file.
      {"proj/node_modules/x", 1500},
      {"proj/node_modules", 3000},
      {"proj/sub/node_modules", 600},
      {"proj/sub", 7000},
      {"proj/src", 7000},
      {"proj/dist", 4000},
      {"proj", 7000},
      {"loose/build", 100},
      {"loose", 8000},
      {"bare/docs", 7777},
      {"bare/target", 50},
      {"bare", 7000},
  };
  for (const auto& [rel, when] : times) testing::SetModified(t.Path(rel), when);

  const std::map<std::string, FoundDir> got = ScanByPath(t.root());
  const struct {
    const char* path;
    int64_t modified;
    int64_t project_modified;
  } want[] = {
      {"proj/node_modules", 9000, 5000},   {"proj/dist", 4000, 5000},
      {"proj/sub/node_modules", 700, 800}, {"loose/build", 100, 6000},
      {"bare/target", 50, 7777},
  };
  for (const auto& w : want) {
    ASSERT_TRUE(got.count(w.path)) << w.path;
    EXPECT_EQ(got.at(w.path).modified, w.modified) << w.path;
    EXPECT_EQ(got.at(w.path).project_modified, w.project_modified) << w.path;
  }
}

}  // namespace
}  // namespace vornix
