// vornix-cli clean.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "bridge/json.h"
#include "cleaner/delete.h"
#include "cleaner/freed.h"
#include "cli/cells.h"
#include "cli/explain.h"
#include "cli/format.h"
#include "cli/human.h"
#include "cli/progress_line.h"
#include "cli/style.h"
#include "cli/usage.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"
#include "scanner/tracked.h"

namespace vornix::cli {
namespace {

struct CleanOptions {
  bool permanent = false, yes = false, force = false, dry_run = false, json = false;
  ColorMode color = ColorMode::kAuto;
  std::vector<std::string> paths;
};

// Why `path` is not a folder the scan would offer: it holds files git
// tracks, or its name is no target name. Empty when it is.
std::string WhyNotClean(const Texts& t, const std::string& path) {
  const std::string_view name = LastComponent(path);
  bool tracked = false;
  const Status st = HoldsTrackedFiles(path, &tracked);
  if (!st.ok()) return t.why_tracking_unknown(Printable(st.message()));
  if (tracked) return t.why_tracked;
  if (!IsTarget(name, DefaultTargets())) return t.why_not_target(Printable(name));
  return {};
}

void PrintLine(FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

// What removing the paths would do, with nothing touched: each path that
// could go with its size, and each that could not with the reason.
int DryRun(const CleanOptions& o, const Texts& t, const Style& out, const Style& err) {
  DeleteReport would;
  std::vector<std::pair<std::string, uint64_t>> going;
  for (const std::string& path : o.paths) {
    platform::EntryInfo info;
    uint64_t bytes = 0;
    Status st = CheckRemovalPath(path);
    if (st.ok()) st = platform::StatPath(path, &info);
    if (st.ok()) st = MeasureForRemoval(path, &bytes);
    if (!st.ok()) {
      would.failed.push_back({path, st.message(), st.os_code()});
      continue;
    }
    ++would.ok;
    would.freed_bytes += bytes;
    going.emplace_back(path, bytes);
  }
  if (o.json) {
    Json report = ToJson(would);
    report["dry_run"] = true;
    std::printf("%s\n", WriteJson(report).c_str());
  } else {
    const std::string size = out.Size(FormatSize(would.freed_bytes));
    PrintLine(stdout, o.permanent ? t.would_delete(would.ok, GroupDigits(would.ok), size)
                                  : t.would_trash(would.ok, GroupDigits(would.ok), size));
    for (const auto& [path, bytes] : going) {
      PrintLine(stdout, "  " + out.Size(PadLeft(FormatSize(bytes), 10)) + "  " + Printable(path));
    }
    for (const DeleteFailure& f : would.failed) {
      PrintLine(stderr, err.Fail(t.would_fail(Printable(f.path), Reason(t, f.code, f.error))));
    }
    PrintLine(stderr, t.touched_nothing);
  }
  return would.failed.empty() ? 0 : 1;
}

}  // namespace

int CleanCommand(const std::vector<std::string>& args, Lang lang) {
  const Texts& t = TextsFor(lang);
  const auto usage = [&](const std::string& message) { return UsageError(lang, "clean", message); };
  CleanOptions o;
  bool options = true;
  // A glob such as `clean *` must not turn a name in the folder into an
  // option; with a `--` the user has said where the options end (a glob puts
  // a name "--" before every other dash name).
  const bool ended = std::find(args.begin(), args.end(), "--") != args.end();
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") return ShowHelp("clean", lang);
  }
  for (const std::string& a : args) {
    platform::EntryInfo named;
    const bool dash = options && a.starts_with("-") && a != "-";
    if (dash && !ended && platform::StatPath(a, &named).ok()) {
      return usage(t.also_a_name(Printable(a)));
    }
    if (options && a == "--") {
      options = false;
    } else if (dash && a == "--permanent") {
      o.permanent = true;
    } else if (dash && a == "--yes") {
      o.yes = true;
    } else if (dash && a == "--force") {
      o.force = true;
    } else if (dash && a == "--dry-run") {
      o.dry_run = true;
    } else if (dash && a == "--json") {
      o.json = true;
    } else if (dash) {
      const ColorOption c = TakeColorOption(a, &o.color);
      if (c == ColorOption::kBadWhen) return usage(t.color_needs_when);
      if (c == ColorOption::kNone) return usage(t.unknown_option(Printable(a)));
    } else {
      o.paths.push_back(a);
    }
  }
  if (o.paths.empty()) return usage(t.clean_needs_path);
  const char* no_color = std::getenv("NO_COLOR");
  const Style out(!o.json && UseColor(o.color, platform::StdoutIsTerminal(), no_color));
  const Style err(UseColor(o.color, platform::StderrIsTerminal(), no_color));

  if (!o.force) {
    // Checked for every path before anything moves.
    bool refused = false;
    for (const std::string& p : o.paths) {
      const std::string why = WhyNotClean(t, p);
      if (why.empty()) continue;
      PrintLine(stderr, err.Fail(t.refusing(Printable(p), why)));
      refused = true;
    }
    if (refused) {
      PrintLine(stderr, t.nothing_cleaned_force);
      return 1;
    }
  }
  if (o.dry_run) return DryRun(o, t, out, err);
  if (!o.yes) {
    if (!platform::StdinIsTerminal()) {
      PrintLine(stderr, t.needs_yes);
      return 2;
    }
    for (const std::string& p : o.paths) PrintLine(stderr, "  " + Printable(p));
    const uint64_t n = o.paths.size();
    const std::string ask =
        o.permanent ? t.ask_permanent(n, GroupDigits(n)) : t.ask_trash(n, GroupDigits(n));
    std::fputs(ask.c_str(), stderr);
    std::string answer;
    if (!std::getline(std::cin, answer) || !IsYes(answer)) {
      PrintLine(stderr, t.nothing_cleaned);
      return 1;
    }
  }
  const std::stop_token interrupted = platform::StopOnInterrupt();
  ProgressLine line(t);
  const DeleteReport report = RunDelete(o.paths, o.permanent, &line, {}, interrupted);
  line.Clear();
  if (o.json) {
    std::printf("%s\n", WriteJson(ToJson(report)).c_str());
  } else {
    const std::string size = out.Size(FormatSize(report.freed_bytes));
    PrintLine(stdout, o.permanent ? t.freed(report.ok, GroupDigits(report.ok), size)
                                  : t.moved(report.ok, GroupDigits(report.ok), size));
    for (const DeleteFailure& f : report.failed) {
      PrintLine(stderr, err.Fail(t.failed(Printable(f.path), Reason(t, f.code, f.error))));
    }
  }
  const size_t left = o.paths.size() - report.ok - report.failed.size();
  if (interrupted.stop_requested() && left > 0) {
    PrintLine(stderr, t.stopped_left(left, GroupDigits(left)));
    return 130;
  }
  return report.failed.empty() ? 0 : 1;
}

}  // namespace vornix::cli
