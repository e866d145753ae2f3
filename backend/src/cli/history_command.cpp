// vornix-cli history, restore and purge.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bridge/history.h"
#include "bridge/json.h"
#include "cleaner/restore.h"
#include "cli/cells.h"
#include "cli/explain.h"
#include "cli/format.h"
#include "cli/human.h"
#include "cli/style.h"
#include "cli/usage.h"
#include "core/saturating.h"
#include "platform/process.h"
#include "platform/state.h"
#include "platform/terminal.h"

namespace vornix::cli {
namespace {

// One line on `stream`; what stdout holds goes first, so that the two keep
// their order when they are one file.
void PrintLine(FILE* stream, const std::string& text) {
  if (stream != stdout) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

// Whole seconds, the unit AgeText takes for both of its times.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The options the three commands share.
struct Options {
  bool json = false, yes = false, last = false;
  ColorMode color = ColorMode::kAuto;
  std::vector<std::string> positional;
};

// Reads `args` into `o`, taking --yes and --last only where allowed; a
// usage error's status, or -1 to go on (0 once help was shown).
int ReadOptions(const char* command, const std::vector<std::string>& args, bool take_yes,
                bool take_last, Lang lang, Options* o) {
  const Texts& t = TextsFor(lang);
  bool options = true;
  // Help is looked for in a pass of its own, so that it wins over a bad option standing before it:
  // `purge --bad -h` shows the help. After `--` a `-h` is a plain argument.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") return ShowHelp(command, lang);
  }
  for (const std::string& a : args) {
    // A lone `-` is an argument, not an option, and so is everything after the first `--`.
    const bool dash = options && a.starts_with("-") && a != "-";
    if (options && a == "--") {
      options = false;
    } else if (dash && a == "--json") {
      o->json = true;
    } else if (dash && take_yes && a == "--yes") {
      o->yes = true;
    } else if (dash && take_last && a == "--last") {
      o->last = true;
    } else if (dash) {
      // A --yes or --last that the command does not take is not matched above and arrives here
      // with the other dash words.
      const ColorOption c = TakeColorOption(a, &o->color);
      if (c == ColorOption::kBadWhen) return UsageError(lang, command, t.color_needs_when);
      if (c == ColorOption::kNone) return UsageError(lang, command, t.unknown_option(Printable(a)));
    } else {
      o->positional.push_back(a);
    }
  }
  return -1;
}

// Says the lines of the history that hold no clean.
void SaySkipped(const Texts& t, const Style& err, const History& history) {
  // Only a warning: the callers go on with the cleans that could be read, and their exit status
  // does not change.
  if (history.skipped == 0) return;
  const std::string file = platform::StateFolderPath() + "/" + kHistoryFile;
  PrintLine(stderr, err.Warn(t.skipped_lines(history.skipped, GroupDigits(history.skipped),
                                             Printable(file))));
}

// The clean `id` (the latest with `last`) and its items `paths` name, read
// from the history; else the exit status, said.
struct Chosen {
  History history;
  // May point into `history` of this same object, so keep the object in place and its list of
  // cleans unchanged while this is in use. A copy would still point into the original.
  const CleanRecord* clean = nullptr;
  // Indexes into `clean->items`, not copies of the items.
  std::vector<size_t> items;
};
// Returns -1 to go on, 1 when the history cannot be read or holds no clean, and 2 when the user
// named a clean or a path that is not there. With `last`, `id` is not looked at. The history is
// read straight into `out`, so that the pointer set below outlives this call.
int Choose(const Texts& t, const Style& err, bool last, const std::string& id,
           const std::vector<std::string>& paths, Chosen* out) {
  if (const Status st = ReadHistory(&out->history); !st.ok()) {
    PrintLine(stderr, err.Fail(t.cannot_read_history(Reason(t, st))));
    return 1;
  }
  SaySkipped(t, err, out->history);
  if (last) {
    if (out->history.cleans.empty()) {
      PrintLine(stderr, err.Fail(std::string("vornix-cli: ") + t.no_clean_yet));
      return 1;
    }
    // The cleans are held oldest first, the order RenderHistory walks backwards, so the last one
    // is the latest.
    out->clean = &out->history.cleans.back();
  } else {
    out->clean = FindClean(out->history, id);
    if (out->clean == nullptr) {
      PrintLine(stderr, err.Fail("vornix-cli: " + t.unknown_clean(Printable(id))));
      return 2;
    }
  }
  std::string unknown;
  if (!ChooseItems(*out->clean, paths, &out->items, &unknown)) {
    PrintLine(stderr,
              err.Fail("vornix-cli: " + t.not_of_clean(Printable(unknown), out->clean->id)));
    return 2;
  }
  return -1;
}

// Shared by restore and purge, which both skip it with --json.
void SayFailures(const Texts& t, const Style& err, const std::vector<DeleteFailure>& failed) {
  for (const DeleteFailure& f : failed) {
    PrintLine(stderr,
              err.Fail(t.failed(Printable(f.path), Reason(t, f.kind, f.os_detail, f.error))));
  }
}

// The table of cleans, newest first: ID, when, mode, folders, space,
// restorable (a dash for a permanent clean's).
std::string RenderHistory(const History& history, const Texts& t, Lang lang, const Style& style) {
  struct Row {
    std::string cells[6];
  };
  std::vector<Row> rows;
  // The headings are a row like the others, so that a long translated one widens its column too.
  rows.push_back(
      {{t.head_id, t.head_when, t.head_mode, t.head_folders, t.head_space, t.head_restorable}});
  const int64_t now = Now();
  for (auto it = history.cleans.rbegin(); it != history.cleans.rend(); ++it) {
    uint64_t folders = 0, space = 0, restorable = 0;
    for (const CleanItem& item : it->items) {
      if (!item.ok) continue;
      ++folders;
      space = SaturatingAdd(space, item.disk_bytes);
      // The check is made anew at every listing, so this count can be lower than `folders`: when
      // it fails for 2 of 5 items, the row shows 5 and 3. A permanent clean is not checked at all.
      if (!it->permanent && CheckInTrash(item).ok()) ++restorable;
    }
    rows.push_back({{Printable(it->id), AgeText(now, it->time, lang),
                     it->permanent ? t.mode_permanent : t.mode_trash, GroupDigits(folders),
                     FormatSize(space), it->permanent ? "-" : GroupDigits(restorable)}});
  }
  size_t width[6] = {};
  for (const Row& r : rows) {
    // Measured in cells, not bytes: a Chinese character takes three bytes of UTF-8 but two cells,
    // and byte counts would leave the columns crooked.
    for (size_t c = 0; c < 6; ++c) width[c] = std::max(width[c], Cells(r.cells[c]));
  }
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::string line = PadRight(r.cells[0], width[0]) + "  " + PadRight(r.cells[1], width[1]) +
                       "  " + PadRight(r.cells[2], width[2]) + "  " +
                       PadLeft(r.cells[3], width[3]) + "  ";
    // Padded before it is styled, because color codes inside the text would be counted as cells
    // and shift the last column.
    const std::string space = PadLeft(r.cells[4], width[4]);
    line += (i == 0 ? space : style.Size(space)) + "  " + PadLeft(r.cells[5], width[5]);
    out += line + "\n";
  }
  return out;
}

}  // namespace

