#include "cli/human.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>

#include "bridge/json.h"
#include "cleaner/delete.h"
#include "cli/format.h"
#include "cli/usage.h"
#include "platform/fs.h"
#include "platform/terminal.h"
#include "scanner/catalogue.h"
#include "scanner/scan.h"

namespace vornix::cli {
namespace {

// One progress line on stderr, redrawn in place, only when stderr is a
// terminal; at most every 80 ms so that a fast scan is not slowed by the
// terminal. Emit is called from many threads.
class ProgressLine final : public ProgressSink {
 public:
  void Emit(const char*, const Progress& p) noexcept override {
    if (!on_terminal_) return;
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(80)) return;
    last_ = now;
    std::string line;
    if (p.phase == "discover") {
      line = "Discovering: " + GroupDigits(p.visited) + " folders checked, " +
             GroupDigits(p.found) + " found";
    } else {
      const char* verb = p.phase == "size" ? "Measuring" : "Cleaning";
      line = std::string(verb) + " " + std::to_string(p.done) + "/" + std::to_string(p.total) +
             " " + Bar(p.done, p.total) + " " + FormatSize(p.bytes_so_far);
    }
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    if (drawn_) std::fputs("\r\033[K", stderr);
  }

 private:
  static std::string Bar(uint64_t done, uint64_t total) {
    constexpr int kWidth = 24;
    const int filled = total ? static_cast<int>(done * kWidth / total) : 0;
    return "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "]";
  }
  const bool on_terminal_ = platform::StderrIsTerminal();
  std::mutex mu_;
  std::chrono::steady_clock::time_point last_{};
  bool drawn_ = false;
};

std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// `text` padded with blanks to `width` characters (not bytes).
std::string Pad(const std::string& text, size_t width) {
  size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars >= width ? text : text + std::string(width - chars, ' ');
}

void PrintTable(const ScanReport& report) {
  // Groups by project, largest first; a group's folders keep the report's order.
  std::vector<std::string> order;
  std::map<std::string, std::pair<uint64_t, std::vector<const FoundDir*>>> groups;
  for (const FoundDir& d : report.dirs) {
    auto [it, added] = groups.try_emplace(d.project);
    if (added) order.push_back(d.project);
    it->second.first += d.bytes;
    it->second.second.push_back(&d);
  }
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    return groups[a].first > groups[b].first;
  });
  for (const std::string& project : order) {
    const auto& [bytes, dirs] = groups[project];
    std::printf("%s %10s\n", Pad(Printable(project), 56).c_str(), FormatSize(bytes).c_str());
    for (const FoundDir* d : dirs) {
      std::printf("  %s %10s  %s", Pad(Printable(d->kind), 14).c_str(),
                  FormatSize(d->bytes).c_str(), Printable(d->path).c_str());
      if (!d->artifacts.empty()) {
        std::string names;
        for (const std::string& a : d->artifacts)
          names += (names.empty() ? "" : ", ") + Printable(a);
        std::printf("  [artifacts: %s]", names.c_str());
      }
      std::printf("\n");
    }
  }
  std::printf("%s%s folders, %s\n", report.dirs.empty() ? "" : "\n",
              GroupDigits(report.total_count).c_str(), FormatSize(report.total_bytes).c_str());
  // Left out of the list above, never silently.
  if (!report.unlisted.empty()) {
    std::printf("\nNot listed: names that are not valid text (clean them by these paths):\n");
    for (const FoundDir& d : report.unlisted) {
      std::printf("  %s %10s  %s\n", Pad(Printable(d.kind), 14).c_str(),
                  FormatSize(d.bytes).c_str(), Printable(d.native_path).c_str());
    }
  }
  if (!report.unread.empty()) {
    std::printf("\nNot read in full (their sizes may be short):\n");
    for (const UnreadDir& d : report.unread) {
      std::printf("  %s: %s\n", Printable(d.path).c_str(), Printable(d.error).c_str());
    }
  }
}

}  // namespace

int ScanCommand(const std::vector<std::string>& args) {
  std::string root;
  bool have_root = false, json = false;
  std::vector<std::string> targets;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--targets") {
      if (++i == args.size()) return UsageError("--targets needs a list of names");
      targets = SplitList(args[i]);
    } else if (args[i].starts_with("--targets=")) {
      targets = SplitList(args[i].substr(10));
    } else if (args[i].starts_with("--")) {
      return UsageError("unknown option " + args[i]);
    } else if (have_root) {
      return UsageError("scan takes one ROOT");
    } else {
      root = args[i];
      have_root = true;
    }
  }
  if (!have_root) return UsageError("scan needs a ROOT folder");

  ProgressLine line;
  ScanReport report;
  const Status st = RunScan(root, targets, &line, &report);
  line.Clear();
  if (!st.ok()) {
    std::fprintf(stderr, "%s\n", Printable(st.message()).c_str());
    return 1;
  }
  if (json) {
    std::printf("%s\n", WriteJson(ToJson(report)).c_str());
  } else {
    PrintTable(report);
  }
  return 0;
}

int CleanCommand(const std::vector<std::string>& args) {
  bool permanent = false, yes = false;
  std::vector<std::string> paths;
  bool options = true;
  // A glob such as `clean *` must not turn a name in the folder into an
  // option; with a `--` the user has said where the options end (a glob puts
  // a name "--" before every other dash name).
  const bool ended = std::find(args.begin(), args.end(), "--") != args.end();
  for (const std::string& a : args) {
    platform::EntryInfo named;
    if (options && !ended && a.starts_with("-") && a != "-" && platform::StatPath(a, &named).ok()) {
      return UsageError(a + " is also a name in this folder; put -- before the paths");
    }
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--permanent") {
      permanent = true;
    } else if (options && a == "--yes") {
      yes = true;
    } else if (options && a.starts_with("-") && a != "-") {
      return UsageError("unknown option " + a);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) return UsageError("clean needs at least one PATH");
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
    if (!std::getline(std::cin, answer) || (answer != "y" && answer != "Y" && answer != "yes")) {
      std::fputs("Nothing was cleaned.\n", stderr);
      return 1;
    }
  }
  ProgressLine line;
  const DeleteReport report = RunDelete(paths, permanent, &line);
  line.Clear();
  std::printf("%s %s (%s folder%s)%s\n", permanent ? "Freed" : "Moved",
              FormatSize(report.freed_bytes).c_str(), GroupDigits(report.ok).c_str(),
              report.ok == 1 ? "" : "s", permanent ? "" : " to the Trash");
  for (const DeleteFailure& f : report.failed) {
    std::fprintf(stderr, "failed: %s: %s\n", Printable(f.path).c_str(), Printable(f.error).c_str());
  }
  return report.failed.empty() ? 0 : 1;
}

int TargetsCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("targets takes no arguments");
  for (std::string_view t : kDefaultTargets)
    std::printf("%.*s\n", static_cast<int>(t.size()), t.data());
  return 0;
}

}  // namespace vornix::cli
