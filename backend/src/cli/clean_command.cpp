// vornix-cli clean.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "bridge/history.h"
#include "bridge/json.h"
#include "cleaner/delete.h"
#include "cli/cells.h"
#include "cli/explain.h"
#include "cli/folder_judge.h"
#include "cli/format.h"
#include "cli/human.h"
#include "cli/progress_line.h"
#include "cli/style.h"
#include "cli/usage.h"
#include "core/saturating.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"

namespace vornix::cli {
namespace {

struct CleanOptions {
  bool permanent = false, yes = false, force = false, dry_run = false, json = false;
  ColorMode color = ColorMode::kAuto;
  std::vector<std::string> paths;
};

// The path as the user gave it, and where it leads when a link on its way
// was followed.
std::string Shown(const PlannedPath& p) {
  if (!p.followed) return Printable(p.target.path);
  return Printable(p.target.path) + " \u2192 " + Printable(p.target.real);
}

// File names as one list, printable.
std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + Printable(n);
  return text;
}

// Why a path the plan warned about is not cleaned without --force.
std::string Why(const Texts& t, const PlannedPath& p) {
  const Warnings& w = p.warnings;
  std::vector<std::string> why;
  if (!w.tracking_unknown.ok())
    why.push_back(t.why_tracking_unknown(Reason(t, w.tracking_unknown)));
  if (w.tracked) why.push_back(t.why_tracked);
  if (w.not_target) why.push_back(t.why_not_target(Printable(LastComponent(p.target.path))));
  if (!w.installers.empty()) why.push_back(t.why_installers(Names(w.installers)));
  std::string text;
  for (const std::string& part : why) text += (text.empty() ? "" : t.reasons_joint) + part;
  return text;
}

// The tags of a warned path in the dry run's list.
std::string Tags(const Texts& t, const Style& style, const Warnings& w) {
  std::string tags;
  if (!w.tracking_unknown.ok()) tags += "  " + style.Warn(t.tag_tracking_unknown);
  if (w.tracked) tags += "  " + style.Warn(t.tag_tracked);
  if (w.not_target) tags += "  " + style.Warn(t.tag_not_target);
  if (!w.installers.empty()) tags += "  " + style.Warn(t.tag_artifacts(Names(w.installers)));
  return tags;
}

// One line on `stream`; what stdout holds goes first, so that the two keep
// their order when they are one file.
void PrintLine(FILE* stream, const std::string& text) {
  if (stream != stdout) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

// The plan as other programs read it: one record per path, in order.
Json PlanJson(const std::vector<PlannedPath>& plan) {
  Json list = Json::array();
  for (const PlannedPath& p : plan) {
    Json rec{{"path", p.target.path}, {"real", p.target.real}};
    switch (p.decision) {
      case Decision::kGo:
        rec["decision"] = "go";
        break;
      case Decision::kWarned:
        rec["decision"] = "warned";
        break;
      case Decision::kRefused:
        rec["decision"] = "refused";
        rec["kind"] = KindName(p.refusal.kind());
        rec["error"] = p.refusal.message();
        break;
    }
    Json warnings = Json::array();
    if (!p.warnings.tracking_unknown.ok()) warnings.push_back("tracking_unknown");
    if (p.warnings.tracked) warnings.push_back("tracked");
    if (p.warnings.not_target) warnings.push_back("not_target");
    if (!p.warnings.installers.empty()) warnings.push_back("installers");
    rec["warnings"] = std::move(warnings);
    rec["installers"] = p.warnings.installers;
    rec["bytes"] = p.frees.bytes;
    rec["disk_bytes"] = p.frees.disk;
    list.push_back(std::move(rec));
  }
  return list;
}

// What removing the paths would do, with nothing touched: the plan of a
// simulated run, each path that could go with what it would free and its
// warnings, each that could not with the reason.
int DryRun(const CleanOptions& o, const std::vector<PlannedPath>& plan, const Texts& t,
           const Style& out, const Style& err) {
  DeleteReport would;
  for (const PlannedPath& p : plan) {
    if (p.decision == Decision::kRefused) {
      would.failed.push_back(
          {p.target.path, p.refusal.message(), p.refusal.kind(), p.refusal.os_detail()});
      continue;
    }
    ++would.ok;
    would.freed_bytes = SaturatingAdd(would.freed_bytes, p.frees.bytes);
    uint64_t& disk = o.permanent ? would.freed_disk_bytes : would.trashed_disk_bytes;
    disk = SaturatingAdd(disk, p.frees.disk);
  }
  if (o.json) {
    Json report = ToJson(would);
    report["dry_run"] = true;
    report["plan"] = PlanJson(plan);
    std::printf("%s\n", WriteJson(report).c_str());
  } else {
    const uint64_t disk = o.permanent ? would.freed_disk_bytes : would.trashed_disk_bytes;
    const std::string size = out.Size(FormatSize(disk));
    PrintLine(stdout, o.permanent ? t.would_delete(would.ok, GroupDigits(would.ok), size)
                                  : t.would_trash(would.ok, GroupDigits(would.ok), size));
    for (const PlannedPath& p : plan) {
      if (p.decision == Decision::kRefused) continue;
      PrintLine(stdout, "  " + out.Size(PadLeft(FormatSize(p.frees.disk), 10)) + "  " + Shown(p) +
                            Tags(t, out, p.warnings));
    }
    if (!o.permanent && would.ok > 0) PrintLine(stdout, t.trash_keeps_space);
    for (const DeleteFailure& f : would.failed) {
      PrintLine(stderr,
                err.Fail(t.would_fail(Printable(f.path), Reason(t, f.kind, f.os_detail, f.error))));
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

  // Before any thread is started: each one inherits the blocked signal.
  const std::stop_token interrupted = platform::StopOnInterrupt();
  // Until something moves, Ctrl-C ends the program at once: a look at a
  // path on a file system that never answers cannot hold it.
  struct NothingYet {
    const Texts* t;
    void operator()() const {
      std::fputs((std::string("\n") + t->nothing_cleaned + "\n").c_str(), stderr);
      platform::ExitNow(130);
    }
  };
  std::optional<std::stop_callback<NothingYet>> until_moving(std::in_place, interrupted,
                                                             NothingYet{&t});
  // Every path is resolved and checked once, before anything moves: what is
  // confirmed is what goes, whatever is swapped in on its way afterwards.
  ScanJudgments judge;
  RemovalPlanner planner({.permanent = o.permanent,
                          .measure = o.dry_run,
                          .simulate = o.dry_run,
                          .judge = o.force && !o.dry_run ? nullptr : &judge});
  std::vector<PlannedPath> plan;
  plan.reserve(o.paths.size());
  for (const std::string& p : o.paths) {
    if (interrupted.stop_requested()) {
      PrintLine(stderr, t.nothing_cleaned);
      return 130;
    }
    plan.push_back(planner.Plan({p, {}, std::nullopt}));
  }
  if (!o.force) {
    bool refused = false;
    for (const PlannedPath& p : plan) {
      // The dry run's plan has warnings also for a path it finds taken along.
      if (!p.warnings.any()) continue;
      PrintLine(stderr, err.Fail(t.refusing(Shown(p), Why(t, p))));
      refused = true;
    }
    if (refused) {
      PrintLine(stderr, t.nothing_cleaned_force);
      return 1;
    }
  }
  if (o.dry_run) return DryRun(o, plan, t, out, err);
  if (!o.yes) {
    if (!platform::StdinIsTerminal()) {
      PrintLine(stderr, t.needs_yes);
      return 2;
    }
    for (const PlannedPath& p : plan) PrintLine(stderr, "  " + Shown(p));
    const uint64_t n = o.paths.size();
    const std::string ask =
        o.permanent ? t.ask_permanent(n, GroupDigits(n)) : t.ask_trash(n, GroupDigits(n));
    std::fputs(ask.c_str(), stderr);
    const std::optional<std::string> answer = platform::ReadStdinLine(interrupted);
    if (!answer || !IsYes(*answer)) {
      if (!answer) std::fputc('\n', stderr);  // the prompt's line was left open
      PrintLine(stderr, t.nothing_cleaned);
      return interrupted.stop_requested() ? 130 : 1;
    }
  }
  if (o.yes && !o.json) {
    // Nobody was asked: still say where a link on the way leads.
    for (const PlannedPath& p : plan) {
      if (p.followed) PrintLine(stderr, "  " + Shown(p));
    }
  }
  until_moving.reset();
  ProgressLine line(t);
  std::vector<DeleteTarget> targets;
  targets.reserve(plan.size());
  // Each path goes as it was planned and shown: a refused one too is planned
  // again at its turn, and fails then unless it is still what was shown (a
  // mount point unmounted meanwhile leaves another folder there).
  for (PlannedPath& p : plan) targets.push_back(std::move(p.target));
  DeleteReport report = RunDelete(targets, o.permanent, &line, {}, interrupted);
  line.Clear();
  // In the history before anything is said, as the window's cleans are.
  if (const Status st = RecordClean(&report, o.permanent); !st.ok()) {
    PrintLine(stderr, err.Warn(t.not_recorded(Reason(t, st))));
  }
  if (o.json) {
    std::printf("%s\n", WriteJson(ToJson(report)).c_str());
  } else {
    const uint64_t disk = o.permanent ? report.freed_disk_bytes : report.trashed_disk_bytes;
    const std::string size = out.Size(FormatSize(disk));
    PrintLine(stdout, o.permanent ? t.freed(report.ok, GroupDigits(report.ok), size)
                                  : t.moved(report.ok, GroupDigits(report.ok), size));
    if (!o.permanent && report.ok > 0) PrintLine(stdout, t.trash_keeps_space);
    for (const DeleteFailure& f : report.failed) {
      PrintLine(stderr,
                err.Fail(t.failed(Printable(f.path), Reason(t, f.kind, f.os_detail, f.error))));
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
