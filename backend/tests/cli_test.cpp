// vornix-cli for people: size format, the scan table, clean and its refusal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/cells.h"
#include "cli/format.h"
#include "cli_runner.h"
#include "platform/fs.h"
#include "test_util.h"

namespace vornix {
namespace {

TEST(FormatTest, SizesAsTheWindowShowsThem) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1535, "1 KB"},
      {1536, "2 KB"},        // halves round up
      {1048575, "1024 KB"},  // the unit is picked before rounding
      {1048576, "1.0 MB"},
      {1572864, "1.5 MB"},
      {1101004, "1.0 MB"},  // 1.04999...
      {1310720, "1.3 MB"},  // exactly 1.25: halves round up
      {1073741823, "1024.0 MB"},
      {1073741824, "1.00 GB"},
      {1610612736, "1.50 GB"},
      {5368709, "5.1 MB"},
      {18446744073709551615ull, "17179869184.00 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::FormatSize(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(cli::GroupDigits(0), "0");
  EXPECT_EQ(cli::GroupDigits(999), "999");
  EXPECT_EQ(cli::GroupDigits(1234567), "1,234,567");
}

// The table the page is held to as well (tests/page/age.test.mjs): both say
// the same words for every age.
TEST(FormatTest, AgesInTheLargestWholeUnit) {
  std::ifstream in(VORNIX_SOURCE_DIR "/tests/data/ages.json");
  ASSERT_TRUE(in) << "tests/data/ages.json";
  const nlohmann::json table = nlohmann::json::parse(in);
  const int64_t now = table.at("now").get<int64_t>();
  for (const auto& group : table.at("groups")) {
    const std::string name = group.at("name").get<std::string>();
    for (const auto& c : group.at("cases")) {
      const int64_t ago = c.at("ago").get<int64_t>();
      EXPECT_EQ(cli::AgeText(now, now - ago, cli::Lang::kEn), c.at("en").get<std::string>())
          << name << ": " << ago;
      EXPECT_EQ(cli::AgeText(now, now - ago, cli::Lang::kZh), c.at("zh").get<std::string>())
          << name << ": " << ago;
    }
  }
  for (const cli::Lang lang : {cli::Lang::kEn, cli::Lang::kZh}) {
    EXPECT_EQ(cli::AgeText(now, 0, lang), "");  // unknown
  }
}

TEST(FormatTest, SizesAsPeopleWriteThem) {
  const struct {
    const char* text;
    uint64_t bytes;  // 0 with ok false: refused
    bool ok;
  } cases[] = {
      {"0", 0, true},
      {"123", 123, true},
      {"10k", 10240, true},
      {"500M", 500u << 20, true},
      {"2GB", 2ull << 30, true},
      {"2GiB", 2ull << 30, true},
      {"1T", 1ull << 40, true},
      {"7B", 7, true},
      {"", 0, false},
      {"M", 0, false},
      {"5Q", 0, false},
      {"1.5G", 0, false},
      {"-1", 0, false},
      {"16777216T", 0, false},
      {"99999999999999999999", 0, false},
  };
  for (const auto& c : cases) {
    uint64_t got = 0;
    EXPECT_EQ(cli::ParseSize(c.text, &got), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(got, c.bytes) << c.text;
  }
}

TEST(FormatTest, PrintableEscapesControlsAndBrokenBytes) {
  using namespace std::string_literals;
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain/path", "plain/path"},
      {"中文/é/🦀", "中文/é/🦀"},
      // C0 and DEL
      {"\x1b[2Ja\tb\nc\x7f"s, "\\x1b[2Ja\\x09b\\x0ac\\x7f"},
      {"a\0b"s, "a\\x00b"},
      // C1: U+0080, CSI U+009B, U+009F, as their UTF-8 bytes
      {"\xc2\x80|\xc2\x9b"
       "2J|\xc2\x9f",
       "\\xc2\\x80|\\xc2\\x9b2J|\\xc2\\x9f"},
      // The first characters past C1 are text.
      {"\xc2\xa0\xc2\xbf\xc3\xa9", "\xc2\xa0\xc2\xbf\xc3\xa9"},
      // Bytes that are not UTF-8, each escaped; the valid text around them kept.
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"p\xff/中", "p\\xff/中"},
      // A backslash is doubled: the text "\xff" never looks like the byte.
      {"a\\xff|\\", "a\\\\xff|\\\\"},
      {"\xc0\x9b", "\\xc0\\x9b"},                    // overlong form of CSI
      {"\xe0\x82\x9b", "\\xe0\\x82\\x9b"},           // overlong, three bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe4\xb8", "\\xe4\\xb8"},                    // cut short at the end
      {"\xe4\xb8x", "\\xe4\\xb8x"},                  // cut short before ASCII
      // Marks that would reorder or break the rest of the line.
      {"a\u202e\u2066b\u2028c\u200f",
       "a\\xe2\\x80\\xae\\xe2\\x81\\xa6b\\xe2\\x80\\xa8c\\xe2\\x80\\x8f"},
      {"\u05e9\u05dc\u05d5\u05dd", "\u05e9\u05dc\u05d5\u05dd"},  // right-to-left text itself stays
  };
  for (const auto& c : cases) EXPECT_EQ(cli::Printable(c.in), c.out) << c.out;
}

TEST(CliScanTest, TableGroupedByProjectLargestFirst) {
  testing::TempTree t;
  t.File("small/package.json");
  t.File("small/node_modules/a", 10);
  t.File("big/Cargo.toml");
  t.File("big/target/x", 3 << 20);
  t.File("big/dist/app.apk", 1 << 20);
  const testing::CliResult r = testing::RunCli("scan --apparent-size " + t.root());
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t big = r.out.find("big "), small = r.out.find("small ");
  ASSERT_NE(big, std::string::npos) << r.out;
  EXPECT_LT(big, small) << r.out;
  EXPECT_NE(r.out.find("4.0 MB"), std::string::npos) << r.out;  // the group's total
  EXPECT_NE(r.out.find("  target"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[artifacts: app.apk]"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n3 folders, 4.0 MB\n")) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;  // no progress line without a terminal

  const testing::CliResult json =
      testing::RunCli("scan " + t.root() + " --targets dist,target --json");
  ASSERT_EQ(json.status, 0);
  EXPECT_TRUE(json.out.starts_with("{\"dirs\":[")) << json.out;
  EXPECT_TRUE(json.out.ends_with(",\"total_bytes\":4194304,\"total_count\":2}\n")) << json.out;
}

