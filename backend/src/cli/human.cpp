/*
 * Runs the scan, clean and targets commands for a person at a terminal. Results go to stdout,
 * while progress, questions and errors go to stderr, so stdout can be piped on its own. A scan
 * checks its arguments, runs RunScan with a ProgressLine as its sink, then filters the report if
 * asked and prints it as JSON or as a table. A clean judges its paths and asks for consent before
 * RunDelete gets them. Both erase the progress line as soon as the work returns, so that what they
 * print next does not share a row with it.
 */
#include "cli/human.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>

#include "bridge/json.h"
#include "cleaner/delete.h"
#include "cli/format.h"
#include "cli/usage.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"
#include "scanner/scan.h"
#include "scanner/tracked.h"

namespace vornix::cli {
namespace {

// One progress line on stderr, redrawn in place, only when stderr is a
// terminal; at most every 80 ms so that a fast scan is not slowed by the
// terminal. Emit is called from many threads.
class ProgressLine final : public ProgressSink {
 public:
  void Emit(const char*, const Progress& p) noexcept override {
    if (!on_terminal_) return;
    // The lock spans the time check and the drawing, so two threads cannot both pass the 80 ms
    // test or mix their escape sequences.
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    // An event that comes too soon is dropped, not queued, so the last counts of a phase may not
    // be drawn.
    if (now - last_ < std::chrono::milliseconds(80)) return;
    last_ = now;
    std::string line;
    if (p.phase == "discover") {
      line = "Discovering: " + GroupDigits(p.visited) + " folders checked, " +
             GroupDigits(p.found) + " found";
    } else {
      // A phase other than "discover" and "size" is shown as cleaning.
      const char* verb = p.phase == "size" ? "Measuring" : "Cleaning";
      line = std::string(verb) + " " + std::to_string(p.done) + "/" + std::to_string(p.total) +
             " " + Bar(p.done, p.total) + " " + FormatSize(p.bytes_so_far);
    }
    // The carriage return goes back to the start of the row and ESC[K erases to its end, so a
    // shorter line leaves no tail of a longer one. There is no newline, which keeps the cursor on
    // the row for the next redraw.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  // Call it once the work has returned: a later Emit could draw the line again. It writes nothing
  // when no line was drawn, as when stderr is not a terminal.
  void Clear() {
    std::lock_guard lock(mu_);
    if (drawn_) std::fputs("\r\033[K", stderr);
  }

 private:
  static std::string Bar(uint64_t done, uint64_t total) {
    constexpr int kWidth = 24;
    // Integer division rounds down: 5 of 12 gives 5 * 24 / 12 = 10 marks and 14 dashes. A total of
    // 0, not yet known or nothing to do, gives an empty bar instead of a division by zero.
    const int filled = total ? static_cast<int>(done * kWidth / total) : 0;
    return "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "]";
  }
  const bool on_terminal_ = platform::StderrIsTerminal();
  std::mutex mu_;
  std::chrono::steady_clock::time_point last_{};
  bool drawn_ = false;
};

// Cuts at each comma and keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty string
// gives one empty piece.
std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    // Without a further comma, npos - start is still at least the length that remains, and substr
    // stops at the end of the string.
    out.push_back(s.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// `text` padded with blanks to `width` characters (not bytes).
std::string Pad(const std::string& text, size_t width) {
  // In UTF-8 the bytes of the form 10xxxxxx continue a character, so counting the others counts
  // characters: "é" is two bytes but one character. Text already wide enough is returned whole,
  // not cut.
  size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars >= width ? text : text + std::string(width - chars, ' ');
}

// Seconds since the Unix epoch, to be compared with project_modified.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Keeps the folders whose project was last worked on at least `days` ago
// (when given) and that hold at least `min_bytes`; the totals follow.
void Filter(ScanReport* report, std::optional<int64_t> days, uint64_t min_bytes) {
  // With 30 days and a present time of 1000000000, the cutoff is 1000000000 - 2592000 = 997408000.
  // ScanCommand caps the days at 1000000, which keeps the product far inside int64_t.
  const int64_t cutoff = days ? Now() - *days * 86400 : 0;
  std::erase_if(report->dirs, [&](const FoundDir& d) {
    // A project_modified of 0 counts as fresh, so under an age limit such a folder is dropped
    // rather than taken for an old one. A time equal to the cutoff is kept.
    const bool fresh = days && (d.project_modified == 0 || d.project_modified > cutoff);
    return fresh || d.bytes < min_bytes;
  });
  // The totals are rebuilt from the folders that remain, so the summary agrees with the list. The
  // unlisted and unread entries are not filtered.
  report->total_bytes = 0;
  for (const FoundDir& d : report->dirs) report->total_bytes += d.bytes;
  report->total_count = report->dirs.size();
}

// The groups hold pointers into report.dirs, which must not change while the table is printed.
void PrintTable(const ScanReport& report) {
  const int64_t now = Now();
  // Groups by project, largest first; a group's folders keep the report's order.
  struct Group {
    uint64_t bytes = 0;
    int64_t newest = 0;
    std::vector<const FoundDir*> dirs;
  };
  // The map sorts by project name, so this list keeps the order in which projects first appear.
  // With the stable sort below, projects of equal size stay in that order.
  std::vector<std::string> order;
  std::map<std::string, Group> groups;
  for (const FoundDir& d : report.dirs) {
    auto [it, added] = groups.try_emplace(d.project);
    if (added) order.push_back(d.project);
    it->second.bytes += d.bytes;
    // This stays 0 when none of the group's folders has a time, and the heading then leaves out
    // its "worked on" text.
    it->second.newest = std::max(it->second.newest, d.project_modified);
    it->second.dirs.push_back(&d);
  }
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    return groups[a].bytes > groups[b].bytes;
  });
  for (const std::string& project : order) {
    const Group& g = groups[project];
    std::printf("%s %10s  %s\n", Pad(Printable(project), 56).c_str(), FormatSize(g.bytes).c_str(),
                g.newest ? ("worked on " + AgeText(now, g.newest)).c_str() : "");
    for (const FoundDir* d : g.dirs) {
      std::printf("  %s %10s  %s  %s", Pad(Printable(d->kind), 14).c_str(),
                  FormatSize(d->bytes).c_str(), Pad(AgeText(now, d->project_modified), 15).c_str(),
                  Printable(d->path).c_str());
      if (d->verdict == Verdict::kTracked) std::printf("  [tracked by git]");
      if (d->verdict == Verdict::kNameOnly) std::printf("  [unconfirmed]");
      if (!d->artifacts.empty()) {
        std::string names;
        for (const std::string& a : d->artifacts)
          names += (names.empty() ? "" : ", ") + Printable(a);
        std::printf("  [artifacts: %s]", names.c_str());
      }
      std::printf("\n");
    }
  }
  // The blank line sets the summary apart from the groups, and is left out when there are none.
  std::printf("%s%s folder%s, %s\n", report.dirs.empty() ? "" : "\n",
              GroupDigits(report.total_count).c_str(), report.total_count == 1 ? "" : "s",
              FormatSize(report.total_bytes).c_str());
  // Left out of the list above, never silently.
  if (!report.unlisted.empty()) {
    std::printf("\nNot listed: names that are not valid text (clean them by these paths):\n");
    // These rows show native_path instead of path, since it is the form the reader is told to pass
    // to clean.
    for (const FoundDir& d : report.unlisted) {
      std::printf("  %s %10s  %s%s\n", Pad(Printable(d.kind), 14).c_str(),
                  FormatSize(d.bytes).c_str(), Printable(d.native_path).c_str(),
                  d.verdict == Verdict::kTracked ? "  [tracked by git]" : "");
    }
  }
  if (!report.unread.empty()) {
    std::printf("\nNot read in full (their sizes may be short):\n");
    for (const UnreadDir& d : report.unread) {
      std::printf("  %s: %s\n", Printable(d.path).c_str(), Printable(d.error).c_str());
    }
  }
}

// Why `path` is not a folder the scan would offer: it holds files git
// tracks, or its name is no target name. Empty when it is.
std::string WhyNotClean(const std::string& path) {
  const std::string_view name = LastComponent(path);
  bool tracked = false;
  const Status st = HoldsTrackedFiles(path, &tracked);
  // A check that fails becomes a reason to refuse, because the folder might hold tracked files.
  if (!st.ok())
    return "whether git tracks files inside it cannot be told: " + Printable(st.message());
  if (tracked) return "git tracks files inside it";
  // Only the default names count here. A folder found through scan --targets under another name is
  // therefore refused by clean unless --force is given.
  const std::vector<std::string> targets = DefaultTargets();
  if (!IsTarget(name, targets)) {
    return "\"" + Printable(name) + "\" is not a name of a folder that tools regenerate";
  }
  return {};
}

}  // namespace

