// The removal plan on real trees: what each check decides, and that the
// simulated run follows the paths in order.
#include "cleaner/plan.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cleaner/delete.h"
#include "test_util.h"

namespace vornix {
namespace {

using testing::TempTree;

class NullSink final : public ProgressSink {
 public:
  void Emit(const char*, const Progress&) noexcept override {}
};

// Plans `paths` as the dry run does, then runs them: the paths where the
// two disagree (refused but gone, or going but failed, or failed for
// another kind of reason), one line each; empty when they agree.
std::string DryRunAgainstRun(const std::vector<std::string>& paths, bool permanent) {
  std::vector<DeleteTarget> targets;
  for (const std::string& p : paths) targets.push_back({p, {}, std::nullopt});
  const std::vector<PlannedPath> plan =
      PlanRemoval(targets, {.permanent = permanent, .measure = true, .simulate = true});
  NullSink sink;
  const DeleteReport run = RunDelete(paths, permanent, &sink);
  std::map<std::string, const DeleteFailure*> failed;
  for (const DeleteFailure& f : run.failed) failed[f.path] = &f;
  std::string wrong;
  for (const PlannedPath& p : plan) {
    const auto it = failed.find(p.target.path);
    const bool refused = p.decision == Decision::kRefused;
    if (refused == (it != failed.end()) && (!refused || it->second->kind == p.refusal.kind())) {
      continue;
    }
    wrong += std::string(permanent ? "permanently " : "to the Trash ") + p.target.path +
             ": the dry run says " +
             (refused ? std::string(KindName(p.refusal.kind())) : std::string("it goes")) +
             ", the run " + (it == failed.end() ? std::string("took it") : it->second->error) +
             "\n";
  }
  return wrong;
}

// Judges by tables: the tracked folders, the target names, and the
// installers of each folder.
class TableJudge final : public FolderJudge {
 public:
  std::map<std::string, bool> tracked;
  std::vector<std::string> targets{"dist", "node_modules"};
  std::map<std::string, std::vector<std::string>> installers;
  std::vector<std::string> asked;  // the real paths asked about