int HistoryCommand(const std::vector<std::string>& args, Lang lang) {
  const Texts& t = TextsFor(lang);
  Options o;
  if (const int st = ReadOptions("history", args, false, false, lang, &o); st >= 0) return st;
  if (!o.positional.empty()) {
    return UsageError(lang, "history", t.takes_no_arguments("history"));
  }
  const char* no_color = std::getenv("NO_COLOR");
  // Color codes would spoil the JSON, so --json turns them off on stdout whatever --color says.
  // Messages on stderr stay text for people and go by their own terminal test.
  const Style out(!o.json && UseColor(o.color, platform::StdoutIsTerminal(), no_color));
  const Style err(UseColor(o.color, platform::StderrIsTerminal(), no_color));
  History history;
  if (const Status st = ReadHistory(&history); !st.ok()) {
    PrintLine(stderr, err.Fail(t.cannot_read_history(Reason(t, st))));
    return 1;
  }
  SaySkipped(t, err, history);
  // Tested before the empty case, so that a program reading the output gets JSON for an empty
  // history too, not a sentence.
  if (o.json) {
    PrintLine(stdout, WriteJson(HistoryJson(history)));
  } else if (history.cleans.empty()) {
    PrintLine(stdout, t.no_history);
  } else {
    const std::string table = RenderHistory(history, t, lang, out);
    // Each row already ends in a newline, so PrintLine would add an empty line.
    std::fwrite(table.data(), 1, table.size(), stdout);
  }
  return 0;
}

