// vornix-cli clean.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>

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
#include "platform/fs.h"
#include "platform/mounts.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/trash.h"
#include "scanner/catalogue.h"
#include "scanner/judge.h"
#include "scanner/paths.h"
#include "scanner/tracked.h"

namespace vornix::cli {
namespace {

struct CleanOptions {
  bool permanent = false, yes = false, force = false, dry_run = false, json = false;
  ColorMode color = ColorMode::kAuto;
  std::vector<std::string> paths;
};

// One path as the user gave it, resolved once: what is confirmed is what
// goes, whatever is swapped in on its way afterwards.
struct Resolved {
  DeleteTarget target;
  bool followed = false;  // a link on the way was followed
  Status error;           // why it cannot be resolved (the run says it again)
};

Resolved Resolve(const std::string& path) {
  Resolved r;
  r.target.path = path;
  if (Status st = CheckRemovalPath(path); !st.ok()) {
    r.error = st;
    return r;
  }
  r.error = platform::RealPath(path, &r.target.real, &r.followed);
  if (!r.error.ok()) {
    r.target.real.clear();
    return r;
  }
  platform::EntryInfo info;
  if (platform::StatPath(r.target.real, &info, /*follow_links=*/false).ok()) r.target.id = info.id;
  return r;
}

// The path as the user gave it, and where it leads when a link on its way
// was followed.
std::string Shown(const Resolved& r) {
  if (!r.followed) return Printable(r.target.path);
  return Printable(r.target.path) + " \u2192 " + Printable(r.target.real);
}

// Why `r` is not a folder the scan would offer: the scan's own verdict says
// git tracks files inside it, or its name is no target name. Empty when it
// is. A path no removal takes is not refused here: it fails as it would
// anyway.
std::string WhyNotClean(const Texts& t, const Resolved& r, GitTracking* git) {
  if (!r.error.ok()) return {};
  const std::string_view name = LastComponent(r.target.path);
  bool tracked = false;
  const Status st = JudgeTracked(r.target.real, git, &tracked);
  if (!st.ok()) return t.why_tracking_unknown(Reason(t, st));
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

// The folders an earlier path of the run takes, none inside another: each
// later path is looked up by its ancestors, and one holding some of them
// takes them over. O(log n) per component.
class Taken {
 public:
  struct Going {
    std::string path;  // as given
    FreedSpace whole;  // all it held when measured, the ones it took over included
  };
  // The earlier path that takes `real` with it, or nullptr.
  const Going* Holder(const std::string& real) const {
    for (std::string_view at = real;;) {
      if (const auto it = going_.find(at); it != going_.end()) return &it->second;
      const std::optional<std::string_view> up = ParentPath(at);
      if (!up || *up == at) return nullptr;
      at = *up;
    }
  }
  // What the earlier paths inside `real` held, which it then no longer
  // frees; they are taken over by it.
  FreedSpace TakeOver(const std::string& real) {
    FreedSpace inside;
    const std::string below = real == "/" ? real : real + "/";
    auto it = going_.lower_bound(below);
    while (it != going_.end() && it->first.starts_with(below)) {
      inside.bytes = SaturatingAdd(inside.bytes, it->second.whole.bytes);
      inside.disk = SaturatingAdd(inside.disk, it->second.whole.disk);
      it = going_.erase(it);
    }
    return inside;
  }
  void Add(const std::string& real, Going g) { going_.emplace(real, std::move(g)); }

 private:
  std::map<std::string, Going, std::less<>> going_;
};

// What removing the paths would do, with nothing touched: each path that
// could go with its size on the disk, and each that could not with the
// reason. The run is followed in order: a path an earlier one takes with it
// would be gone, and a path holding earlier ones frees only what they left.
int DryRun(const CleanOptions& o, const std::vector<Resolved>& resolved, const Texts& t,
           const Style& out, const Style& err) {
  DeleteReport would;
  std::vector<std::pair<const Resolved*, uint64_t>> going;
  Taken taken;
  const Trashes trashes;
  for (const Resolved& r : resolved) {
    const std::string& real = r.target.real;
    FreedSpace freed;
    platform::EntryInfo info;
    Status st = r.error;
    if (st.ok()) st = CheckNotInTrash(r.target.path, real, trashes);
    if (st.ok()) st = platform::StatPath(real, &info, /*follow_links=*/false);
    if (st.ok() && r.target.id && !(info.id == *r.target.id)) st = platform::ReplacedStatus();
    if (st.ok()) {
      if (const Taken::Going* g = taken.Holder(real)) {
        st = Status::Error(ErrorKind::kNotFound, "taken with " + g->path);
      }
    }
    if (st.ok()) st = platform::CheckNoMountsBelow(real);
    if (st.ok() && !o.permanent) st = platform::CheckTrashTakes(real);
    if (st.ok()) st = MeasureForRemoval(real, &freed);
    if (!st.ok()) {
      would.failed.push_back({r.target.path, st.message(), st.kind(), st.os_detail()});
      continue;
    }
    const FreedSpace whole = freed;
    const FreedSpace inside = taken.TakeOver(real);
    freed.bytes -= std::min(freed.bytes, inside.bytes);
    freed.disk -= std::min(freed.disk, inside.disk);
    ++would.ok;
    would.freed_bytes = SaturatingAdd(would.freed_bytes, freed.bytes);
    uint64_t& disk = o.permanent ? would.freed_disk_bytes : would.trashed_disk_bytes;
    disk = SaturatingAdd(disk, freed.disk);
    taken.Add(real, {r.target.path, whole});
    going.emplace_back(&r, freed.disk);
  }
  if (o.json) {
    Json report = ToJson(would);
    report["dry_run"] = true;
    std::printf("%s\n", WriteJson(report).c_str());
  } else {
    const uint64_t disk = o.permanent ? would.freed_disk_bytes : would.trashed_disk_bytes;
    const std::string size = out.Size(FormatSize(disk));
    PrintLine(stdout, o.permanent ? t.would_delete(would.ok, GroupDigits(would.ok), size)
                                  : t.would_trash(would.ok, GroupDigits(would.ok), size));
    for (const auto& [r, bytes] : going) {
      PrintLine(stdout, "  " + out.Size(PadLeft(FormatSize(bytes), 10)) + "  " + Shown(*r));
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
  std::vector<Resolved> resolved;
  resolved.reserve(o.paths.size());
  for (const std::string& p : o.paths) resolved.push_back(Resolve(p));
  if (!o.force) {
    // Checked for every path before anything moves.
    bool refused = false;
    GitTracking git;
    for (const Resolved& r : resolved) {
      if (interrupted.stop_requested()) {
        PrintLine(stderr, t.nothing_cleaned);
        return 130;
      }
      const std::string why = WhyNotClean(t, r, &git);
      if (why.empty()) continue;
      PrintLine(stderr, err.Fail(t.refusing(Shown(r), why)));
      refused = true;
    }
    if (refused) {
      PrintLine(stderr, t.nothing_cleaned_force);
      return 1;
    }
  }
  if (o.dry_run) return DryRun(o, resolved, t, out, err);
  if (!o.yes) {
    if (!platform::StdinIsTerminal()) {
      PrintLine(stderr, t.needs_yes);
      return 2;
    }
    for (const Resolved& r : resolved) PrintLine(stderr, "  " + Shown(r));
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
    for (const Resolved& r : resolved) {
      if (r.followed) PrintLine(stderr, "  " + Shown(r));
    }
  }
  until_moving.reset();
  ProgressLine line(t);
  std::vector<DeleteTarget> targets;
  targets.reserve(resolved.size());
  for (Resolved& r : resolved) targets.push_back(std::move(r.target));
  const DeleteReport report = RunDelete(targets, o.permanent, &line, {}, interrupted);
  line.Clear();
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
