// Space on the disk against the system's own figures, on real trees: what a
// scan says a found folder takes is what du counts; what it says removing
// the folder gives back is what the file system shows given back by a
// permanent clean, and what a move to the Trash leaves held there is what
// emptying it gives back. And a Trash is never offered, nor anything taken
// from it.
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cleaner/delete.h"
#include "platform/fs.h"
#include "platform/trash.h"
#include "scanner/scan.h"
#include "test_util.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

// `size` bytes of data at `at`, taking real blocks (no hole); the parent
// folders are made.
void Write(const std::string& path, size_t size, off_t at = 0) {
  fs::create_directories(fs::path(path).parent_path());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const std::string data(size, 'v');
  if (fd < 0 || pwrite(fd, data.data(), size, at) != static_cast<ssize_t>(size)) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
  }
  if (fd >= 0) close(fd);
}

void HardLink(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  if (link(from.c_str(), to.c_str()) != 0) fprintf(stderr, "cannot link %s\n", to.c_str());
}

// Checks made in a child, told on stderr; the child's exit status is their
// number.
class ChildChecks {
 public:
  void Expect(bool ok, const std::string& what) {
    if (ok) return;
    fprintf(stderr, "%s\n", what.c_str());
    ++failed_;
  }
  int status() const { return failed_ > 100 ? 100 : failed_; }

 private:
  int failed_ = 0;
};

std::string Figures(const char* a, uint64_t x, const char* b, uint64_t y) {
  return std::string(a) + " " + std::to_string(x) + ", " + b + " " + std::to_string(y);
}

struct Tree {
  const char* label;
  std::function<void(const std::string& root)> make;
  // The found folders (relative) that hold names of objects named outside
  // them too: removing them leaves that space taken.
  std::set<std::string> sharing;
};

const Tree kTrees[] = {
    {"sparse files: a 250 MB file holding 8 KB, and one that is all hole",
     [](const std::string& r) {
       Write(r + "/p/package.json", 20);
       Write(r + "/p/node_modules/big", 8192, 100 << 20);
       truncate((r + "/p/node_modules/big").c_str(), 250 << 20);
       Write(r + "/p/node_modules/hole", 0);
       truncate((r + "/p/node_modules/hole").c_str(), 1 << 30);
     },
     {}},
    {"many files smaller than a block",
     [](const std::string& r) {
       for (int d = 0; d < 10; ++d) {
         for (int f = 0; f < 40; ++f) {
           Write(r + "/p/target/d" + std::to_string(d) + "/f" + std::to_string(f), 1 + 5 * f);
         }
       }
     },
     {}},
    {"a file with two names inside one found folder, and a link",
     [](const std::string& r) {
       Write(r + "/p/dist/a/lib.so", 40000);
       HardLink(r + "/p/dist/a/lib.so", r + "/p/dist/b/lib.so");
       fs::create_symlink(std::string(200, 'x'), r + "/p/dist/long-link");
     },
     {}},
    {"files hard-linked from a store beside the project",
     [](const std::string& r) {
       Write(r + "/store/v3/aa", 30000);
       Write(r + "/store/v3/bb", 12000);
       HardLink(r + "/store/v3/aa", r + "/p/node_modules/.pnpm/x/index.js");
       HardLink(r + "/store/v3/bb", r + "/p/node_modules/.pnpm/x/lib.js");
       fs::create_symlink(".pnpm/x", r + "/p/node_modules/x");
       Write(r + "/p/node_modules/own.js", 5000);
     },
     {"p/node_modules"}},
    {"a hard link between two found folders",
     [](const std::string& r) {
       Write(r + "/a/node_modules/shared", 24000);
       HardLink(r + "/a/node_modules/shared", r + "/b/node_modules/shared");
       Write(r + "/a/node_modules/own", 3000);
       Write(r + "/b/node_modules/own", 7000);
     },
     {"a/node_modules", "b/node_modules"}},
    {"a folder whose files are all links",
     [](const std::string& r) {
       for (int i = 0; i < 20; ++i) {
         Write(r + "/store/s" + std::to_string(i), 3000);
         HardLink(r + "/store/s" + std::to_string(i), r + "/p/build/m" + std::to_string(i));
       }
       // A link long enough to take a block of its own.
       fs::create_symlink("../../store/" + std::string(150, 's'), r + "/p/build/long-link");
     },
     {"p/build"}},
};

