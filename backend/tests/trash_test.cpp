// Moving to the Trash on file systems of its own, mounted in a private mount
// namespace: each move goes where the desktop looks for it, with complete
// trash info, and one whose info cannot be written moves nothing.
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cleaner/trash_move.h"
#include "test_util.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// gtest's assertions do not reach the parent from a child: say what failed
// and exit non-zero.
class ChildChecks {
 public:
  void Expect(bool ok, const std::string& what) {
    if (ok) return;
    fprintf(stderr, "failed: %s\n", what.c_str());
    ++failures_;
  }
  int status() const { return failures_ == 0 ? 0 : 1; }

 private:
  int failures_ = 0;
};

std::string ReadFile(const std::string& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& p, const std::string& text) {
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p) << text;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

bool IsCompleteInfo(const std::string& info) {
  return info.starts_with("[Trash Info]\nPath=") &&
         info.find("\nDeletionDate=") != std::string::npos;
}

// Uses up all space of the file system holding `path`.
bool FillUp(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

// GIO uses the home trash for items on the file system of $HOME; test_main
// puts the data directory, and so the home trash, inside $HOME, so a file
// system mounted on $HOME holds both.
std::string HomeTrash() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }
bool HomeTrashInsideHome() {
  return HomeTrash().starts_with(std::string(std::getenv("HOME")) + "/");
}

// Two items of one name go to the Trash in turn and are kept with their
// info, under the names the desktop gives them, in the trash folder it
// uses; then a third, whose info file cannot be written (no file may grow),
// stays where it is.
TEST(TrashTest, EachMoveGoesWhereTheDesktopLooksWithItsInfo) {
  ASSERT_TRUE(HomeTrashInsideHome());
  const std::string uid = std::to_string(geteuid());
  const struct {
    const char* label;
    bool in_home;       // else a volume of its own
    const char* type;   // GIO refuses volume trashes on tmpfs
    bool shared_trash;  // the volume has a sticky .Trash for all users
    std::string name;
    std::string second;  // the name GIO gives the second item
  } cases[] = {
      {"home trash", true, "tmpfs", false, "dist", "dist.2"},
      {"volume .Trash-$uid", false, "ramfs", false, "build.out", "build.2.out"},
      {"volume .Trash/$uid", false, "ramfs", true, ".cache", ".2.cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree t;
    t.Dir("vol");
    const std::string root = c.in_home ? std::getenv("HOME") : t.Path("vol");
    const int rc = testing::WithFreshMount(root, c.type, nullptr, [&] {
      ChildChecks check;
      if (c.shared_trash) {
        mkdir((root + "/.Trash").c_str(), 0777);
        chmod((root + "/.Trash").c_str(), 01777);
      }
      const std::string trash = c.in_home        ? HomeTrash()
                                : c.shared_trash ? root + "/.Trash/" + uid
                                                 : root + "/.Trash-" + uid;
      const std::string item = root + "/proj/" + c.name;
      for (const char* content : {"one", "two"}) {
        WriteFile(item + "/f", content);
        const Status s = MoveToTrash(item);
        check.Expect(s.ok(), std::string(content) + ": " + s.message());
        check.Expect(!fs::exists(fs::symlink_status(item)), std::string(content) + " moved");
      }
      std::vector<std::string> kept = {c.name, c.second};
      std::sort(kept.begin(), kept.end());
      check.Expect(Names(trash + "/files") == kept, "entries in " + trash + "/files");
      check.Expect(ReadFile(trash + "/files/" + c.name + "/f") == "one", "first item");
      check.Expect(ReadFile(trash + "/files/" + c.second + "/f") == "two", "second item");
      for (const std::string& n : kept) {
        const std::string info = ReadFile(trash + "/info/" + n + ".trashinfo");
        check.Expect(IsCompleteInfo(info), n + " info: " + info);
      }

      WriteFile(item + "/f", "three");
      signal(SIGXFSZ, SIG_IGN);
      const rlimit no_growth{0, RLIM_INFINITY};
      check.Expect(setrlimit(RLIMIT_FSIZE, &no_growth) == 0, "file size limited");
      const Status s = MoveToTrash(item);
      check.Expect(s.message() ==
                       "Trash operation failed: TrashInfo { reason: \"trash info file cannot be "
                       "written: File too large (os error 27)\", item: \"" +
                           item + "\" }",
                   "failure text: " + s.message());
      check.Expect(ReadFile(item + "/f") == "three", "third item stays");
      check.Expect(Names(trash + "/files") == kept, "entries after the failed move");
      std::vector<std::string> infos = {c.name + ".trashinfo", c.second + ".trashinfo"};
      std::sort(infos.begin(), infos.end());
      check.Expect(Names(trash + "/info") == infos, "info files after the failed move");
      return check.status();
    });
    if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
    EXPECT_EQ(rc, 0);
  }
}

// On a full disk the info file cannot be written: the item stays as it was
// (a link as the link), no info file is left behind, and once there is room
// the same move goes through under the same name.
TEST(TrashTest, MoveWhoseInfoCannotBeWrittenMovesNothing) {
  ASSERT_TRUE(HomeTrashInsideHome());
  const struct {
    const char* label;
    bool link;
  } cases[] = {{"folder", false}, {"link to a folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string home = std::getenv("HOME");
    const int rc = testing::WithFreshMount(home, "tmpfs", "size=512k", [&] {
      ChildChecks check;
      const std::string item = home + "/proj/dist";
      const std::string kept = c.link ? home + "/proj/target/app.apk" : item + "/app.apk";
      WriteFile(kept, "payload");
      if (c.link) check.Expect(symlink("target", item.c_str()) == 0, "link made");
      check.Expect(FillUp(home + "/fill"), "disk filled");

      const Status s = MoveToTrash(item);
      check.Expect(s.message() ==
                       "Trash operation failed: TrashInfo { reason: \"trash info file cannot be "
                       "written: No space left on device (os error 28)\", item: \"" +
                           item + "\" }",
                   "failure text: " + s.message());
      check.Expect(fs::is_symlink(item) == c.link, "stays as it was");
      check.Expect(ReadFile(item + "/app.apk") == "payload", "content kept");
      check.Expect(Names(HomeTrash() + "/info").empty(), "no info file left");
      check.Expect(Names(HomeTrash() + "/files").empty(), "nothing left in the Trash");

      fs::remove(home + "/fill");
      const Status again = MoveToTrash(item);
      check.Expect(again.ok(), "with room: " + again.message());
      check.Expect(fs::is_symlink(HomeTrash() + "/files/dist") == c.link, "moved as it was");
      check.Expect(IsCompleteInfo(ReadFile(HomeTrash() + "/info/dist.trashinfo")), "info written");
      return check.status();
    });
    if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
    EXPECT_EQ(rc, 0);
  }
}

}  // namespace
}  // namespace vornix