  Status Tracked(const std::string& real, bool* is) override {
    asked.push_back(real);
    const auto it = tracked.find(real);
    *is = it != tracked.end() && it->second;
    return Status::Ok();
  }
  bool IsTargetName(std::string_view name) override {
    return std::find(targets.begin(), targets.end(), name) != targets.end();
  }
  std::vector<std::string> Installers(const std::string& real) override {
    const auto it = installers.find(real);
    return it == installers.end() ? std::vector<std::string>{} : it->second;
  }
};

TEST(PlanTest, EachCheckDecides) {
  TempTree t;
  t.File("a/dist/f", 10);
  t.File("b/dist/g", 20);
  t.File("vol/.Trash-1000/files/dist/h", 1);
  t.Link(t.Path("a"), "la");
  platform::EntryInfo b;
  ASSERT_TRUE(platform::StatPath(t.Path("b/dist"), &b).ok());
  const struct {
    std::string path;
    std::optional<platform::Identity> id;
    Decision decision;
    ErrorKind kind;  // of a refusal
  } cases[] = {
      {t.Path("a/dist"), std::nullopt, Decision::kGo, ErrorKind::kOther},
      {t.Path("la/dist"), std::nullopt, Decision::kGo, ErrorKind::kOther},
      {"", std::nullopt, Decision::kRefused, ErrorKind::kInvalidPath},
      {"/", std::nullopt, Decision::kRefused, ErrorKind::kInvalidPath},
      {t.Path("a/dist/.."), std::nullopt, Decision::kRefused, ErrorKind::kInvalidPath},
      {t.Path("a/dist/."), std::nullopt, Decision::kRefused, ErrorKind::kInvalidPath},
      {t.Path("a/di") + std::string(1, '\0') + "st", std::nullopt, Decision::kRefused,
       ErrorKind::kNotText},
      {t.Path("vol/.Trash-1000/files/dist"), std::nullopt, Decision::kRefused, ErrorKind::kInTrash},
      // The object the scan found must be the one there.
      {t.Path("b/dist"), b.id, Decision::kGo, ErrorKind::kOther},
      {t.Path("a/dist"), b.id, Decision::kRefused, ErrorKind::kReplaced},
      {t.Path("gone/dist"), b.id, Decision::kRefused, ErrorKind::kNotFound},
  };
  for (const bool permanent : {true, false}) {
    RemovalPlanner planner({.permanent = permanent, .measure = true});
    for (const auto& c : cases) {
      const PlannedPath p = planner.Plan({c.path, {}, c.id});
      EXPECT_EQ(p.decision, c.decision) << c.path << " " << p.refusal.message();
      if (c.decision == Decision::kRefused) {
        EXPECT_EQ(p.refusal.kind(), c.kind) << c.path << " " << p.refusal.message();
        EXPECT_EQ(p.frees.bytes, 0u) << c.path;
      }
    }
  }
  // A link on the way is followed once, and said.
  RemovalPlanner planner({.measure = true});
  const PlannedPath via = planner.Plan({t.Path("la/dist"), {}, std::nullopt});
  EXPECT_TRUE(via.followed);
  EXPECT_EQ(via.target.real, t.Path("a/dist"));
  EXPECT_EQ(via.frees.bytes, 10u);
  EXPECT_TRUE(via.target.id.has_value());
  // Without an id and without simulating, a path that names nothing goes on
  // for the removal to fail on in its own words; simulated, it is refused.
  EXPECT_EQ(planner.Plan({t.Path("gone/dist"), {}, std::nullopt}).decision, Decision::kGo);
  RemovalPlanner dry({.measure = true, .simulate = true});
  EXPECT_EQ(dry.Plan({t.Path("gone/dist"), {}, std::nullopt}).refusal.kind(), ErrorKind::kNotFound);
}

// The dry run says of each path what the run then does: a permanent run
// takes only folders (a link to one goes as the link), neither mode takes
// what lies in a folder the user may not change, and the Trash takes only
// what a move can reach.
TEST(PlanTest, TheDryRunSaysWhatTheRunDoes) {
  for (const bool permanent : {true, false}) {
    TempTree t;
    t.File("d/dist/f", 10);
    t.File("file.apk", 5);
    t.Link(t.Path("file.apk"), "to_file");
    t.Link(t.Path("d"), "to_folder");
    t.Link(t.Path("nowhere"), "dangling");
    EXPECT_EQ(DryRunAgainstRun({t.Path("d/dist"), t.Path("file.apk"), t.Path("to_file"),
                                t.Path("to_folder"), t.Path("dangling"), t.Path("gone/dist")},
                               permanent),
              "");
  }
  // Root may change any folder: the user is nobody then.
  for (const bool permanent : {true, false}) {
    TempTree t;
    t.Dir("owned");
    if (testing::IsRoot()) ASSERT_EQ(chown(t.Path("owned").c_str(), 65534, 65534), 0);
    const std::string dist = t.Path("owned/shut/dist");
    const int rc = testing::RunAsNobody([&] {
      std::filesystem::create_directories(dist);
      std::ofstream(dist + "/f") << "abc";
      chmod(t.Path("owned/shut").c_str(), 0555);
      const std::string wrong = DryRunAgainstRun({dist}, permanent);
      fputs(wrong.c_str(), stderr);
      return wrong.empty() && std::filesystem::exists(dist + "/f") ? 0 : 1;
    });
    EXPECT_EQ(rc, 0) << (permanent ? "permanently" : "to the Trash");
  }
  // Reached through a bind mount of the home folder's file system: the home
  // Trash is on another mount then, which no move reaches; and a folder
  // named by both paths goes once.
  for (const bool permanent : {true, false}) {
    TempTree t;
    t.File("src/p/dist/f", 10);
    t.Dir("mnt");
    const int rc = testing::RunInChild([&] {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(t.Path("src").c_str(), t.Path("mnt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return testing::kNoMounts;
      }
      const std::string wrong =
          DryRunAgainstRun({t.Path("mnt/p/dist"), t.Path("src/p/dist")}, permanent) +
          DryRunAgainstRun({t.Path("src/p/dist"), t.Path("mnt/p/dist")}, permanent);
      fputs(wrong.c_str(), stderr);
      return wrong.empty() ? 0 : 1;
    });
    if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
    EXPECT_EQ(rc, 0) << (permanent ? "permanently" : "to the Trash");
  }
}

// Simulated, the run is followed in order: a path an earlier one takes is
// refused, and one holding earlier ones frees only what they left.
TEST(PlanTest, SimulatedRunFollowsThePathsInOrder) {
  TempTree t;
  t.File("n/node_modules/a", 3000);
  t.File("n/node_modules/q/node_modules/b", 1000);
  const std::string outer = t.Path("n/node_modules"),
                    inner = t.Path("n/node_modules/q/node_modules");
  const struct {
    std::vector<std::string> paths;
    std::vector<uint64_t> frees;  // bytes of each; refused ones free 0
    std::vector<std::string> taken_with;
  } cases[] = {
      {{outer, outer, t.Path("n/./node_modules"), inner},
       {4000, 0, 0, 0},
       {"", outer, outer, outer}},
      {{inner, outer}, {1000, 3000}, {"", ""}},
      {{inner, inner}, {1000, 0}, {"", inner}},
  };
  for (const auto& c : cases) {
    std::vector<DeleteTarget> targets;
    for (const std::string& p : c.paths) targets.push_back({p, {}, std::nullopt});
    const std::vector<PlannedPath> plan =
        PlanRemoval(targets, {.permanent = true, .measure = true, .simulate = true});
    ASSERT_EQ(plan.size(), c.paths.size());
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].frees.bytes, c.frees[i]) << i;
      EXPECT_EQ(plan[i].taken_with, c.taken_with[i]) << i;
      EXPECT_EQ(plan[i].decision == Decision::kRefused, !c.taken_with[i].empty()) << i;
    }
  }
}

