// vornix-cli's output for people: cells, the table's width, language, colour
// and help.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "cli/cells.h"
#include "cli/format.h"
#include "cli/lang.h"
#include "cli/table.h"
#include "cli_runner.h"
#include "test_util.h"

namespace vornix {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

TEST(CellsTest, MeasuresAndCutsInTerminalCells) {
  const struct {
    std::string text;
    size_t cells;
  } widths[] = {
      {"", 0},         {"node_modules", 12},      {"项目", 4},
      {"🦀rust", 6}, {"e\xCC\x81t\xC3\xA9", 3},  // a combining accent takes no cell
      {"ｆｕｌｌ", 8},                             // fullwidth forms
      {"한글", 4},
  };
  for (const auto& c : widths) EXPECT_EQ(cli::Cells(c.text), c.cells) << c.text;

  const struct {
    std::string text;
    size_t cells;
    std::string fitted;
  } cuts[] = {
      {"short", 10, "short"},
      {"exactly-10", 10, "exactly-10"},
      {"abcdefghijklmnop", 9, "abcd…mnop"},
      {"abcdefghijklmnop", 10, "abcde…mnop"},
      // Wide characters are never split; a cell left over stays empty.
      {"中文项目名字很长", 9, "中文…很长"},
      {"中文项目名字很长", 10, "中文…很长"},
      {"🦀🦀🦀🦀🦀🦀", 7, "🦀…🦀🦀"},
      // A combining mark stays with its letter or goes with it.
      {"aaaae\xCC\x81zzzz", 5, "aa…zz"},
      {"ab", 1, "…"},
      {"ab", 0, ""},
  };
  for (const auto& c : cuts) {
    const std::string got = cli::FitMiddle(c.text, c.cells);
    EXPECT_EQ(got, c.fitted) << c.text << " in " << c.cells;
    EXPECT_LE(cli::Cells(got), c.cells) << c.text;
  }
  EXPECT_EQ(cli::PadRight("中", 4), "中  ");
  EXPECT_EQ(cli::PadLeft("5 KB", 6), "  5 KB");
}

TEST(LangTest, ChosenFromTheLocaleAsGettextDoes) {
  using cli::Lang;
  const struct {
    const char *language, *lc_all, *lc_messages, *lang;
    Lang want;
  } cases[] = {
      {"", "", "", "", Lang::kEn},
      {"", "", "", "zh_CN.UTF-8", Lang::kZh},
      {"", "", "", "zh_TW", Lang::kZh},
      {"", "", "", "de_DE.UTF-8", Lang::kEn},
      {"", "en_US.UTF-8", "", "zh_CN.UTF-8", Lang::kEn},  // LC_ALL first
      {"", "", "zh_CN.UTF-8", "en_US.UTF-8", Lang::kZh},  // then LC_MESSAGES
      {"zh_CN:en", "", "", "en_US.UTF-8", Lang::kZh},     // LANGUAGE's first entry
      {"en:zh_CN", "", "", "zh_CN.UTF-8", Lang::kEn},
      {"zh_CN", "", "", "C", Lang::kEn},  // a C locale ignores LANGUAGE
      {"zh_CN", "C.UTF-8", "", "", Lang::kEn},
      {"", "POSIX", "", "zh_CN.UTF-8", Lang::kEn},
      {"fr:zh_TW:en", "", "", "de_DE.UTF-8", Lang::kZh},  // the first it speaks
      {"fr:de", "", "", "zh_CN.UTF-8", Lang::kZh},        // none it speaks: the locale
      {"", "", "", "zha_CN.UTF-8", Lang::kEn},            // Zhuang is no Chinese
      {"", "", "", "zh@latin", Lang::kZh},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::LangOf(c.language, c.lc_all, c.lc_messages, c.lang), c.want)
        << c.language << "|" << c.lc_all << "|" << c.lc_messages << "|" << c.lang;
  }
}

