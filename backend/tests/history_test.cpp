// The history of cleans: what a clean records, the file that keeps it (its
// damaged lines, two writers at once, its cap), and restore and purge,
// through the bridge's commands, on the fake disk's races, and in vornix-cli.
#include "bridge/history.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "bridge/commands.h"
#include "cleaner/restore.h"
#include "cli_runner.h"
#include "fake_disk.h"
#include "platform/state.h"
#include "test_util.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string HistoryPath() { return platform::StateFolderPath() + "/" + kHistoryFile; }
std::string TrashPath() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

// Everything below `root`, not following links: each file's bytes, each
// link's target, each folder: what a restore must bring back byte for byte.
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root);
    if (it->is_symlink()) {
      out[rel] = "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "folder";
    } else {
      out[rel] = "file " + ReadFile(it->path());
    }
  }
  return out;
}

// A folder holding files of random bytes, a nested folder, an empty one and
// a link.
void MakeProject(const TempTree& t, const std::string& rel, unsigned seed) {
  std::mt19937 random(seed);
  for (const char* name : {"a.bin", "deep/b.bin", "deep/er/c.bin"}) {
    std::string bytes(1000 + random() % 20000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteFile(t.Path(rel + "/" + name), bytes);
  }
  t.Dir(rel + "/empty");
  t.Link("a.bin", rel + "/link");
}

// A clean of the one path `path`, as a history holds it.
CleanRecord OnePath(const std::string& path) {
  CleanRecord r;
  CleanItem item;
  item.path = path;
  r.items.push_back(item);
  return r;
}

// Runs a command of the table and waits for its answer.
Reply Call(std::string_view name, const std::string& args) {
  JobRunner runner;
  Commands commands(&runner);
  std::promise<Reply> answer;
  std::vector<RepeatedKey> repeated;
  commands.Invoke(name, ReadJson(args, &repeated), std::make_shared<NullSink>(),
                  [&](Reply r) { answer.set_value(std::move(r)); });
  return answer.get_future().get();
}

Json Answer(std::string_view name, const std::string& args) {
  const Reply r = Call(name, args);
  EXPECT_TRUE(r.ok) << name << " " << args << ": " << r.text;
  return Json::parse(r.text, nullptr, false);
}

std::string PathsJson(const std::vector<std::string>& paths) {
  Json list = Json::array();
  for (const std::string& p : paths) list.push_back(p);
  return WriteJson(list);
}

// Cleans `paths` through delete_dirs; the clean's history id.
std::string Clean(const std::vector<std::string>& paths, bool permanent = false) {
  const Json report = Answer("delete_dirs", R"({"paths":)" + PathsJson(paths) + R"(,"permanent":)" +
                                                (permanent ? "true" : "false") + "}");
  EXPECT_EQ(report["ok"], paths.size()) << report;
  return report.value("history_id", "");
}

// The Trash item a clean's path became.
CleanItem ItemOf(const std::string& id, const std::string& path) {
  History history;
  EXPECT_TRUE(ReadHistory(&history).ok());
  const CleanRecord* clean = FindClean(history, id);
  if (clean != nullptr) {
    for (const CleanItem& item : clean->items) {
      if (item.path == path) return item;
    }
  }
  ADD_FAILURE() << "no item " << path << " in clean " << id;
  return {};
}

// A clean to the Trash is in the history, newest first, restorable; restore
// puts every folder back byte for byte and takes its info file; after that
// nothing of it is restorable. A permanent clean is listed too, and has
// nothing to restore; a clean that removed nothing is not recorded.
TEST(HistoryTest, CleanListedThenRestoredByteForByte) {
  TempTree t;
  MakeProject(t, "web/node_modules", 1);
  MakeProject(t, "api/target", 2);
  t.File("old/dist/x", 10);
  const std::vector<std::string> paths = {t.Path("web/node_modules"), t.Path("api/target")};
  const std::map<std::string, std::string> before[] = {Contents(paths[0]), Contents(paths[1])};

  const std::string gone = Clean({t.Path("old/dist")}, /*permanent=*/true);
  const std::string id = Clean(paths);
  ASSERT_FALSE(gone.empty());
  ASSERT_FALSE(id.empty());
  EXPECT_LT(gone, id);
  const Reply nothing =
      Call("delete_dirs", R"({"paths":[")" + t.Path("none") + R"("],"permanent":false})");
  EXPECT_EQ(nothing.text.find("history_id"), std::string::npos) << nothing.text;
  for (const std::string& p : paths) EXPECT_FALSE(fs::exists(p));

  const Json history = Answer("history", "{}");
  ASSERT_EQ(history.size(), 2u) << history;
  // Its keys in this order, the newest clean first.
  const CleanItem first = ItemOf(id, paths[0]);
  const std::string want_item =
      R"({"path":)" + QuoteJson(paths[0]) + R"(,"bytes":)" + std::to_string(first.bytes) +
      R"(,"disk_bytes":)" + std::to_string(first.disk_bytes) + R"(,"ok":true,"restorable":true})";
  EXPECT_TRUE(WriteJson(history[0]).starts_with(R"({"id":")" + id + R"(","time":)")) << history[0];
  EXPECT_NE(WriteJson(history[0]).find(R"(,"permanent":false,"items":[)" + want_item),
            std::string::npos)
      << history[0];
  EXPECT_GT(first.disk_bytes, 0u);
  EXPECT_EQ(history[1]["id"], gone);
  EXPECT_EQ(history[1]["permanent"], true);
  EXPECT_EQ(history[1]["items"][0]["restorable"], false);

  const Json restored = Answer("restore", R"({"id":")" + id + R"("})");
  EXPECT_EQ(WriteJson(restored), R"({"restored":)" + PathsJson(paths) + R"(,"failed":[]})");
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(Contents(paths[i]), before[i]) << paths[i];
  EXPECT_FALSE(fs::exists(TrashPath() + "/info/" + first.name + ".trashinfo"));
  EXPECT_FALSE(fs::exists(first.trash + "/files/" + first.name));
  EXPECT_EQ(Answer("history", "{}")[0]["items"][0]["restorable"], false);

  // Done already, and permanent: each fails with why, nothing moves.
  const Json again = Answer("restore", R"({"id":")" + id + R"(","paths":[")" + paths[1] + R"("]})");
  ASSERT_EQ(again["failed"].size(), 1u) << again;
  EXPECT_EQ(again["failed"][0]["kind"], "not_in_trash");
  EXPECT_EQ(Answer("restore", R"({"id":")" + gone + R"("})")["failed"][0]["kind"], "not_in_trash");
  EXPECT_EQ(Contents(paths[1]), before[1]);
}

// Each way an item cannot go back fails with its own kind, leaving the Trash
// item, and whatever took its place, as they were; the others go back.
TEST(HistoryTest, RestoreFailsWithItsReasonAndLosesNothing) {
  TempTree t;
  const char* names[] = {"again/dist",    "emptied/dist", "swapped/dist", "orphan/p/dist",
                         "linked/p/dist", "no-info/dist", "fine/dist"};
  std::vector<std::string> paths;
  for (const char* n : names) {
    t.File(std::string(n) + "/f", 100);
    paths.push_back(t.Path(n));
  }
  const std::string id = Clean(paths);
  ASSERT_FALSE(id.empty());
  std::vector<CleanItem> items;
  for (const std::string& p : paths) items.push_back(ItemOf(id, p));
  const auto in_trash = [](const CleanItem& item) { return item.trash + "/files/" + item.name; };

  // Made again meanwhile.
  WriteFile(t.Path("again/dist/new"), "mine");
  // Emptied from the Trash.
  fs::remove_all(in_trash(items[1]));
  fs::remove(items[1].trash + "/info/" + items[1].name + ".trashinfo");
  // Another folder under its name in the Trash.
  fs::rename(in_trash(items[2]), in_trash(items[2]) + "-aside");
  WriteFile(in_trash(items[2]) + "/other", "other");
  // Its parent removed.
  fs::remove_all(t.Path("orphan/p"));
  // Its parent made a link to another folder: not followed.
  t.Dir("elsewhere");
  fs::remove_all(t.Path("linked/p"));
  t.Link(t.Path("elsewhere"), "linked/p");
  // Its trash info gone: the Trash no longer knows where it goes.
  fs::remove(items[5].trash + "/info/" + items[5].name + ".trashinfo");

  const Json report = Answer("restore", R"({"id":")" + id + R"("})");
  EXPECT_EQ(report["restored"], Json::array({paths[6]})) << report;
  const std::pair<std::string, std::string> want[] = {
      {paths[0], "exists"},    {paths[1], "not_in_trash"}, {paths[2], "replaced"},
      {paths[3], "not_found"}, {paths[4], "not_a_folder"}, {paths[5], "not_in_trash"}};
  ASSERT_EQ(report["failed"].size(), std::size(want)) << report;
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(report["failed"][i]["path"], want[i].first);
    EXPECT_EQ(report["failed"][i]["kind"], want[i].second) << report["failed"][i];
  }
  EXPECT_EQ(ReadFile(t.Path("again/dist/new")), "mine");
  EXPECT_FALSE(fs::exists(t.Path("again/dist/f")));
  for (const size_t i : {0, 3, 4, 5}) {
    EXPECT_TRUE(fs::exists(in_trash(items[i]) + "/f")) << paths[i];
    EXPECT_EQ(fs::exists(items[i].trash + "/info/" + items[i].name + ".trashinfo"), i != 5);
  }
  EXPECT_FALSE(fs::exists(t.Path("no-info/dist")));
  // Restorable: what is still in the Trash as the clean left it, wherever
  // it would go.
  const Json history = Answer("history", "{}");
  const bool restorable[] = {true, false, false, true, true, false, false};
  ASSERT_EQ(history[0]["items"].size(), std::size(restorable));
  for (size_t i = 0; i < std::size(restorable); ++i) {
    EXPECT_EQ(history[0]["items"][i]["restorable"], restorable[i]) << paths[i];
  }
  EXPECT_EQ(ReadFile(in_trash(items[2]) + "/other"), "other");
  EXPECT_TRUE(fs::exists(in_trash(items[2]) + "-aside/f"));
  EXPECT_FALSE(fs::exists(t.Path("swapped/dist")));
  EXPECT_FALSE(fs::exists(t.Path("orphan/p")));
  EXPECT_TRUE(fs::is_empty(t.Path("elsewhere")));
  EXPECT_EQ(ReadFile(t.Path("fine/dist/f")), std::string(100, '\0'));
}