// The record of the found folder `path` in a fresh scan of `root`.
bool Scanned(const std::string& root, const std::string& path, FoundDir* rec) {
  NullSink sink;
  ScanReport report;
  if (!RunScan(root, {}, &sink, &report).ok()) return false;
  for (const FoundDir& d : report.dirs) {
    if (d.path == path) {
      *rec = d;
      return true;
    }
  }
  return false;
}

// For every found folder of every tree, made afresh for each step, on a file
// system of its own (the Trash on it too, where GIO puts it):
// - disk_bytes is what `du -sB1` counts;
// - a permanent clean gives back freeable_bytes, as statfs shows, and says
//   so in freed_disk_bytes;
// - a move to the Trash says freeable_bytes in trashed_disk_bytes, and
//   emptying the Trash of the item gives that back.
// Folders of ext4 take blocks of their own, those of tmpfs none.
TEST(SpaceTest, DiskAndFreeableAreWhatDuCountsAndACleanGivesBack) {
  const std::string home = std::getenv("HOME");
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash";
  ASSERT_TRUE(trash.starts_with(home + "/")) << "the tests' Trash must lie in their home";
  const struct {
    const char* type;
    std::function<int(const std::function<int()>&)> mount;
  } file_systems[] = {
      {"tmpfs",
       [&](const std::function<int()>& body) {
         return testing::WithFreshMount(home, "tmpfs", "size=1g", body);
       }},
      {"ext4",
       [&](const std::function<int()>& body) { return testing::WithFreshExt4(home, 64, body); }},
  };
  for (const auto& file_system : file_systems) {
    SCOPED_TRACE(file_system.type);
    const int rc = file_system.mount([&] {
      ChildChecks check;
      for (const Tree& tree : kTrees) {
        const std::string root = home + "/tree";
        const auto fresh = [&] {
          fs::remove_all(root);
          fs::remove_all(trash);
          fs::create_directories(root);
          tree.make(root);
        };
        fresh();
        NullSink sink;
        ScanReport first;
        check.Expect(RunScan(root, {}, &sink, &first).ok(), "scan");
        check.Expect(!first.dirs.empty(), std::string(tree.label) + ": nothing found");
        for (const FoundDir& found : first.dirs) {
          const std::string rel = found.path.substr(root.size() + 1);
          const std::string what = std::string(tree.label) + ", " + rel + ": ";
          for (const bool permanent : {true, false}) {
            fresh();
            FoundDir rec;
            if (!Scanned(root, found.path, &rec)) {
              check.Expect(false, what + "not found again");
              continue;
            }
            const uint64_t du = testing::DiskUsage(found.path);
            check.Expect(rec.disk_bytes == du,
                         what + Figures("disk_bytes", rec.disk_bytes, "du", du));
            const bool sharing = tree.sharing.contains(rel);
            check.Expect(
                sharing ? rec.freeable_bytes < rec.disk_bytes
                        : rec.freeable_bytes == rec.disk_bytes,
                what + Figures("freeable_bytes", rec.freeable_bytes, "disk_bytes", rec.disk_bytes));
            const uint64_t before = testing::FreeBytes(home);
            const DeleteReport report = RunDelete({found.path}, permanent, &sink);
            check.Expect(report.ok == 1, what + "not cleaned");
            if (permanent) {
              const uint64_t given = testing::FreeBytes(home) - before;
              check.Expect(given == rec.freeable_bytes,
                           what + Figures("given back", given, "freeable", rec.freeable_bytes));
              check.Expect(
                  report.freed_disk_bytes == given,
                  what + Figures("freed_disk_bytes", report.freed_disk_bytes, "given back", given));
              check.Expect(report.trashed_disk_bytes == 0, what + "trashed when deleted");
              continue;
            }
            check.Expect(report.freed_disk_bytes == 0, what + "freed when trashed");
            check.Expect(report.trashed_disk_bytes == rec.freeable_bytes,
                         what + Figures("trashed_disk_bytes", report.trashed_disk_bytes, "freeable",
                                        rec.freeable_bytes));
            std::vector<fs::path> items;
            for (const auto& e : fs::directory_iterator(trash + "/files"))
              items.push_back(e.path());
            check.Expect(items.size() == 1, what + "items in the Trash");
            if (items.size() != 1) continue;
            const uint64_t held = testing::FreeBytes(home);
            fs::remove_all(items[0]);
            const uint64_t emptied = testing::FreeBytes(home) - held;
            check.Expect(emptied == report.trashed_disk_bytes,
                         what + Figures("emptying gave back", emptied, "trashed_disk_bytes",
                                        report.trashed_disk_bytes));
          }
        }
      }
      return check.status();
    });
    if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
    EXPECT_EQ(rc, 0);
  }
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// A home holding Trash folders of every kind, each with found folders
// inside, beside a project's.
void MakeHome(const testing::TempTree& t) {
  t.File("home/code/app/package.json");
  t.File("home/code/app/node_modules/x");
  t.File("home/.local/share/Trash/files/node_modules/y");
  t.File("home/.local/share/Trash/files/app/dist/z");
  t.File("home/.local/share/Trash/info/node_modules.trashinfo");
  t.File("home/mnt/.Trash-1000/files/target/a");
  t.File("home/mnt/.Trash/1000/files/build/b");
  t.File("home/deep/er/.Trash-0/files/dist/c");
  t.File("home/xdg/Trash/files/node_modules/q");
  t.File("home/real-data/Trash/files/.venv/r");
  t.Link("real-data", "home/linked-data");
}

// Runs `body` in a child whose HOME is `home` and whose XDG_DATA_HOME is
// `data` (unset when empty).
int WithHome(const std::string& home, const std::string& data, const std::function<int()>& body) {
  return testing::RunInChild([&] {
    setenv("HOME", home.c_str(), 1);
    if (data.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    return body();
  });
}

// Nothing a Trash holds is found: not in a volume's Trash (".Trash-<uid>",
// ".Trash/<uid>", at any level), nor in the home Trash wherever the
// environment puts it, reached through a link too. A folder named Trash
// that is not the home Trash is an ordinary folder. A root inside a Trash
// finds nothing.
TEST(TrashesTest, ScanNeverOffersWhatATrashHolds) {
  testing::TempTree t;
  MakeHome(t);
  const std::string home = t.Path("home");
  const struct {
    std::string data;  // XDG_DATA_HOME; empty: unset
    std::string root;  // relative to the home
    std::set<std::string> found;
  } cases[] = {
      {"",
       "",
       {"code/app/node_modules", "xdg/Trash/files/node_modules", "real-data/Trash/files/.venv"}},
      {home + "/xdg",
       "",
       {"code/app/node_modules", ".local/share/Trash/files/node_modules",
        ".local/share/Trash/files/app/dist", "real-data/Trash/files/.venv"}},
      {home + "/linked-data",
       "",
       {"code/app/node_modules", ".local/share/Trash/files/node_modules",
        ".local/share/Trash/files/app/dist", "xdg/Trash/files/node_modules"}},
      {"", ".local/share/Trash/files", {}},
      {"", "mnt/.Trash-1000", {}},
      {"", "mnt/.Trash/1000/files", {}},
      {home + "/linked-data", "linked-data/Trash/files", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("XDG_DATA_HOME=" + c.data + " scan " + c.root);
    const std::string root = c.root.empty() ? home : home + "/" + c.root;
    const int rc = WithHome(home, c.data, [&] {
      NullSink sink;
      ScanReport report;
      if (!RunScan(root, {}, &sink, &report).ok()) return 2;
      std::set<std::string> found;
      for (const FoundDir& d : report.dirs) found.insert(d.path.substr(home.size() + 1));
      if (found == c.found) return 0;
      for (const std::string& f : found) fprintf(stderr, "found %s\n", f.c_str());
      return 1;
    });
    EXPECT_EQ(rc, 0);
  }
}

// delete_dirs refuses, in both modes, every path that is a Trash or lies in
// one (reached through a link too), with its own failure, and touches
// nothing; the paths beside them are cleaned as ever.
TEST(TrashesTest, DeleteRefusesWhatATrashHoldsAndTouchesNothing) {
  testing::TempTree t;
  MakeHome(t);
  const std::string home = t.Path("home");
  t.Link(home + "/.local/share/Trash/files", "home/into-trash");
  const std::vector<std::string> refused = {
      home + "/.local/share/Trash/files/node_modules",
      home + "/.local/share/Trash/files/app/dist",
      home + "/.local/share/Trash",
      home + "/into-trash/node_modules",
      home + "/mnt/.Trash-1000/files/target",
      home + "/mnt/.Trash-1000",
      home + "/mnt/.Trash/1000/files/build",
      home + "/deep/er/.Trash-0/files/dist",
  };
  for (const bool permanent : {true, false}) {
    SCOPED_TRACE(permanent ? "permanent" : "to the Trash");
    t.File("home/code/app/node_modules/x");
    const int rc = WithHome(home, "", [&] {
      std::vector<std::string> paths = refused;
      paths.push_back(home + "/code/app/node_modules");
      NullSink sink;
      const DeleteReport report = RunDelete(paths, permanent, &sink);
      int failures = 0;
      if (report.ok != 1 || platform::Exists(home + "/code/app/node_modules")) ++failures;
      if (report.failed.size() != refused.size()) ++failures;
      for (size_t i = 0; i < report.failed.size() && i < refused.size(); ++i) {
        const DeleteFailure& f = report.failed[i];
        if (f.path != refused[i] || f.kind != ErrorKind::kInTrash ||
            f.error != "This folder is in the Trash; nothing was touched") {
          fprintf(stderr, "%s: %s (%d)\n", f.path.c_str(), f.error.c_str(),
                  static_cast<int>(f.kind));
          ++failures;
        }
      }
      return failures;
    });
    EXPECT_EQ(rc, 0);
    for (const std::string& p : refused) EXPECT_TRUE(platform::Exists(p)) << p;
    for (const char* f :
         {"home/.local/share/Trash/files/node_modules/y",
          "home/.local/share/Trash/info/node_modules.trashinfo",
          "home/mnt/.Trash-1000/files/target/a", "home/deep/er/.Trash-0/files/dist/c"}) {
      EXPECT_TRUE(platform::Exists(t.Path(f))) << f;
    }
  }
}

// The home Trash wherever it is reached from: a relative XDG_DATA_HOME (taken
// from the working folder, as GLib takes it), and a bind mount of the data
// folder, where only its identity tells it. Nothing in it is found or removed.
TEST(TrashesTest, HomeTrashKnownFromARelativeSettingAndThroughABindMount) {
  testing::TempTree t;
  MakeHome(t);
  const std::string home = t.Path("home");
  t.Dir("home/bind");
  const int rc = WithHome(home, "xdg", [&] {
    int failures = 0;
    if (chdir(home.c_str()) != 0) return 100;
    NullSink sink;
    ScanReport report;
    if (!RunScan(home + "/xdg", {}, &sink, &report).ok() || !report.dirs.empty()) ++failures;
    DeleteReport r = RunDelete({home + "/xdg/Trash/files/node_modules"}, true, &sink);
    if (r.ok != 0 || !platform::Exists(home + "/xdg/Trash/files/node_modules/q")) ++failures;
    // The data folder bind mounted elsewhere, with the default setting.
    unsetenv("XDG_DATA_HOME");
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((home + "/.local/share").c_str(), (home + "/bind").c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
      return failures == 0 ? testing::kNoMounts : failures;
    }
    report = ScanReport();
    if (!RunScan(home + "/bind/Trash/files", {}, &sink, &report).ok() || !report.dirs.empty()) {
      ++failures;
    }
    r = RunDelete({home + "/bind/Trash/files/node_modules"}, true, &sink);
    if (r.ok != 0 || r.failed.size() != 1 || r.failed[0].kind != ErrorKind::kInTrash) ++failures;
    if (!platform::Exists(home + "/.local/share/Trash/files/node_modules/y")) ++failures;
    return failures;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vornix