// Wherever a name is long or wide, every group's size ends in one column
// within the width, every folder's size in another; names that fit are
// whole, longer ones keep their start and end; paths are always whole.
TEST(TableTest, SizesStayInOneColumnWithinTheWidthWhateverTheNames) {
  const std::string long_ascii =
      "a-really-long-project-name-that-goes-on-and-on-and-on-forever-and-ever-more-and-more";
  const std::string long_cjk = "很长的中文项目名字很长的中文项目名字很长的中文项目名字很长的中文";
  const struct {
    std::string project, kind;
    uint64_t bytes;
  } rows[] = {
      {"web", "node_modules", 400u << 20},
      {long_cjk, "target", 30u << 20},
      {"🦀crab🦀", "target", 5u << 20},
      {long_ascii, "dist", 1u << 20},
      {"café", "a-custom-target-name-given-on-the-command-line", 2048},
  };
  ScanReport report;
  for (const auto& r : rows) {
    FoundDir d;
    d.project = r.project;
    d.kind = r.kind;
    d.bytes = r.bytes;
    d.disk_bytes = r.bytes;
    d.path = "/home/me/code/" + r.project + "/" + r.kind;
    d.project_modified = 1700000000 - 86400 * 40;
    d.verdict = Verdict::kConfirmed;
    report.dirs.push_back(d);
    report.total_bytes += r.bytes;
  }
  report.total_count = report.dirs.size();

  for (const size_t width : {size_t{80}, size_t{120}}) {
    for (const cli::Lang lang : {cli::Lang::kEn, cli::Lang::kZh}) {
      SCOPED_TRACE(std::to_string(width) + (lang == cli::Lang::kZh ? " zh" : " en"));
      const std::string table =
          cli::RenderTable(report, {width, 1700000000}, lang, cli::Style(false));
      std::set<size_t> group_ends, row_ends;
      size_t groups = 0;
      for (const std::string& line : Lines(table)) {
        if (line.empty() || line.find(" 个文件夹，") != std::string::npos ||
            line.find(" folders, ") != std::string::npos) {
          continue;
        }
        const bool row = line.starts_with("  ");
        // The size is the first figure with a unit after the name.
        size_t end = std::string::npos;
        for (const char* unit : {" MB", " KB"}) {
          const size_t at = line.find(unit);
          if (at != std::string::npos) end = std::min(end, at + 3);
        }
        ASSERT_NE(end, std::string::npos) << line;
        const size_t cells = cli::Cells(line.substr(0, end));
        EXPECT_LE(cells, width) << line;
        (row ? row_ends : group_ends).insert(cells);
        if (!row) ++groups;
      }
      EXPECT_EQ(groups, std::size(rows));
      EXPECT_EQ(group_ends.size(), 1u) << table;
      EXPECT_EQ(row_ends.size(), 1u) << table;
      // Every path whole; short names whole; long ones cut in the middle.
      for (const auto& r : rows) {
        EXPECT_NE(table.find("/home/me/code/" + r.project + "/" + r.kind), std::string::npos);
      }
      const std::string text = "\n" + table;
      EXPECT_NE(text.find("\nweb "), std::string::npos) << table;
      EXPECT_NE(text.find("\n🦀crab🦀 "), std::string::npos) << table;
      // At 120 columns the long names fit; at 80 they keep start and end.
      const bool wide = width == 120;
      EXPECT_EQ(text.find("\n" + long_ascii + " ") != std::string::npos, wide) << table;
      EXPECT_EQ(text.find("\n" + long_cjk + " ") != std::string::npos, wide) << table;
      EXPECT_NE(text.find("\na-really-long-project"), std::string::npos) << table;
      EXPECT_NE(text.find("and-more "), std::string::npos) << table;
      EXPECT_NE(text.find("\n很长的中文"), std::string::npos) << table;
      EXPECT_NE(text.find("的中文 "), std::string::npos) << table;
    }
  }
}