// A clean stopped after its first path records that path alone.
TEST(HistoryTest, StoppedCleanRecordsWhatItDid) {
  TempTree t;
  t.File("a/dist/f", 1);
  t.File("b/dist/f", 1);
  std::stop_source stop;
  struct StopAfterFirst final : ProgressSink {
    std::stop_source* stop;
    void Emit(const char*, const Progress&) noexcept override { stop->request_stop(); }
  } sink;
  sink.stop = &stop;
  DeleteReport report = RunDelete(std::vector<std::string>{t.Path("a/dist"), t.Path("b/dist")},
                                  false, &sink, {}, stop.get_token());
  ASSERT_TRUE(RecordClean(&report, false).ok());
  EXPECT_FALSE(report.history_id.empty());
  const CleanItem item = ItemOf(report.history_id, t.Path("a/dist"));
  EXPECT_TRUE(item.ok);
  History history;
  ASSERT_TRUE(ReadHistory(&history).ok());
  ASSERT_EQ(history.cleans.size(), 1u);
  EXPECT_EQ(history.cleans[0].items.size(), 1u);
  EXPECT_TRUE(fs::exists(t.Path("b/dist/f")));
}

// Purge removes the clean's items from the Trash for good with their info
// files, and says the space it gave back; only the paths asked for, and
// never another item under an item's name.
TEST(HistoryTest, PurgeFreesTheSpace) {
  TempTree t;
  t.Data("a/dist/f", 256 << 10);
  t.Data("b/dist/f", 4096);
  t.Data("c/dist/f", 4096);
  const std::vector<std::string> paths = {t.Path("a/dist"), t.Path("b/dist"), t.Path("c/dist")};
  const std::string id = Clean(paths);
  const CleanItem a = ItemOf(id, paths[0]), b = ItemOf(id, paths[1]), c = ItemOf(id, paths[2]);
  const std::string a_item = a.trash + "/files/" + a.name;
  const uint64_t a_disk = testing::DiskUsage(a_item);

  const Json one = Answer("purge", R"({"id":")" + id + R"(","paths":[")" + paths[0] + R"("]})");
  EXPECT_EQ(WriteJson(one),
            R"({"purged":1,"freed_disk_bytes":)" + std::to_string(a_disk) + R"(,"failed":[]})");
  EXPECT_GT(a_disk, 256u << 10);
  EXPECT_FALSE(fs::exists(a_item));
  EXPECT_FALSE(fs::exists(a.trash + "/info/" + a.name + ".trashinfo"));
  EXPECT_TRUE(fs::exists(b.trash + "/files/" + b.name + "/f"));

  // Another folder under c's name: left alone.
  const std::string c_item = c.trash + "/files/" + c.name;
  fs::remove_all(c_item);
  WriteFile(c_item + "/keep", "keep");
  const Json rest = Answer("purge", R"({"id":")" + id + R"("})");
  EXPECT_EQ(rest["purged"], 1) << rest;
  ASSERT_EQ(rest["failed"].size(), 2u) << rest;
  EXPECT_EQ(rest["failed"][0]["kind"], "not_in_trash");  // a, purged already
  EXPECT_EQ(rest["failed"][1]["kind"], "replaced");
  EXPECT_FALSE(fs::exists(b.trash + "/files/" + b.name));
  EXPECT_FALSE(fs::exists(b.trash + "/info/" + b.name + ".trashinfo"));
  EXPECT_EQ(ReadFile(c_item + "/keep"), "keep");
  EXPECT_TRUE(fs::exists(c.trash + "/info/" + c.name + ".trashinfo"));
}