// Folders that each fit 64 bits but not together: the project's line and
// the total show the largest figure, as do the filtered total and --json,
// never a sum that wrapped round.
TEST(CliScanTest, TotalsStopAtTheLargestFigure) {
  constexpr uint64_t kHuge = INT64_MAX;
  testing::TempTree t;
  t.Dir("vol");
  const int rc = testing::WithFreshMount(t.Path("vol"), "tmpfs", "size=1m", [&] {
    t.File("vol/p/node_modules/h", kHuge);
    t.File("vol/p/dist/h", kHuge);
    t.File("vol/p/target/s", 3);
    const std::string most = "17179869184.00 GB";
    const testing::CliResult table = testing::RunCli("scan --apparent-size " + t.Path("vol"));
    const testing::CliResult filtered =
        testing::RunCli("scan " + t.Path("vol") + " --min-size 1 --apparent-size");
    const testing::CliResult json = testing::RunCli("scan " + t.Path("vol") + " --json");
    const bool ok =
        table.status == 0 && table.out.starts_with("p " + most + "  ") &&
        table.out.ends_with("\n3 folders, " + most + "\n") &&
        filtered.out.ends_with("\n3 folders, " + most + "\n") &&
        json.out.ends_with(",\"total_bytes\":18446744073709551615,\"total_count\":3}\n");
    if (!ok)
      fprintf(stderr, "%s%s%s%s", table.out.c_str(), table.err.c_str(), filtered.out.c_str(),
              json.out.c_str());
    return ok ? 0 : 1;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
}

TEST(CliScanTest, ErrorsAndUsage) {
  const struct {
    std::string args;
    int status;
    std::string err_start;
  } cases[] = {
      {"scan /no/such/folder", 1, "Cannot scan /no/such/folder: no such file or folder\n"},
      // A root that would clear the screen (CSI 2J, by its C1 form) is shown escaped.
      {"scan \"$(printf '/no/\\302\\2332J')\"", 1,
       "Cannot scan /no/\\xc2\\x9b2J: no such file or folder\n"},
      {"scan", 2, "vornix-cli: scan needs a ROOT folder\nusage:"},
      {"scan /tmp --bogus", 2, "vornix-cli: unknown option --bogus\nusage:"},
      {"frobnicate", 2, "vornix-cli: unknown command frobnicate\nusage:"},
      {"", 2, "vornix-cli: no command given\nusage:"},
      {"clean", 2, "vornix-cli: clean needs at least one PATH\nusage:"},
      {"targets extra", 2, "vornix-cli: targets takes no arguments\n"},
  };
  for (const auto& c : cases) {
    const testing::CliResult r = testing::RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << c.args << "\n" << r.err;
  }
  const testing::CliResult help = testing::RunCli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage:"));
  EXPECT_EQ(testing::RunCli("--version").out, "vornix-cli 1.0.0\n");
  const testing::CliResult targets = testing::RunCli("targets");
  EXPECT_TRUE(targets.out.starts_with("node_modules\ntarget\n__pycache__\n")) << targets.out;
}

// Sizes on the disk by default, as du counts them; the logical lengths with
// --apparent-size. The order, --min-size and the totals follow the sizes
// shown; --json keeps both figures in each record.
TEST(CliScanTest, SizesOnDiskByDefaultLengthsWhenAsked) {
  testing::TempTree t;
  t.File("sparse/package.json");
  t.File("sparse/node_modules/big", 250 << 20);  // all hole
  t.Data("sparse/node_modules/some", 8192);
  t.File("full/Cargo.toml");
  t.Data("full/target/x", 3 << 20);
  const uint64_t sparse = testing::DiskUsage(t.Path("sparse/node_modules"));
  const uint64_t full = testing::DiskUsage(t.Path("full/target"));
  ASSERT_LT(sparse, full);
  const uint64_t sparse_length = (250 << 20) + 8192, full_length = 3 << 20;
  const std::string s = t.Path("sparse/node_modules"), f = t.Path("full/target");
  const struct {
    std::string options;
    std::vector<std::pair<std::string, uint64_t>> shown;  // path and size, first to last
  } cases[] = {
      {"", {{f, full}, {s, sparse}}},
      {"--apparent-size", {{s, sparse_length}, {f, full_length}}},
      {"--min-size 1M", {{f, full}}},
      {"--min-size 1M --apparent-size", {{s, sparse_length}, {f, full_length}}},
  };
  for (const auto& c : cases) {
    const testing::CliResult r = testing::RunCli("scan " + t.root() + " " + c.options);
    ASSERT_EQ(r.status, 0) << c.options << r.err;
    size_t after = 0;
    uint64_t total = 0;
    for (const auto& [path, size] : c.shown) {
      const size_t at = r.out.find(path);
      ASSERT_NE(at, std::string::npos) << c.options << "\n" << r.out;
      EXPECT_GT(at, after) << c.options << "\n" << r.out;
      after = at;
      const size_t line = r.out.rfind('\n', at) + 1;
      EXPECT_NE(r.out.substr(line, at - line).find(" " + cli::FormatSize(size) + "  "),
                std::string::npos)
          << c.options << "\n"
          << r.out;
      total += size;
    }
    if (c.shown.size() == 1) {
      EXPECT_EQ(r.out.find(s), std::string::npos) << r.out;
    }
    const std::string tail = c.shown.size() == 1 ? "1 folder, " : "2 folders, ";
    EXPECT_TRUE(r.out.ends_with("\n" + tail + cli::FormatSize(total) + "\n")) << c.options << "\n"
                                                                              << r.out;
  }
  // --json: the filter by what a table would show, the logical total as ever.
  const testing::CliResult json = testing::RunCli("scan " + t.root() + " --min-size 1M --json");
  EXPECT_NE(json.out.find("\"disk_bytes\":" + std::to_string(full) + ","), std::string::npos)
      << json.out;
  EXPECT_TRUE(json.out.ends_with(",\"total_bytes\":" + std::to_string(full_length) +
                                 ",\"total_count\":1}\n"))
      << json.out;
}

TEST(CliCleanTest, RefusesWithoutYesWhenNotATerminal) {
  testing::TempTree t;
  t.File("dist/f", 5);
  const testing::CliResult r = testing::RunCli("clean " + t.Path("dist"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vornix-cli: refusing to clean without --yes when stdin is not a terminal\n");
  struct stat st;
  EXPECT_EQ(stat(t.Path("dist/f").c_str(), &st), 0);
}

TEST(CliCleanTest, CleansAndReportsFailures) {
  testing::TempTree t;
  t.File("a/dist/f", 2048);
  t.File("b/target/g", 1024);
  const uint64_t trashed = testing::DiskUsage(t.Path("a/dist"));
  const uint64_t freed = testing::DiskUsage(t.Path("b/target"));
  // Sizes on the disk, as the scan shows them; the Trash keeps its space.
  testing::CliResult r =
      testing::RunCli("clean --yes " + t.Path("a/dist") + " " + t.Path("gone/dist"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Moved " + cli::FormatSize(trashed) +
                       " (1 folder) to the Trash\nThe space returns when the Trash is emptied.\n");
  EXPECT_EQ(r.err, "failed: " + t.Path("gone/dist") + ": no such file or folder\n");
  r = testing::RunCli("clean --permanent --yes " + t.Path("b/target"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Freed " + cli::FormatSize(freed) + " on disk (1 folder)\n");
  struct stat st;
  EXPECT_NE(stat(t.Path("a/dist").c_str(), &st), 0);
  EXPECT_NE(stat(t.Path("b/target").c_str(), &st), 0);
}

// A folder whose path is not text is listed apart with its own bytes shown,
// and those bytes (as the shell gives them) clean exactly that folder.
TEST(CliScanTest, PathsThatAreNotTextAreListedApartAndCleanable) {
  testing::TempTree t;
  t.File("p\xFF/node_modules/big", 3000);
  t.File("p\xEF\xBF\xBD/node_modules/small", 6);
  const uint64_t big = testing::DiskUsage(t.Path("p\xFF/node_modules"));
  testing::CliResult r = testing::RunCli("scan --apparent-size '" + t.root() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n1 folder, 6 B\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Not listed: names that are not valid text"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(t.root() + "/p\\xff/node_modules"), std::string::npos) << r.out;
  r = testing::RunCli("clean --permanent --yes $(printf '" + t.root() + "/p\\377/node_modules')");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Freed " + cli::FormatSize(big) + " on disk (1 folder)\n");
  EXPECT_TRUE(platform::Exists(t.Path("p\xEF\xBF\xBD/node_modules/small")));
}

// A folder named with the text "\xff" and one named with the byte 0xFF are
// shown apart, and each shown path, read back as its escapes say (as a
// shell's $'...' reads them), cleans its own folder only.
TEST(CliScanTest, EachShownPathNamesOneFolder) {
  testing::TempTree t;
  t.File("a\\xff/node_modules/text", 5);
  t.File("a\xff/node_modules/byte", 9);
  const std::string text = t.root() + "/a\\\\xff/node_modules";
  const std::string byte = t.root() + "/a\\xff/node_modules";
  const testing::CliResult r = testing::RunCli("scan '" + t.root() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  " + text + "  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  " + byte + "\n"), std::string::npos) << r.out;
  const auto read_back = [](const std::string& shown) {
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] != '\\') {
        out += shown[i];
      } else if (shown[i + 1] == '\\') {
        out += shown[++i];
      } else {
        out += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
        i += 3;
      }
    }
    return out;
  };
  // The text's folder first: the byte's stays.
  testing::CliResult c = testing::RunCli("clean --permanent --yes '" + read_back(text) + "'");
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_FALSE(platform::Exists(t.Path("a\\xff") + "/node_modules"));
  EXPECT_TRUE(platform::Exists(t.Path("a\xff/node_modules/byte")));
  c = testing::RunCli("clean --permanent --yes '" + read_back(byte) + "'");
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_FALSE(platform::Exists(t.Path("a\xff/node_modules")));
}

// `scan ../code` lists where the folders are, which clean takes.
TEST(CliScanTest, RootWithDotDotListsPathsCleanAccepts) {
  testing::TempTree t;
  t.File("code/p/node_modules/f", 3);
  t.Dir("here");
  std::string code;
  ASSERT_TRUE(platform::DirReader::Open(t.Path("code"), false).CanonicalPath(&code).ok());
  const std::string found = code + "/p/node_modules";
  const testing::CliResult r = testing::RunCli("scan ../code", t.Path("here"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  " + found + "  "), std::string::npos) << r.out;
  const testing::CliResult c = testing::RunCli("clean --permanent --yes '" + found + "'");
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_FALSE(platform::Exists(found));
}

// A name in the folder never becomes an option (`clean *` next to a folder
// called --permanent); `--` ends the options.
TEST(CliCleanTest, NamesThatLookLikeOptionsStayPaths) {
  testing::TempTree t;
  t.Dir("g/--permanent");
  t.Dir("g/--yes");
  t.File("g/a/node_modules/f", 2);
  testing::CliResult r = testing::RunCli("clean *", t.Path("g"));
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.err.find("--permanent is also a name in this folder; put -- before the paths"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(platform::Exists(t.Path("g/a/node_modules/f")));
  // Help is no way around it: a name "-h" in the folder is refused too.
  t.Dir("h/-h");
  t.File("h/a/node_modules/f", 2);
  r = testing::RunCli("clean --yes *", t.Path("h"));
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.err.find("-h is also a name in this folder"), std::string::npos) << r.err;
  EXPECT_TRUE(platform::Exists(t.Path("h/a/node_modules/f")));
  // Dangling links are names too.
  ASSERT_EQ(symlink("/nonexistent", t.Path("g/--yes2").c_str()), 0);
  r = testing::RunCli("clean --yes2 a", t.Path("g"));
  EXPECT_NE(r.err.find("--yes2 is also a name in this folder"), std::string::npos) << r.err;
  t.Dir("--odd");
  const uint64_t disk =
      testing::DiskUsage(t.Path("--odd")) + testing::DiskUsage(t.Path("g/a/node_modules"));
  r = testing::RunCli("clean --yes --permanent --force -- --odd g/a/node_modules", t.root());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Freed " + cli::FormatSize(disk) + " on disk (2 folders)\n");
  EXPECT_FALSE(platform::Exists(t.Path("--odd")));
  EXPECT_TRUE(platform::Exists(t.Path("g/--permanent")));
}

// "." and ".." name the folder the command runs in, or its parent: refused
// in both modes, nothing moved.
TEST(CliCleanTest, DotAndDotDotAreRefused) {
  testing::TempTree t;
  t.File("proj/dist/f", 1);
  for (const char* mode : {"", "--permanent "}) {
    for (const char* path : {".", "..", "dist/..", "./."}) {
      const testing::CliResult r =
          testing::RunCli(std::string("clean --yes --force ") + mode + path, t.Path("proj/dist"));
      EXPECT_EQ(r.status, 1) << mode << path << r.out;
      EXPECT_NE(r.err.find(": not a path that can be cleaned"), std::string::npos)
          << mode << path << r.err;
    }
  }
  EXPECT_TRUE(platform::Exists(t.Path("proj/dist/f")));
}

// A folder git tracks files in, or one whose name no scan looks for, is
// refused before anything moves, unless --force is given.
TEST(CliCleanTest, TrackedAndUnknownFoldersNeedForce) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git command";
  testing::TempTree t;
  t.Dir("home");
  t.File("repo/build/deploy.sh", 1);
  ASSERT_TRUE(testing::Git(t.Path("repo"), t.Path("home"), "init -q"));
  ASSERT_TRUE(testing::Git(t.Path("repo"), t.Path("home"), "add -A"));
  ASSERT_TRUE(testing::Git(t.Path("repo"), t.Path("home"), "commit -qm one"));
  t.File("repo/dist/bundle.js", 4);
  t.File("repo/src/main.c", 4);
  t.Link(t.Path("repo/build"), "build");  // a link is never a tracked folder
  const struct {
    std::string path;
    const char* why;  // nullptr: cleaned
  } cases[] = {
      {"repo/build", "git tracks files inside it"},
      {"repo/build/", "git tracks files inside it"},
      {"repo/src", "\"src\" is not a name of a folder that tools regenerate"},
      {"repo", "git tracks files inside it"},
      {"other/dist", "it holds installer or release files: app-setup.msi"},
  };
  t.File("other/dist/app-setup.msi", 8);
  for (const auto& c : cases) {
    // With a folder that could go: still nothing moves.
    const testing::CliResult r =
        testing::RunCli("clean --yes --permanent " + t.Path("repo/dist") + " " + t.Path(c.path));
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_NE(r.err.find("refusing " + t.Path(c.path) + ": " + c.why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_TRUE(platform::Exists(t.Path("repo/dist/bundle.js"))) << c.path;
  }
  testing::CliResult r = testing::RunCli("clean --yes --permanent " + t.Path("build"));
  EXPECT_EQ(r.status, 0) << r.err;  // the link itself goes; what it points at stays
  EXPECT_TRUE(platform::Exists(t.Path("repo/build/deploy.sh")));
  // The dry run prints the plan itself: what would go, with its warnings,
  // and what would not, with its kind.
  r = testing::RunCli("clean --dry-run --json --force " + t.Path("repo/build") + " " +
                      t.Path("other/dist") + " " + t.Path("repo/dist") + " " +
                      t.Path("repo/dist/bundle.js/..") + " " + t.Path("repo/dist"));
  const nlohmann::json plan = nlohmann::json::parse(r.out)["plan"];
  const struct {
    const char* decision;
    std::vector<std::string> warnings;
    const char* kind;  // of a refusal
  } want[] = {
      {"warned", {"tracked"}, nullptr}, {"warned", {"installers"}, nullptr}, {"go", {}, nullptr},
      {"refused", {}, "invalid_path"},  {"refused", {}, "not_found"},  // taken with the same path
                                                                       // before it
  };
  ASSERT_EQ(plan.size(), std::size(want)) << r.out;
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(plan[i]["decision"], want[i].decision) << i;
    EXPECT_EQ(plan[i]["warnings"].get<std::vector<std::string>>(), want[i].warnings) << i;
    if (want[i].kind) EXPECT_EQ(plan[i]["kind"], want[i].kind) << i;
  }
  EXPECT_EQ(plan[1]["installers"].get<std::vector<std::string>>(),
            std::vector<std::string>{"app-setup.msi"});
  // In words: a warned path shows its tags.
  r = testing::RunCli("clean --dry-run --force --permanent " + t.Path("repo/build"));
  EXPECT_NE(r.out.find(t.Path("repo/build") + "  [tracked by git]"), std::string::npos) << r.out;
  EXPECT_TRUE(platform::Exists(t.Path("repo/build/deploy.sh")));

  r = testing::RunCli("clean --yes --permanent --force " + t.Path("repo/build"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(platform::Exists(t.Path("repo/build")));
}

// Whether process `pid` blocks SIGINT: vornix-cli does so once Ctrl-C is
// taken as a request to stop.
bool BlocksInterrupt(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (SIGINT - 1)) & 1;
  }
  return false;
}

// Runs vornix-cli with `args`, interrupts it as Ctrl-C does `after` it is
// ready for that (however slow its start), and returns its exit status and
// stderr.
testing::CliResult Interrupted(const std::vector<std::string>& args,
                               std::chrono::milliseconds after) {
  testing::TempTree t;
  const std::string err = t.Path("stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>(VORNIX_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VORNIX_CLI, argv.data());
    _exit(127);
  }
  for (int i = 0; i < 20000 && !BlocksInterrupt(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(after);
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  testing::CliResult r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), {}, {}};
  std::ifstream in(err);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

// The first Ctrl-C ends within a second a scan stuck in the kernel on a file
// system that never answers, saying that a worker was left behind, and a
// clean stuck there before anything moved, saying nothing was cleaned.
TEST(CliInterruptTest, FirstCtrlCEndsWorkStuckInTheKernel) {
  const struct {
    std::vector<std::string> args;  // "DEAD" stands for the dead mount
    std::string said;
  } cases[] = {
      {{"scan", "DEAD"},
       "Stopped.\nA worker was stuck in the kernel (a file system that does not answer) and "
       "was left behind.\n"},
      {{"clean", "--yes", "--permanent", "DEAD/node_modules"}, "\nNothing was cleaned.\n"},
      {{"clean", "--dry-run", "DEAD/sub/dist"}, "\nNothing was cleaned.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    testing::TempTree t;
    t.Dir("dead");
    const std::string err = t.Path("stderr");
    const int rc = testing::WithDeadFuse(
        {t.Path("dead")},
        [&] {
          const pid_t pid = fork();
          if (pid == 0) {
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            setenv("LC_ALL", "C", 1);
            std::vector<std::string> args{VORNIX_CLI};
            for (std::string a : c.args) {
              if (a.starts_with("DEAD")) a = t.Path("dead") + a.substr(4);
              args.push_back(a);
            }
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VORNIX_CLI, argv.data());
            _exit(127);
          }
          for (int i = 0; i < 20000 && !BlocksInterrupt(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          kill(pid, SIGINT);
          const auto asked = std::chrono::steady_clock::now();
          int status = 0;
          while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
              kill(pid, SIGKILL);
              waitpid(pid, &status, 0);
              return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
        },
        std::chrono::seconds(30));
    if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
    EXPECT_EQ(rc, 130);
    std::ifstream in(err);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, c.said);
  }
}

// Ctrl-C stops a scan at its next folder, a clean after the folder in hand,
// saying what was left, and a clean still checking its paths before anything
// moves; all exit with 130.
TEST(CliInterruptTest, ScanAndCleanStopOnCtrlC) {
  testing::TempTree t;
  // Big enough to take well over the wait below, even on a fast machine.
  ASSERT_EQ(std::system(("bash -c \"cd '" + t.root() +
                         "' && mkdir -p big/a{1..150}/b{1..150} big/a1/b1/dist c/dist d/dist"
                         " && touch c/dist/f d/dist/f\"")
                            .c_str()),
            0);
  testing::CliResult r = Interrupted({"scan", t.root()}, std::chrono::milliseconds(0));
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("Stopped."), std::string::npos) << r.err;

  ASSERT_EQ(std::system(("cd '" + t.root() + "' && cp -a big big2 && mv big dist").c_str()), 0);
  // The checks before the removal measure the big folder: stopped there,
  // nothing moves.
  r = Interrupted({"clean", "--yes", "--permanent", t.Path("dist"), t.Path("c/dist")},
                  std::chrono::milliseconds(0));
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("Nothing was cleaned."), std::string::npos) << r.err;
  EXPECT_TRUE(platform::Exists(t.Path("dist/a1/b1")));
  EXPECT_TRUE(platform::Exists(t.Path("c/dist/f")));

  ASSERT_EQ(std::system(("cd '" + t.root() + "' && rm -rf dist && mv big2 dist").c_str()), 0);
  r = Interrupted({"clean", "--yes", "--permanent", "--force", t.Path("dist"), t.Path("c/dist"),
                   t.Path("d/dist")},
                  std::chrono::milliseconds(150));
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("Stopped: 2 folders left untouched."), std::string::npos) << r.err;
  EXPECT_TRUE(platform::Exists(t.Path("c/dist/f")));
  EXPECT_TRUE(platform::Exists(t.Path("d/dist/f")));
}

TEST(CliScanTest, AgesVerdictsAndFilters) {
  testing::TempTree t;
  t.File("old/package.json", 1);
  t.File("old/node_modules/x", 3 << 20);
  t.File("new/package.json", 1);
  t.File("new/node_modules/x", 1 << 20);
  t.File("new/.cache/y", 10);  // no sign of the tool that writes it: by name only
  const int64_t year_ago = time(nullptr) - 400 * 86400;
  testing::SetModified(t.Path("old/package.json"), year_ago);
  testing::SetModified(t.Path("old"), year_ago);
  testing::CliResult r = testing::RunCli("scan " + t.root());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("worked on 1 year ago"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("worked on just now"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(t.Path("new/.cache") + "  [unconfirmed]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(t.Path("new/node_modules") + "  ["), std::string::npos) << r.out;

  const struct {
    std::string options;
    std::string tail;  // the table's last line
  } cases[] = {
      {"--older-than 30", "1 folder, 3.0 MB\n"},
      {"--older-than 500", "0 folders, 0 B\n"},
      {"--min-size 1M", "2 folders, 4.0 MB\n"},
      {"--min-size 1", "3 folders, 4.0 MB\n"},
      {"--min-size 2MiB --older-than 0", "1 folder, 3.0 MB\n"},
  };
  for (const auto& c : cases) {
    r = testing::RunCli("scan " + t.root() + " --apparent-size " + c.options);
    EXPECT_EQ(r.status, 0) << c.options << r.err;
    EXPECT_TRUE(r.out.ends_with(c.tail)) << c.options << "\n" << r.out;
  }
  r = testing::RunCli("scan " + t.root() + " --older-than 30 --json");
  EXPECT_TRUE(r.out.ends_with(",\"total_bytes\":3145728,\"total_count\":1}\n")) << r.out;
  for (const char* bad : {"--older-than", "--older-than x", "--older-than -1", "--min-size 5Q",
                          "--min-size", "--min-size 99999999999999999999"}) {
    r = testing::RunCli("scan " + t.root() + " " + bad);
    EXPECT_EQ(r.status, 2) << bad;
  }
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// A dry run's JSON report without its plan (whose paths and sizes other
// tests check).
std::string WithoutPlan(const std::string& out) {
  const size_t at = out.find(",\"plan\":");
  return at == std::string::npos ? out : out.substr(0, at) + "}\n";
}

// Every file below `root` with its size, to tell a tree untouched.
std::string Listing(const std::string& root) {
  std::string out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    out += e.path().string() + (e.is_regular_file() ? " " + std::to_string(e.file_size()) : "/") +
           "\n";
  }
  return out;
}

// --dry-run says what would go and what it would free, in either mode and
// language, and what would fail; nothing is touched, no --yes is needed.
TEST(CliCleanTest, DryRunTouchesNothing) {
  testing::TempTree t;
  t.File("a/dist/big", 3072);
  t.File("b/node_modules/m/small", 1024);
  const std::string paths = t.Path("a/dist") + " " + t.Path("b/node_modules");
  const std::string before = Listing(t.root());
  // Sizes on the disk, as a scan shows them.
  const uint64_t a = testing::DiskUsage(t.Path("a/dist"));
  const uint64_t b = testing::DiskUsage(t.Path("b/node_modules"));
  const std::string each = "  " + cli::PadLeft(cli::FormatSize(a), 10) + "  " + t.Path("a/dist") +
                           "\n  " + cli::PadLeft(cli::FormatSize(b), 10) + "  " +
                           t.Path("b/node_modules") + "\n";
  const std::string both = cli::FormatSize(a + b);
  const struct {
    std::string options, env;
    int status;
    std::string out, err;
  } cases[] = {
      {"", "", 0,
       "Would move 2 folders (" + both + ") to the Trash:\n" + each +
           "The space returns when the Trash is emptied.\n",
       "Nothing was touched (--dry-run).\n"},
      {"", "LANG=zh_CN.UTF-8", 0,
       "将把 2 个文件夹（" + both + "）移到回收站：\n" + each + "清空回收站后才会腾出这些空间。\n",
       "没有改动任何文件（--dry-run）。\n"},
      {"--permanent", "", 0,
       "Would permanently delete 2 folders, freeing " + both + " on disk:\n" + each,
       "Nothing was touched (--dry-run).\n"},
      {"--permanent " + t.Path("gone/dist"), "LANG=zh_CN.UTF-8", 1,
       "将永久删除 2 个文件夹，释放磁盘空间 " + both + "：\n" + each,
       "将会失败：" + t.Path("gone/dist") +
           "：文件或文件夹不存在\n没有改动任何文件（--dry-run）。\n"},
      {"--json " + t.Path("gone/dist"), "", 1,
       "{\"freed_bytes\":4096,\"ok\":2,\"failed\":[{\"path\":\"" + t.Path("gone/dist") +
           "\",\"error\":\"No such file or directory (os error 2)\",\"kind\":\"not_found\"}],"
           "\"freed_disk_bytes\":0,"
           "\"trashed_disk_bytes\":" +
           std::to_string(a + b) + ",\"dry_run\":true}\n",
       ""},
      {"--json --permanent", "", 0,
       "{\"freed_bytes\":4096,\"ok\":2,\"failed\":[],\"freed_disk_bytes\":" +
           std::to_string(a + b) + ",\"trashed_disk_bytes\":0,\"dry_run\":true}\n",
       ""},
  };
  for (const auto& c : cases) {
    const testing::CliResult r =
        testing::RunCli("clean --dry-run " + paths + " " + c.options, {}, c.env);
    EXPECT_EQ(r.status, c.status) << c.options;
    EXPECT_EQ(WithoutPlan(r.out), c.out) << c.options;
    EXPECT_EQ(r.err, c.err) << c.options;
    EXPECT_EQ(Listing(t.root()), before) << c.options;
  }
  // The run is followed in order: a path given twice, or inside one given
  // before it, would be gone; one holding an earlier one frees the rest.
  t.File("n/node_modules/a", 3072);
  t.File("n/node_modules/q/node_modules/b", 1024);
  const std::string outer = t.Path("n/node_modules"),
                    inner = t.Path("n/node_modules/q/node_modules");
  // The inner folder's space is counted once, with whichever path takes it.
  const std::string disk = ",\"freed_disk_bytes\":0,\"trashed_disk_bytes\":" +
                           std::to_string(testing::DiskUsage(outer)) + ",\"dry_run\":true}\n";
  const struct {
    std::string paths;
    std::string want;
  } orders[] = {
      {outer + " " + outer + " " + t.Path("n/./node_modules") + " " + inner,
       "{\"freed_bytes\":4096,\"ok\":1,\"failed\":[{\"path\":\"" + outer +
           "\",\"error\":\"taken with " + outer + "\",\"kind\":\"not_found\"},{\"path\":\"" +
           t.Path("n/./node_modules") + "\",\"error\":\"taken with " + outer +
           "\",\"kind\":\"not_found\"},{\"path\":\"" + inner + "\",\"error\":\"taken with " +
           outer + "\",\"kind\":\"not_found\"}]" + disk},
      {inner + " " + outer, "{\"freed_bytes\":4096,\"ok\":2,\"failed\":[]" + disk},
  };
  for (const auto& o : orders) {
    const testing::CliResult r = testing::RunCli("clean --dry-run --json " + o.paths);
    EXPECT_EQ(WithoutPlan(r.out), o.want) << o.paths;
  }

  // The refusals hold in a dry run too.
  const testing::CliResult r = testing::RunCli("clean --dry-run " + t.Path("a"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"a\" is not a name of a folder that tools regenerate"), std::string::npos)
      << r.err;
}

// The dry run refuses what the run refuses, also a path that the dry run
// finds taken along with an earlier one: the run's own plan, made before
// anything moves, still finds it there.
TEST(CliCleanTest, TheDryRunRefusesWhatTheRunRefuses) {
  const struct {
    std::vector<std::string> paths;
    bool refused;
  } cases[] = {
      {{"p/node_modules", "p/node_modules/lib"}, true},
      {{"p/node_modules/lib", "p/node_modules"}, true},
      {{"p/node_modules", "p/node_modules/lib/node_modules"}, false},
  };
  for (const auto& c : cases) {
    std::string said[2];  // the refusals of the dry run, then of the run
    int status[2] = {-1, -1};
    for (const bool dry : {true, false}) {
      testing::TempTree t;
      t.File("p/node_modules/lib/node_modules/f", 10);
      std::string args = dry ? "clean --dry-run --permanent" : "clean --yes --permanent";
      for (const std::string& path : c.paths) args += " " + path;
      const testing::CliResult r = testing::RunCli(args, t.root());
      status[dry ? 0 : 1] = r.status;
      std::istringstream lines(r.err);
      for (std::string line; std::getline(lines, line);) {
        if (line.find("refusing") != std::string::npos) said[dry ? 0 : 1] += line + "\n";
      }
    }
    EXPECT_EQ(said[0], said[1]);
    EXPECT_EQ(status[0], status[1]) << said[1];
    EXPECT_EQ(said[1].empty(), !c.refused) << said[1];
  }
}

// The report without its last key "history_id", whose value goes to `id`.
std::string WithoutHistoryId(const std::string& report, std::string* id) {
  const std::string key = ",\"history_id\":\"";
  const size_t at = report.rfind(key);
  if (at == std::string::npos) return report;
  const size_t end = report.find('"', at + key.size());
  *id = report.substr(at + key.size(), end - at - key.size());
  return report.substr(0, at) + report.substr(end + 1);
}

// --json prints the report `invoke delete_dirs` gives for the same paths,
// byte for byte (but for each clean's own history id), in both modes and
// whatever the language.
TEST(CliCleanTest, JsonIsTheReportInvokeGives) {
  testing::TempTree t;
  for (const bool permanent : {true, false}) {
    const auto make = [&] {
      t.File("p/dist/a", 100);
      t.File("p/dist/sub/b", 2000);
      t.File("q/target/c", 7);
    };
    const std::vector<std::string> paths = {t.Path("p/dist"), t.Path("gone/dist"),
                                            t.Path("q/target")};
    make();
    const testing::CliResult clean =
        testing::RunCli(std::string("clean --json --yes ") + (permanent ? "--permanent " : "") +
                            paths[0] + " " + paths[1] + " " + paths[2],
                        {}, "LANG=zh_CN.UTF-8");
    make();
    const testing::CliResult invoke = testing::RunCli(
        "invoke delete_dirs '{\"paths\":[\"" + paths[0] + "\",\"" + paths[1] + "\",\"" + paths[2] +
        "\"],\"permanent\":" + (permanent ? "true" : "false") + "}'");
    EXPECT_EQ(clean.status, 1) << clean.err;
    EXPECT_EQ(invoke.status, 0) << invoke.err;
    // Each clean has its own entry in the history, the later one's sorting after.
    std::string clean_id, invoke_id;
    EXPECT_EQ(WithoutHistoryId(clean.out, &clean_id), WithoutHistoryId(invoke.out, &invoke_id));
    EXPECT_LT(clean_id, invoke_id);
    EXPECT_TRUE(clean.out.starts_with("{\"freed_bytes\":2107,\"ok\":2,\"failed\":[{\"path\":\"" +
                                      paths[1] + "\",\"error\":\""))
        << clean.out;
    EXPECT_EQ(clean.err, "");  // the failure is in the report
    EXPECT_FALSE(platform::Exists(paths[0]));
  }
}

// Failures are said plainly in the user's language, by what kind they are;
// `invoke` keeps the backend's exact texts. Exit status: 1 failed, 2 usage.
TEST(CliErrorTest, SaidPlainlyInEachLanguage) {
  testing::TempTree t;
  t.File("file", 1);
  t.Dir("p/src");
  const std::string zh = "LANG=zh_CN.UTF-8";
  const struct {
    std::string args, env;
    int status;
    std::string err;  // its start
  } cases[] = {
      {"scan " + t.Path("none"), "", 1,
       "Cannot scan " + t.Path("none") + ": no such file or folder\n"},
      {"scan " + t.Path("none"), zh, 1, "无法扫描 " + t.Path("none") + "：文件或文件夹不存在\n"},
      {"scan " + t.Path("file"), "", 1, "Cannot scan " + t.Path("file") + ": not a folder\n"},
      {"scan " + t.Path("file"), zh, 1, "无法扫描 " + t.Path("file") + "：不是文件夹\n"},
      {"clean --yes " + t.Path("p/dist"), "", 1,
       "failed: " + t.Path("p/dist") + ": no such file or folder\n"},
      {"clean --yes --permanent " + t.Path("p/dist"), zh, 1,
       "失败：" + t.Path("p/dist") + "：文件或文件夹不存在\n"},
      {"clean --yes --permanent --force " + t.Path("file/dist"), "", 1,
       "failed: " + t.Path("file/dist") + ": not a folder\n"},
      {"clean --yes " + t.Path("p/src"), zh, 1,
       "vornix-cli：不清理 " + t.Path("p/src") +
           "：“src”不是工具会重新生成的文件夹名称\n"
           "没有清理任何文件夹（加 --force 仍会清理这些文件夹）。\n"},
      {"clean " + t.Path("p/dist"), zh, 2, "vornix-cli：标准输入不是终端时，不加 --yes 不会清理\n"},
      {"scan /tmp --bogus", zh, 2, "vornix-cli：未知的选项 --bogus\n用法：vornix-cli scan ROOT"},
      {"scan", "", 2, "vornix-cli: scan needs a ROOT folder\nusage: vornix-cli scan ROOT"},
      {"frobnicate", zh, 2, "vornix-cli：未知的命令 frobnicate\n用法：vornix-cli 命令"},
      {"invoke scan '{\"root\":\"" + t.Path("none") + "\",\"targets\":[]}'", zh, 1,
       "目录不存在: " + t.Path("none") + "\n"},
      {"invoke delete_dirs '{\"paths\":[\"" + t.Path("p/dist") + "\"],\"permanent\":true}'", zh, 0,
       ""},
      {"invoke", zh, 2, "vornix-cli：invoke 需要一个 COMMAND\n用法：vornix-cli invoke"},
      // A failure is worded by its kind, never by the backend's own text.
      {"scan " + t.Path("loop"), "", 1,
       "Cannot scan " + t.Path("loop") +
           ": a link is in the way: a loop of links, or one where no link is followed\n"},
      // An invalid path is no refusal that --force would lift: it fails as such.
      {"clean --yes .", "", 1, "failed: .: not a path that can be cleaned"},
      {"clean --yes --permanent " + t.Path("p/dist/.."), zh, 1,
       "失败：" + t.Path("p/dist/..") + "：不是可以清理的路径"},
      {"scan --targets , /tmp", "", 2, "vornix-cli: --targets needs a list of names\n"},
      // What a Trash holds is the user's to restore or empty.
      {"clean --yes --permanent " + t.Path("vol/.Trash-1000/files/dist"), "", 1,
       "failed: " + t.Path("vol/.Trash-1000/files/dist") +
           ": it is in the Trash (emptying the Trash frees its space)\n"},
      {"clean --yes " + t.Path("vol/.Trash-1000/files/dist"), zh, 1,
       "失败：" + t.Path("vol/.Trash-1000/files/dist") +
           "：它在回收站里（清空回收站即可腾出它占的空间）\n"},
  };
  t.Dir("vol/.Trash-1000/files/dist");
  ASSERT_EQ(symlink("loop", t.Path("loop").c_str()), 0);
  for (const auto& c : cases) {
    const testing::CliResult r = testing::RunCli(c.args, {}, c.env);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_TRUE(r.err.starts_with(c.err)) << c.env << " " << c.args << "\n" << r.err;
  }
}

// A root the user may not list is refused, never shown as an empty one.
TEST(CliErrorTest, AnUnreadableRootIsNoEmptyRoot) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to run as another user";
  testing::TempTree t;
  t.File("shut/p/node_modules/f", 10);
  ASSERT_EQ(chmod(t.Path("shut").c_str(), 0700), 0);
  const int rc = testing::RunAsNobody([&] {
    const testing::CliResult r = testing::RunCli("scan " + t.Path("shut"));
    const testing::CliResult zh = testing::RunCli("scan " + t.Path("shut"), {}, "LANG=zh_CN.UTF-8");
    const bool ok = r.status == 1 && r.out.empty() &&
                    r.err == "Cannot scan " + t.Path("shut") + ": permission denied\n" &&
                    zh.err == "无法扫描 " + t.Path("shut") + "：没有权限\n";
    if (!ok)
      fprintf(stderr, "%d [%s] [%s] [%s]\n", r.status, r.out.c_str(), r.err.c_str(),
              zh.err.c_str());
    return ok ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

// Output that cannot be written is a failure, said on stderr.
TEST(CliErrorTest, OutputThatCannotBeWrittenFails) {
  testing::TempTree t;
  t.File("p/node_modules/f", 1);
  for (const std::string& args :
       {std::string("targets"), "scan " + t.root() + " --json", std::string("--help")}) {
    const testing::CliResult r = testing::RunCli(args + " >/dev/full");
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err, "vornix-cli: cannot write the output: No space left on device (os error 28)\n")
        << args;
  }
}

// The kinds only a file system of its own shows: a Trash that refuses it,
// and a mount point, which is never cleaned.
TEST(CliErrorTest, FileSystemsWithoutTrashAndMountPoints) {
  testing::TempTree t;
  t.Dir("vol");
  const int rc = testing::WithFreshMount(t.Path("vol"), "tmpfs", nullptr, [&] {
    t.File("vol/dist/f", 10);
    const struct {
      std::string args, env, err;
    } cases[] = {
        {"clean --yes " + t.Path("vol/dist"), "",
         "failed: " + t.Path("vol/dist") +
             ": the Trash does not take folders from this file system (--permanent deletes it "
             "instead)\n"},
        {"clean --yes " + t.Path("vol/dist"), "LANG=zh_CN.UTF-8",
         "失败：" + t.Path("vol/dist") +
             "：回收站不接收这个文件系统上的文件夹（可用 --permanent 直接删除）\n"},
        {"clean --yes --permanent --force " + t.Path("vol"), "",
         "failed: " + t.Path("vol") + ": a file system is mounted there; it is left alone\n"},
        // A dry run foresees both.
        {"clean --dry-run " + t.Path("vol/dist"), "",
         "would fail: " + t.Path("vol/dist") +
             ": the Trash does not take folders from this file system (--permanent deletes it "
             "instead)\nNothing was touched (--dry-run).\n"},
        {"clean --dry-run --permanent --force " + t.Path("vol"), "",
         "would fail: " + t.Path("vol") +
             ": a file system is mounted there; it is left alone\nNothing was touched "
             "(--dry-run).\n"},
    };
    int failures = 0;
    for (const auto& c : cases) {
      const testing::CliResult r = testing::RunCli(c.args, {}, c.env);
      if (r.status != 1 || r.err != c.err || !platform::Exists(t.Path("vol/dist/f"))) {
        fprintf(stderr, "%s: status %d, stderr %s\n", c.args.c_str(), r.status, r.err.c_str());
        ++failures;
      }
    }
    return failures;
  });
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vornix
