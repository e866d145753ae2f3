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
#include "core/saturating.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/mounts.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/trash.h"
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
// A path no removal takes is not refused here: it fails as it would anyway.
std::string WhyNotClean(const Texts& t, const std::string& path) {
  if (!CheckRemovalPath(path).ok()) return {};
  const std::string_view name = LastComponent(path);
  bool tracked = false;
  const Status st = HoldsTrackedFiles(path, &tracked);
  if (!st.ok()) return t.why_tracking_unknown(Reason(t, st.os_code(), st.message()));
  if (tracked) return t.why_tracked;
  if (!IsTarget(name, DefaultTargets())) return t.why_not_target(Printable(name));
  return {};
}

// One line on `stream`; what stdout holds goes first, so that the two keep
// their order when they are one file.
void PrintLine(FILE* stream, const std::string& text) {
  if (stream != stdout) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

// Where `path` is, links on the way resolved but not one at its end.
Status WhereIs(const std::string& path, std::string* where) {
  std::string name;
  const platform::DirReader parent = platform::OpenParent(path, &name);
  if (!parent.valid()) return parent.error();
  if (Status st = parent.CanonicalPath(where); !st.ok()) return st;
  if (*where != "/") *where += '/';
  *where += name;
  return Status::Ok();
}

// What removing the paths would do, with nothing touched: each path that
// could go with its size, and each that could not with the reason. The run
// is followed in order: a path an earlier one takes with it would be gone,
// and a path holding earlier ones frees only what they left.
int DryRun(const CleanOptions& o, const Texts& t, const Style& out, const Style& err) {
  DeleteReport would;
  struct Going {
    std::string path, where;
    uint64_t bytes;
  };
  std::vector<Going> going;
  for (const std::string& path : o.paths) {
    platform::EntryInfo info;
    std::string where;
    uint64_t bytes = 0;
    Status st = CheckRemovalPath(path);
    if (st.ok()) st = platform::StatPath(path, &info);
    if (st.ok()) st = WhereIs(path, &where);
    for (const Going& g : going) {
      if (st.ok() && LiesUnder(where, g.where)) {
        st =
            Status::Error("taken with " + g.path, platform::CodeOf(platform::ErrorKind::kNotFound));
      }
    }
    if (st.ok()) st = platform::CheckNoMountsBelow(path);
    if (st.ok() && !o.permanent) st = platform::CheckTrashTakes(path);
    if (st.ok()) st = MeasureForRemoval(path, &bytes);
    if (!st.ok()) {
      would.failed.push_back({path, st.message(), st.os_code()});
      continue;
    }
    for (const Going& g : going) {
      if (LiesUnder(g.where, where)) bytes -= std::min(bytes, g.bytes);
    }
    ++would.ok;
    would.freed_bytes = SaturatingAdd(would.freed_bytes, bytes);
    going.push_back({path, std::move(where), bytes});
  }
  if (o.json) {
    Json report = ToJson(would);
    report["dry_run"] = true;
    std::printf("%s\n", WriteJson(report).c_str());
  } else {
    const std::string size = out.Size(FormatSize(would.freed_bytes));
    PrintLine(stdout, o.permanent ? t.would_delete(would.ok, GroupDigits(would.ok), size)
                                  : t.would_trash(would.ok, GroupDigits(would.ok), size));
    for (const Going& g : going) {
      PrintLine(stdout,
                "  " + out.Size(PadLeft(FormatSize(g.bytes), 10)) + "  " + Printable(g.path));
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
    platform::EntryInfo named;
    if (a == "--") break;
    if (!ended && a.starts_with("-") && a != "-" && platform::StatPath(a, &named).ok()) {
      return usage(t.also_a_name(Printable(a)));
    }
  }
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") return ShowHelp("clean", lang);
  }
  for (const std::string& a : args) {
    const bool dash = options && a.starts_with("-") && a != "-";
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
      if (std::cin.eof()) std::fputc('\n', stderr);  // the prompt's line was left open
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