// Arguments that name no clean, or no path of it, or are of the wrong type
// fail with a clear error, and nothing is touched.
TEST(HistoryTest, BadArgumentsTouchNothing) {
  TempTree t;
  t.File("a/dist/f", 1);
  const std::string id = Clean({t.Path("a/dist")});
  const CleanItem item = ItemOf(id, t.Path("a/dist"));
  const std::string in_trash = item.trash + "/files/" + item.name + "/f";
  const struct {
    const char* command;
    std::string args, error;
  } cases[] = {
      {"restore", R"({"id":"12"})",
       "invalid args `id` for command `restore`: no clean with id \"12\" in the history"},
      {"purge", R"({"id":12})",
       "invalid args `id` for command `purge`: invalid type: integer `12`, expected a string"},
      {"purge", R"({})",
       "invalid args `id` for command `purge`: command purge missing required key id"},
      {"restore", R"({"id":")" + id + R"(","paths":"x"})",
       "invalid args `paths` for command `restore`: invalid type: string \"x\", expected a "
       "sequence"},
      {"purge", R"({"id":")" + id + R"(","paths":[]})",
       "invalid args `paths` for command `purge`: expected at least one path, or no `paths`"},
      {"purge", R"({"id":")" + id + R"(","paths":[")" + t.Path("a/dist") + R"(","/x"]})",
       "invalid args `paths` for command `purge`: \"/x\" is not a path of clean " + id},
  };
  for (const auto& c : cases) {
    const Reply r = Call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.args;
    EXPECT_EQ(r.text, c.error);
    EXPECT_TRUE(fs::exists(in_trash)) << c.args;
  }
  EXPECT_FALSE(fs::exists(t.Path("a/dist")));
}