// Colour only for a terminal, never when NO_COLOR is set or --color=never
// says no; --color=always colours a pipe too. The width is the terminal's.
TEST(CliColorTest, OnATerminalOnlyAndNeverWhenToldNot) {
  testing::TempTree t;
  t.File("a-project-whose-name-is-much-too-long-for-a-narrow-terminal-window/package.json");
  t.File("a-project-whose-name-is-much-too-long-for-a-narrow-terminal-window/node_modules/x", 3000);
  const std::string scan = "scan --apparent-size " + t.root();
  const struct {
    bool terminal;
    std::string env, options;
    bool colour;
  } cases[] = {
      {true, "", "", true},
      {true, "NO_COLOR=1", "", false},
      {true, "NO_COLOR=", "", true},  // set but empty: no wish
      {true, "", "--color=never", false},
      {true, "NO_COLOR=1", "--color=always", true},
      {false, "", "", false},
      {false, "", "--color=always", true},
      {false, "", "--color", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.terminal ? "terminal " : "pipe ") + c.env + " " + c.options);
    const testing::CliResult r = c.terminal
                                     ? testing::RunCliOnTerminal(scan + " " + c.options, 60, c.env)
                                     : testing::RunCli(scan + " " + c.options, {}, c.env);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Colour codes only: the progress line's erasing is no colour.
    EXPECT_EQ(std::regex_search(r.out, std::regex("\033\\[[0-9;]*m")), c.colour) << r.out;
    if (c.colour) EXPECT_NE(r.out.find("\033[1m      3 KB\033[0m"), std::string::npos) << r.out;
    if (c.terminal) {
      // Cut to the terminal's 60 columns, not the 80 of a pipe.
      EXPECT_NE(r.out.find("…"), std::string::npos) << r.out;
      for (const std::string& line : Lines(r.out)) {
        if (line.find("KB") == std::string::npos || line.starts_with("  ")) continue;
        std::string plain;
        for (size_t i = 0; i < line.size(); ++i) {
          if (line[i] == '\033') {
            i = line.find('m', i);
          } else {
            plain += line[i];
          }
        }
        EXPECT_LE(cli::Cells(plain.substr(0, plain.find("KB") + 2)), 60u) << plain;
      }
    }
  }
  const testing::CliResult bad = testing::RunCli(scan + " --color=sometimes");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(bad.err.starts_with("vornix-cli: --color takes auto, always or never\n")) << bad.err;
}

TEST(CliHelpTest, EachCommandHasItsHelpInEachLanguage) {
  const struct {
    std::string args, env, start;
  } cases[] = {
      {"--help", "", "usage: vornix-cli COMMAND"},
      {"-h", "", "usage: vornix-cli COMMAND"},
      {"help", "", "usage: vornix-cli COMMAND"},
      {"scan -h", "", "usage: vornix-cli scan ROOT"},
      {"scan /tmp --help", "", "usage: vornix-cli scan ROOT"},
      {"help scan", "", "usage: vornix-cli scan ROOT"},
      {"clean --help", "", "usage: vornix-cli clean [--permanent]"},
      {"clean /nonexistent -h", "", "usage: vornix-cli clean"},
      {"targets --help", "", "usage: vornix-cli targets"},
      {"invoke -h", "", "usage: vornix-cli invoke COMMAND"},
      {"history --help", "", "usage: vornix-cli history [--json]"},
      {"restore 123 /x -h", "", "usage: vornix-cli restore [ID | --last]"},
      {"help purge", "", "usage: vornix-cli purge [--yes]"},
      {"purge -h", "LANG=zh_CN.UTF-8", "用法：vornix-cli purge [--yes]"},
      {"--help", "LANG=zh_CN.UTF-8", "用法：vornix-cli 命令"},
      {"scan -h", "LANG=zh_CN.UTF-8", "用法：vornix-cli scan ROOT"},
      {"help clean", "LC_ALL=zh_CN.UTF-8", "用法：vornix-cli clean"},
  };
  for (const auto& c : cases) {
    const testing::CliResult r = testing::RunCli(c.args, {}, c.env);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_TRUE(r.out.starts_with(c.start)) << c.args << "\n" << r.out;
    EXPECT_EQ(r.err, "") << c.args;
  }
  // After `--`, -h is a path like any other.
  const testing::CliResult r = testing::RunCli("clean --yes -- -h");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const testing::CliResult unknown = testing::RunCli("help frobnicate");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.starts_with("vornix-cli: unknown command frobnicate\nusage:"))
      << unknown.err;
}

}  // namespace
}  // namespace vornix