int RestoreCommand(const std::vector<std::string>& args, Lang lang) {
  const Texts& t = TextsFor(lang);
  Options o;
  if (const int st = ReadOptions("restore", args, false, true, lang, &o); st >= 0) return st;
  const char* no_color = std::getenv("NO_COLOR");
  const Style out(!o.json && UseColor(o.color, platform::StdoutIsTerminal(), no_color));
  const Style err(UseColor(o.color, platform::StderrIsTerminal(), no_color));
  // Without an ID, the latest clean; with --last, every argument is a path.
  const bool last = o.last || o.positional.empty();
  // `restore X /a` gives the ID X and the path /a, while `restore --last /a` leaves the ID empty
  // and keeps /a as a path. With no arguments `last` is true, so front() is not called and the
  // list of paths is empty.
  const std::string id = last ? "" : o.positional.front();
  const std::vector<std::string> paths(o.positional.begin() + (last ? 0 : 1), o.positional.end());
  Chosen chosen;
  if (const int st = Choose(t, err, last, id, paths, &chosen); st >= 0) return st;

  // Asked for once the items are chosen: from here on Ctrl-C requests a stop instead of ending the
  // program, so that the report of what came back can still be printed.
  const std::stop_token interrupted = platform::StopOnInterrupt();
  const RestoreReport report = RunRestore(*chosen.clean, chosen.items, interrupted);
  if (o.json) {
    PrintLine(stdout, WriteJson(ToJson(report)));
  } else {
    const uint64_t n = report.restored.size();
    PrintLine(stdout, t.restored(n, GroupDigits(n)));
    for (const std::string& path : report.restored) PrintLine(stdout, "  " + Printable(path));
    SayFailures(t, err, report.failed);
  }
  // Items that neither came back nor failed were not reached: of 5 chosen, 2 restored and 1 failed
  // leave 2. The subtraction is unsigned and relies on no item being reported twice. An interrupt
  // that leaves nothing undone does not turn the status into 130.
  const size_t left = chosen.items.size() - report.restored.size() - report.failed.size();
  if (interrupted.stop_requested() && left > 0) {
    PrintLine(stderr, t.stopped_left(left, GroupDigits(left)));
    return 130;
  }
  return report.failed.empty() ? 0 : 1;
}

int PurgeCommand(const std::vector<std::string>& args, Lang lang) {
  const Texts& t = TextsFor(lang);
  Options o;
  if (const int st = ReadOptions("purge", args, true, false, lang, &o); st >= 0) return st;
  // Unlike restore, purge does not fall back to the latest clean. This check also makes front()
  // and begin() + 1 below valid.
  if (o.positional.empty()) return UsageError(lang, "purge", t.purge_needs_id);
  const char* no_color = std::getenv("NO_COLOR");
  const Style out(!o.json && UseColor(o.color, platform::StdoutIsTerminal(), no_color));
  const Style err(UseColor(o.color, platform::StderrIsTerminal(), no_color));
  const std::vector<std::string> paths(o.positional.begin() + 1, o.positional.end());
  Chosen chosen;
  if (const int st = Choose(t, err, false, o.positional.front(), paths, &chosen); st >= 0) {
    return st;
  }

  // Set up before the question, so that a Ctrl-C while it is open reaches ReadStdinLine and ends
  // in 130 with the message that nothing was purged.
  const std::stop_token interrupted = platform::StopOnInterrupt();
  if (!o.yes) {
    // With no terminal there is nobody to ask, so a script has to pass --yes; without it nothing
    // is touched.
    if (!platform::StdinIsTerminal()) {
      PrintLine(stderr, t.needs_yes_purge);
      return 2;
    }
    for (const size_t i : chosen.items) {
      const CleanItem& item = chosen.clean->items[i];
      PrintLine(stderr, "  " + out.Size(PadLeft(FormatSize(item.disk_bytes), 10)) + "  " +
                            Printable(item.path));
    }
    const uint64_t n = chosen.items.size();
    // The question goes to stderr, as the list above does, which leaves stdout to the result alone
    // and keeps --json output readable by programs.
    std::fputs(t.ask_purge(n, GroupDigits(n)).c_str(), stderr);
    const std::optional<std::string> answer = platform::ReadStdinLine(interrupted);
    // A missing answer counts as a no. A typed no gives 1, an interrupt 130.
    if (!answer || !IsYes(*answer)) {
      if (!answer) std::fputc('\n', stderr);  // the prompt's line was left open
      PrintLine(stderr, t.nothing_purged);
      return interrupted.stop_requested() ? 130 : 1;
    }
  }
  // Works on the very items listed above; the history is not read again after the answer, so what
  // was confirmed is what is purged.
  const PurgeReport report = RunPurge(*chosen.clean, chosen.items, interrupted);
  if (o.json) {
    PrintLine(stdout, WriteJson(ToJson(report)));
  } else {
    // The size is what the purge reports as freed on disk, not the sum of the recorded sizes shown
    // before the question.
    PrintLine(stdout, t.purged(report.purged, GroupDigits(report.purged),
                               out.Size(FormatSize(report.freed.disk))));
    SayFailures(t, err, report.failed);
  }
  // Counted as in RestoreCommand: with 4 chosen, 3 purged and none failed, 1 is left.
  const size_t left = chosen.items.size() - report.purged - report.failed.size();
  if (interrupted.stop_requested() && left > 0) {
    PrintLine(stderr, t.stopped_left(left, GroupDigits(left)));
    return 130;
  }
  // A 1 here can come after other items were purged, while a declined question gives 1 with
  // nothing purged; the status alone does not tell them apart.
  return report.failed.empty() ? 0 : 1;
}

}  // namespace vornix::cli