// Lines that hold no clean (damaged, cut short, of another program) are
// skipped and counted; the cleans around them are read, and a clean added
// after a line cut short is whole.
TEST(HistoryFileTest, DamagedLinesAreSkippedAndCounted) {
  CleanRecord a;
  a.id = "1700000000100";
  a.time = 5;
  CleanItem item;
  item.path = "/p/dist";
  item.real = "/p/dist";
  item.ok = true;
  item.trash = "/t/Trash";
  item.name = std::string("dist\xff", 5);  // not text: kept as bytes
  item.id = {3, 4, 0};
  a.items.push_back(item);
  CleanRecord b = a;
  b.id = "9999999999000";  // ahead of the clock: the next id goes above it
  const std::string line_a = CleanLine(a);
  WriteFile(HistoryPath(), line_a + "\nnot json\n\n{\"id\":\"x\"}\n" + CleanLine(b) + "\n[1,2]\n" +
                               line_a.substr(0, line_a.size() / 2));
  History history;
  ASSERT_TRUE(ReadHistory(&history).ok());
  ASSERT_EQ(history.cleans.size(), 2u);
  EXPECT_EQ(history.skipped, 4u);
  EXPECT_EQ(history.cleans[1].id, b.id);
  EXPECT_EQ(history.cleans[0].items[0].name, item.name);
  EXPECT_EQ(history.cleans[0].items[0].id, item.id);

  CleanRecord c = a;
  ASSERT_TRUE(AppendClean(&c).ok());
  EXPECT_EQ(c.id, "9999999999001");
  ASSERT_TRUE(ReadHistory(&history).ok());
  ASSERT_EQ(history.cleans.size(), 3u);
  EXPECT_EQ(history.cleans[2].id, c.id);
  EXPECT_EQ(history.skipped, 4u);

  // vornix-cli says it, and goes on.
  const testing::CliResult r = testing::RunCli("history");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vornix-cli: skipped 4 lines of " + HistoryPath() + " that hold no clean\n");
  EXPECT_NE(r.out.find(c.id), std::string::npos) << r.out;
}