// A judge's findings warn; the checks come first, so a refused path is never
// judged; without a judge nothing warns.
TEST(PlanTest, AJudgeWarnsOfWhatTheScanWouldNotOffer) {
  TempTree t;
  t.File("p/dist/app.msi", 5);
  t.File("p/src/main.c", 5);
  t.File("p/node_modules/x", 5);
  t.File("p/build/y", 5);
  TableJudge judge;
  judge.tracked[t.Path("p/build")] = true;
  judge.installers[t.Path("p/dist")] = {"app.msi"};
  const struct {
    std::string path;
    Decision decision;
    bool tracked, not_target;
    size_t installers;
  } cases[] = {
      {t.Path("p/node_modules"), Decision::kGo, false, false, 0},
      {t.Path("p/dist"), Decision::kWarned, false, false, 1},
      {t.Path("p/src"), Decision::kWarned, false, true, 0},
      {t.Path("p/build"), Decision::kWarned, true, true, 0},
      {t.Path("p/build/.."), Decision::kRefused, false, false, 0},
  };
  RemovalPlanner planner({.permanent = true, .judge = &judge});
  for (const auto& c : cases) {
    const PlannedPath p = planner.Plan({c.path, {}, std::nullopt});
    EXPECT_EQ(p.decision, c.decision) << c.path;
    EXPECT_EQ(p.warnings.tracked, c.tracked) << c.path;
    EXPECT_EQ(p.warnings.not_target, c.not_target) << c.path;
    EXPECT_EQ(p.warnings.installers.size(), c.installers) << c.path;
  }
  EXPECT_EQ(judge.asked.size(), 4u) << "the refused path is not judged";
  RemovalPlanner plain({.permanent = true});
  EXPECT_EQ(plain.Plan({t.Path("p/src"), {}, std::nullopt}).decision, Decision::kGo);
}

}  // namespace
}  // namespace vornix