// Reads all arguments before the scan starts, so a usage error costs no work. ROOT may stand
// before or after the options, and when an option is repeated its last value holds.
int ScanCommand(const std::vector<std::string>& args) {
  std::string root;
  bool have_root = false, json = false;
  std::vector<std::string> targets;
  std::optional<int64_t> older_than;
  uint64_t min_size = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--older-than") {
      int64_t days = 0;
      // Stepping i here also keeps the loop from reading the value as an argument of its own. A
      // missing value becomes an empty string, which is refused below.
      const std::string value = ++i < args.size() ? args[i] : "";
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
      // The whole value must be a number: "30d" parses as 30 but stops before the "d", so end is
      // not the end of the text and it is refused.
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || days < 0 ||
          days > 1000000) {
        return UsageError("--older-than needs a number of days");
      }
      older_than = days;
    } else if (args[i] == "--min-size") {
      // The index is tested before args[i] is read, so an option that comes last is a usage error
      // and not a read past the end.
      if (++i == args.size() || !ParseSize(args[i], &min_size)) {
        return UsageError("--min-size needs a size such as 500M or 2G");
      }
    } else if (args[i] == "--targets") {
      if (++i == args.size()) return UsageError("--targets needs a list of names");
      targets = SplitList(args[i]);
    } else if (args[i].starts_with("--targets=")) {
      targets = SplitList(args[i].substr(10));
    } else if (args[i].starts_with("--")) {
      // Only a double dash marks an option here; a word such as "-x" falls through and is taken as
      // the ROOT.
      return UsageError("unknown option " + args[i]);
    } else if (have_root) {
      return UsageError("scan takes one ROOT");
    } else {
      root = args[i];
      have_root = true;
    }
  }
  if (!have_root) return UsageError("scan needs a ROOT folder");

  const std::stop_token interrupted = platform::StopOnInterrupt();
  ProgressLine line;
  ScanReport report;
  const Status st = RunScan(root, targets, &line, &report, interrupted);
  line.Clear();
  // Tested before the general failure, so that an interrupt ends with 130, the shell's usual 128 +
  // 2 for SIGINT, and not with 1.
  if (st.os_code() == kCancelledCode) {
    std::fputs("Stopped.\n", stderr);
    return 130;
  }
  if (!st.ok()) {
    std::fprintf(stderr, "%s\n", Printable(st.message()).c_str());
    return 1;
  }
  // Filtering comes before the choice of output, so JSON and table show the same folders. A
  // minimum of 0 would drop nothing and needs no pass.
  if (older_than || min_size) Filter(&report, older_than, min_size);
  if (json) {
    std::printf("%s\n", WriteJson(ToJson(report)).c_str());
  } else {
    PrintTable(report);
  }
  return 0;
}