// Cleans recorded by two processes at once are all kept, each with its own
// id, in the order of their ids: also while the file is at its cap, each
// clean rewriting it.
TEST(HistoryFileTest, TwoWritersAtOnceLoseNothing) {
  constexpr int kEach = 15;
  CleanRecord old = OnePath("/old");
  old.id = "1";
  std::string text;
  for (size_t i = 0; i < kHistoryKept - kEach; ++i) text += CleanLine(old) + "\n";
  WriteFile(HistoryPath(), text);
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        CleanRecord r = OnePath("/w" + std::to_string(writer) + "/" + std::to_string(i));
        if (!AppendClean(&r).ok()) ++failures;
      }
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  History history;
  ASSERT_TRUE(ReadHistory(&history).ok());
  EXPECT_EQ(history.skipped, 0u);
  ASSERT_EQ(history.cleans.size(), kHistoryKept);
  std::set<std::string> paths;
  for (size_t i = 0; i < history.cleans.size(); ++i) {
    paths.insert(history.cleans[i].items.at(0).path);
    if (i > 0 && history.cleans[i - 1].items[0].path != "/old") {
      EXPECT_LT(history.cleans[i - 1].id, history.cleans[i].id);
    }
  }
  paths.erase("/old");
  EXPECT_EQ(paths.size(), 2u * kEach);
}

// The file keeps the last kHistoryKept cleans: one more drops the oldest
// (and the lines that hold none), rewritten in one step.
TEST(HistoryFileTest, KeepsTheLastThousandCleans) {
  std::string text = "garbage\n";
  for (size_t i = 0; i < kHistoryKept; ++i) {
    CleanRecord r = OnePath("/p" + std::to_string(i));
    r.id = std::to_string(1000000 + i);
    text += CleanLine(r) + "\n";
  }
  WriteFile(HistoryPath(), text);
  CleanRecord latest = OnePath("/latest");
  ASSERT_TRUE(AppendClean(&latest).ok());
  History history;
  ASSERT_TRUE(ReadHistory(&history).ok());
  EXPECT_EQ(history.skipped, 0u);
  ASSERT_EQ(history.cleans.size(), kHistoryKept);
  EXPECT_EQ(history.cleans.front().items[0].path, "/p1");
  EXPECT_EQ(history.cleans.back().items[0].path, "/latest");
  EXPECT_EQ(history.cleans.back().id, latest.id);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(platform::StateFolderPath())) {
    names.push_back(e.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"history.jsonl", "history.jsonl.lock"}));
}

