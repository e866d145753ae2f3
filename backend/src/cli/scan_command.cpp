// vornix-cli scan and targets.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bridge/json.h"
#include "cli/explain.h"
#include "cli/format.h"
#include "cli/human.h"
#include "cli/progress_line.h"
#include "cli/table.h"
#include "cli/usage.h"
#include "core/saturating.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "scanner/catalogue.h"
#include "scanner/scan.h"

namespace vornix::cli {
namespace {

// The names of a comma-separated list; empty names are no names.
std::vector<std::string> SplitList(const std::string& s) {
  // "a,,b" gives "a" and "b", while "," gives an empty list, which ScanCommand refuses.
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    // At the last name comma is npos, and substr limits the oversized length to what remains.
    std::string name = s.substr(start, comma - start);
    if (!name.empty()) out.push_back(std::move(name));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Seconds since the Unix epoch, to be compared with project_modified.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The columns the table must fit: COLUMNS when set, else the terminal's,
// else 80 (output to a file or a pipe).
size_t OutputWidth() {
  if (const char* columns = std::getenv("COLUMNS")) {
    size_t n = 0;
    const std::string_view v(columns);
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // COLUMNS counts only when the whole value is a number from 1 to 99999. Values such as "80x"
    // or "0" are passed over, and the terminal is asked instead.
    if (ec == std::errc() && end == v.data() + v.size() && n > 0 && n < 100000) return n;
  }
  if (platform::StdoutIsTerminal()) {
    if (const std::optional<int> n = platform::StdoutColumns()) return static_cast<size_t>(*n);
  }
  return 80;
}

// Keeps the folders whose project was last worked on at least `days` ago
// (when given) and whose size as shown is at least `min_bytes`; the totals
// follow.
void Filter(ScanReport* report, std::optional<int64_t> days, uint64_t min_bytes,
            const TableLayout& shown) {
  const int64_t cutoff = days ? Now() - *days * 86400 : 0;
  std::erase_if(report->dirs, [&](const FoundDir& d) {
    // A project_modified of 0 counts as fresh, so an age limit drops the folder instead of taking
    // it for an old one.
    const bool fresh = days && (d.project_modified == 0 || d.project_modified > cutoff);
    // Compares the size the table shows, so that no row appears below the limit the user gave.
    return fresh || ShownSize(d, shown) < min_bytes;
  });
  // Rebuilt from what remains, so the totals match the list. The sum is of d.bytes, whichever size
  // is shown, and saturates instead of wrapping round.
  report->total_bytes = 0;
  for (const FoundDir& d : report->dirs)
    report->total_bytes = SaturatingAdd(report->total_bytes, d.bytes);
  report->total_count = report->dirs.size();
}

}  // namespace

int ScanCommand(const std::vector<std::string>& args, Lang lang) {
  const Texts& t = TextsFor(lang);
  const auto usage = [&](const std::string& message) { return UsageError(lang, "scan", message); };
  std::string root;
  bool have_root = false, json = false, apparent = false;
  // Unset means that --targets was not given; a list that was given but holds no names is an
  // error.
  std::optional<std::vector<std::string>> targets;
  std::optional<int64_t> older_than;
  uint64_t min_size = 0;
  ColorMode color = ColorMode::kAuto;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Handles what is not an option: a word without a dash, a lone "-", and anything after the
    // first "--". So `scan -- -x` scans a folder named "-x".
    if (!options || a == "--" || !a.starts_with("-") || a == "-") {
      if (options && a == "--") {
        options = false;
      } else if (have_root) {
        return usage(t.scan_one_root);
      } else {
        root = a;
        have_root = true;
      }
      continue;
    }
    if (a == "-h" || a == "--help") return ShowHelp("scan", lang);
    // The colour option is tried before the scan's own, and a word it has taken must not reach the
    // unknown option error below.
    const ColorOption c = TakeColorOption(a, &color);
    if (c == ColorOption::kBadWhen) return usage(t.color_needs_when);
    if (c == ColorOption::kTaken) continue;
    if (a == "--json") {
      json = true;
    } else if (a == "--apparent-size") {
      apparent = true;
    } else if (a == "--older-than") {
      int64_t days = 0;
      // Stepping i also skips the value in the loop; a missing value becomes an empty string and
      // is refused.
      const std::string value = ++i < args.size() ? args[i] : "";
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
      // Text left over after the number, as in "30d", is refused. The upper limit keeps days *
      // 86400 in Filter well within int64_t.
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || days < 0 ||
          days > 1000000) {
        return usage(t.older_than_needs_days);
      }
      older_than = days;
    } else if (a == "--min-size") {
      if (++i == args.size() || !ParseSize(args[i], &min_size)) {
        return usage(t.min_size_needs_size);
      }
    } else if (a == "--targets") {
      if (++i == args.size()) return usage(t.targets_needs_names);
      targets = SplitList(args[i]);
    } else if (a.starts_with("--targets=")) {
      targets = SplitList(a.substr(10));
    } else {
      return usage(t.unknown_option(Printable(a)));
    }
    // One check serves both spellings of --targets.
    if (targets && targets->empty()) return usage(t.targets_needs_names);
  }
  if (!have_root) return usage(t.scan_needs_root);