// Goes from parsing to refusals to consent to deletion, and each step can end the command before a
// folder is touched.
int CleanCommand(const std::vector<std::string>& args) {
  bool permanent = false, yes = false, force = false;
  std::vector<std::string> paths;
  bool options = true;
  // A glob such as `clean *` must not turn a name in the folder into an
  // option; with a `--` the user has said where the options end (a glob puts
  // a name "--" before every other dash name).
  const bool ended = std::find(args.begin(), args.end(), "--") != args.end();
  for (const std::string& a : args) {
    platform::EntryInfo named;
    // This runs before the known options are matched, so it covers them too: with a file named
    // "--force" in the folder, `clean *` stops here instead of switching the checks off. A lone
    // "-" is a path.
    if (options && !ended && a.starts_with("-") && a != "-" && platform::StatPath(a, &named).ok()) {
      return UsageError(a + " is also a name in this folder; put -- before the paths");
    }
    // Only the first "--" ends the options; a later one is taken as a path.
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--permanent") {
      permanent = true;
    } else if (options && a == "--yes") {
      yes = true;
    } else if (options && a == "--force") {
      force = true;
    } else if (options && a.starts_with("-") && a != "-") {
      return UsageError("unknown option " + a);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) return UsageError("clean needs at least one PATH");
  if (!force) {
    // Checked for every path before anything moves.
    bool refused = false;
    // The loop goes on after a refusal so that one run shows all the reasons. A single refused
    // path stops the whole command, the acceptable paths included.
    for (const std::string& p : paths) {
      const std::string why = WhyNotClean(p);
      if (why.empty()) continue;
      std::fprintf(stderr, "vornix-cli: refusing %s: %s\n", Printable(p).c_str(), why.c_str());
      refused = true;
    }
    if (refused) {
      std::fputs("Nothing was cleaned (--force cleans such folders anyway).\n", stderr);
      return 1;
    }
  }
  // --yes skips only this question. The refusals above have already been applied, and --force
  // alone lifts them.
  if (!yes) {
    if (!platform::StdinIsTerminal()) {
      std::fputs("vornix-cli: refusing to clean without --yes when stdin is not a terminal\n",
                 stderr);
      return 2;
    }
    for (const std::string& p : paths) std::fprintf(stderr, "  %s\n", Printable(p).c_str());
    std::fprintf(stderr, "%s %zu folder%s%s? [y/N] ", permanent ? "Permanently delete" : "Move",
                 paths.size(), paths.size() == 1 ? "" : "s", permanent ? "" : " to the Trash");
    std::string answer;
    // End of input counts as no, as does an empty line or any answer but "y", "Y" and "yes".
    if (!std::getline(std::cin, answer) || (answer != "y" && answer != "Y" && answer != "yes")) {
      std::fputs("Nothing was cleaned.\n", stderr);
      return 1;
    }
  }
  const std::stop_token interrupted = platform::StopOnInterrupt();
  ProgressLine line;
  const DeleteReport report = RunDelete(paths, permanent, &line, {}, interrupted);
  line.Clear();
  // Printed after failures and interrupts as well, since some folders may already have been
  // cleaned by then.
  std::printf("%s %s (%s folder%s)%s\n", permanent ? "Freed" : "Moved",
              FormatSize(report.freed_bytes).c_str(), GroupDigits(report.ok).c_str(),
              report.ok == 1 ? "" : "s", permanent ? "" : " to the Trash");
  for (const DeleteFailure& f : report.failed) {
    std::fprintf(stderr, "failed: %s: %s\n", Printable(f.path).c_str(), Printable(f.error).c_str());
  }
  // The paths that were neither cleaned nor failed: of 10 paths with 6 cleaned and 1 failed, 3 are
  // left.
  const size_t left = paths.size() - report.ok - report.failed.size();
  // An interrupt that comes when nothing is left is not reported as a stop; the status then
  // depends on the failures alone.
  if (interrupted.stop_requested() && left > 0) {
    std::fprintf(stderr, "Stopped: %zu folder%s left untouched.\n", left, left == 1 ? "" : "s");
    return 130;
  }
  return report.failed.empty() ? 0 : 1;
}

int TargetsCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("targets takes no arguments");
  // A string_view need not end in a NUL, so its length is passed along with its data.
  for (std::string_view t : kDefaultTargets)
    std::printf("%.*s\n", static_cast<int>(t.size()), t.data());
  return 0;
}

}  // namespace vornix::cli