// Where the history lives: an absolute XDG_STATE_HOME, else below HOME (a
// relative XDG_STATE_HOME is ignored).
TEST(HistoryFileTest, StateFolderFollowsTheEnvironment) {
  const std::string home = std::getenv("HOME");
  const struct {
    const char* state;  // null: unset
    std::string folder;
  } cases[] = {
      {"/x/state", "/x/state/vornix"},
      {"relative/state", home + "/.local/state/vornix"},
      {"", home + "/.local/state/vornix"},
      {nullptr, home + "/.local/state/vornix"},
  };
  const std::string saved = std::getenv("XDG_STATE_HOME");
  for (const auto& c : cases) {
    if (c.state) {
      setenv("XDG_STATE_HOME", c.state, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(platform::StateFolderPath(), c.folder) << (c.state ? c.state : "unset");
  }
  setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

// The races a restore must meet exactly, on the fake disk: the item swapped
// in the Trash between the look and the rename goes back and fails; a
// rename that says another file system moves nothing and says why.
TEST(FakeDiskRestoreTest, RacesAtTheRenameMoveNothingOfTheUsers) {
  const struct {
    const char* label;
    bool swap;  // else the rename says cross-device
    ErrorKind kind;
  } cases[] = {
      {"swapped in the Trash", true, ErrorKind::kReplaced},
      {"another file system", false, ErrorKind::kOutsideTree},
  };
  constexpr char kTrash[] = "/home/user/.local/share/Trash";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::FakeDisk disk;
    disk.File("/home/user/code/dist/f", 10, 0, "mine");
    NullSink sink;
    Removers on_disk;
    on_disk.disk = &disk;
    const DeleteReport report =
        RunDelete(std::vector<std::string>{"/home/user/code/dist"}, false, &sink, on_disk);
    ASSERT_EQ(report.ok, 1u);
    const CleanRecord clean = RecordOf(report, false);
    const CleanItem& item = clean.items.at(0);
    EXPECT_EQ(item.trash, kTrash);
    EXPECT_EQ(item.name, "dist");
    const std::string in_trash = std::string(kTrash) + "/files/dist";
    bool once = false;
    disk.SetHook([&](testing::FakeDisk::Op op, const std::string& path) {
      if (op != testing::FakeDisk::Op::kMove || path != in_trash || once) return Status::Ok();
      once = true;
      if (!c.swap) return Status::Error(ErrorKind::kOutsideTree, "Invalid cross-device link");
      disk.Rename(in_trash, in_trash + "-aside");
      disk.File(in_trash + "/other", 5, 0, "other");
      return Status::Ok();
    });
    const Status st = RestoreItem(item, disk);
    EXPECT_EQ(st.kind(), c.kind) << st.message();
    EXPECT_FALSE(disk.Has("/home/user/code/dist"));
    EXPECT_TRUE(disk.Has(std::string(kTrash) + "/info/dist.trashinfo"));
    if (c.swap) {
      EXPECT_EQ(disk.ContentOf(in_trash + "/other"), "other");
      EXPECT_EQ(disk.ContentOf(in_trash + "-aside/f"), "mine");
    } else {
      EXPECT_NE(st.message().find("never copied"), std::string::npos) << st.message();
      EXPECT_EQ(disk.ContentOf(in_trash + "/f"), "mine");
    }
  }
}

// vornix-cli: clean, the table of cleans, restore --last, purge (refused
// without --yes off a terminal, asked on one), exit statuses.
TEST(CliHistoryTest, HistoryRestoreAndPurge) {
  TempTree t;
  MakeProject(t, "p/node_modules", 3);
  const std::string path = t.Path("p/node_modules");
  const std::map<std::string, std::string> before = Contents(path);
  EXPECT_EQ(testing::RunCli("history").out, "No cleans recorded yet.\n");
  const testing::CliResult clean = testing::RunCli("clean --yes " + path);
  ASSERT_EQ(clean.status, 0) << clean.err;

  const testing::CliResult table = testing::RunCli("history");
  EXPECT_EQ(table.status, 0);
  std::istringstream lines(table.out);
  std::string head, row;
  std::getline(lines, head);
  std::getline(lines, row);
  EXPECT_TRUE(head.starts_with("ID  ")) << table.out;
  EXPECT_NE(head.find("WHEN"), std::string::npos);
  EXPECT_TRUE(head.ends_with("RESTORABLE")) << head;
  EXPECT_NE(row.find("just now"), std::string::npos) << row;
  EXPECT_NE(row.find("Trash"), std::string::npos) << row;
  EXPECT_TRUE(row.ends_with(" 1")) << row;
  const std::string id = row.substr(0, row.find(' '));
  const testing::CliResult zh = testing::RunCli("history", {}, "LANG=zh_CN.UTF-8");
  EXPECT_NE(zh.out.find("可恢复"), std::string::npos) << zh.out;
  EXPECT_NE(zh.out.find("回收站"), std::string::npos) << zh.out;

  const struct {
    std::string args;
    int status;
    std::string err;
  } refusals[] = {
      {"restore 999", 2,
       "vornix-cli: no clean with ID 999 in the history (see 'vornix-cli history')\n"},
      {"restore " + id + " /nowhere", 2,
       "vornix-cli: /nowhere is not a path of clean " + id + "\n"},
      {"purge " + id, 2,
       "vornix-cli: refusing to purge without --yes when stdin is not a terminal\n"},
      {"purge", 2, "vornix-cli: purge needs the ID of a clean (see 'vornix-cli history')\nusage:"},
      {"history extra", 2, "vornix-cli: history takes no arguments\nusage:"},
  };
  for (const auto& c : refusals) {
    const testing::CliResult r = testing::RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_TRUE(r.err.starts_with(c.err)) << c.args << "\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(path));

  const testing::CliResult restore = testing::RunCli("restore --last");
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(restore.out, "Put 1 folder back where it was\n  " + path + "\n");
  EXPECT_EQ(Contents(path), before);
  const testing::CliResult twice = testing::RunCli("restore --json " + id);
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.out.find("\"kind\":\"not_in_trash\""), std::string::npos) << twice.out;

  // Cleaned again, then purged: asked on a terminal, and said no, then yes.
  ASSERT_EQ(testing::RunCli("clean --yes " + path).status, 0);
  const std::string again = testing::RunCli("history --json").out;
  const std::string id2 = Json::parse(again, nullptr, false)[0]["id"];
  const testing::CliResult no = testing::RunCliOnTerminal("purge " + id2, 80, {}, "n\n");
  EXPECT_EQ(no.status, 1);
  EXPECT_NE(no.out.find("Delete 1 folder in the Trash for good? [y/N]"), std::string::npos)
      << no.out;
  EXPECT_NE(no.out.find("Nothing was deleted."), std::string::npos) << no.out;
  const testing::CliResult yes = testing::RunCliOnTerminal("purge " + id2, 80, {}, "y\n");
  EXPECT_EQ(yes.status, 0) << yes.out;
  EXPECT_NE(yes.out.find("Deleted 1 folder from the Trash for good, freeing "), std::string::npos)
      << yes.out;
  const std::string history = testing::RunCli("history --json").out;
  EXPECT_NE(history.find("\"restorable\":false"), std::string::npos) << history;
  EXPECT_EQ(history.find("\"restorable\":true"), std::string::npos) << history;
}

}  // namespace
}  // namespace vornix