  const std::stop_token interrupted = platform::StopOnInterrupt();
  ProgressLine line(t);
  ScanReport report;
  bool left_behind = false;
  // Without --targets an empty list is passed. A true left_behind means that a worker thread is
  // still stuck after the stop.
  const Status st = RunScanAnswering(root, targets.value_or(std::vector<std::string>{}), &line,
                                     &report, interrupted, &left_behind);
  line.Clear();
  // Colour is decided for stderr and stdout separately, so sending the table to a file does not
  // change how errors look.
  const Style err_style(UseColor(color, platform::StderrIsTerminal(), std::getenv("NO_COLOR")));
  if (st.Is(ErrorKind::kCancelled)) {
    std::fprintf(stderr, "%s\n", t.stopped);
    if (left_behind) {
      // The stuck thread would hold up the process's end.
      std::fprintf(stderr, "%s\n", t.worker_left);
      platform::ExitNow(130);
    }
    return 130;
  }
  if (!st.ok()) {
    std::fprintf(stderr, "%s\n",
                 err_style.Fail(t.cannot_scan(Printable(root), Reason(t, st))).c_str());
    return 1;
  }
  // One layout, with one reading of the clock, serves the filter, the sorting and the table, so
  // they agree on which size counts.
  const TableLayout layout{OutputWidth(), Now(), apparent};
  if (older_than || min_size) Filter(&report, older_than, min_size, layout);
  // Returns before the sorting below, so JSON keeps the report's own order.
  if (json) {
    std::printf("%s\n", WriteJson(ToJson(report)).c_str());
    return 0;
  }
  // Largest first by the size shown (the report's order is by length).
  const auto larger = [&](const FoundDir& a, const FoundDir& b) {
    return ShownSize(a, layout) > ShownSize(b, layout);
  };
  // Stable, so folders of equal shown size stay in the report's order.
  std::stable_sort(report.dirs.begin(), report.dirs.end(), larger);
  std::stable_sort(report.unlisted.begin(), report.unlisted.end(), larger);
  const Style style(UseColor(color, platform::StdoutIsTerminal(), std::getenv("NO_COLOR")));
  const std::string table = RenderTable(report, layout, lang, style);
  std::fwrite(table.data(), 1, table.size(), stdout);
  return 0;
}

int TargetsCommand(const std::vector<std::string>& args, Lang lang) {
  // Help is looked for among all the arguments first, so `targets x --help` shows the help instead
  // of an error.
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") return ShowHelp("targets", lang);
  }
  if (!args.empty())
    return UsageError(lang, "targets", TextsFor(lang).takes_no_arguments("targets"));
  // The length goes with the data, since a string_view need not end in a NUL.
  for (std::string_view name : kDefaultTargets)
    std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
  return 0;
}

}  // namespace vornix::cli
