#include "scanner/scan.h"

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/path_form.h"
#include "core/saturating.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "scanner/catalogue.h"
#include "scanner/discover.h"
#include "scanner/judge.h"
#include "scanner/measurer.h"
#include "scanner/read_ahead.h"

namespace vornix {
namespace {

// Enough reads in flight to keep a disk busy; the threads mostly wait.
constexpr int kReadAheadThreads = 8;
constexpr uint64_t kDiskBoundMinFiles = 1024;

// Gives each record what discovery saw of it: its project and the project's
// time, and its verdict: confirmed when a build file lies beside it or its
// own listing shows the tool's mark, tracked as ScanJudge judges it. False
// when `stop` ended it.
bool Settle(const std::string& root, Discovery* discovery, std::vector<FoundDir>* dirs,
            const std::stop_token& stop, platform::Disk& disk) {
  ScanJudge judge(root, *discovery, disk);
  for (size_t i = 0; i < dirs->size(); ++i) {
    if (stop.stop_requested()) return false;
    FoundDir& rec = (*dirs)[i];
    const FoundFacts& facts = discovery->facts[i];
    rec.project = std::move(discovery->projects[i]);
    rec.project_modified = facts.project_modified;
    if (facts.build_file_beside) rec.verdict = Verdict::kConfirmed;
    if (judge.Tracked(i, rec.repositories)) rec.verdict = Verdict::kTracked;
  }
  return true;
}

// The root the scan walks and builds its paths from: the text as given, but
// for one with a "." or ".." component, its canonical path. A removal refuses
// every path with a ".." (the system resolves it after any link before it,
// which a lexical reading cannot), so the folder the system reaches is named
// by where it is. The text as given when that cannot be had.
std::string RootToWalk(const std::string& given, platform::Disk& disk) {
  if (!HasDotComponent(given)) return given;
  std::string canonical;
  if (!disk.OpenDir(given, true).CanonicalPath(&canonical).ok()) return given;
  return canonical;
}

// Once the scan finds its listings coming from the disk rather than the
// cache, it reads ahead of its walks and measures in `io_arena`.
Status ScanHere(const std::string& given, std::vector<std::string> targets, ProgressSink* sink,
                ScanReport* report, std::stop_token stop, tbb::task_arena* io_arena,
                platform::Disk& disk) {
  // One text for every root that cannot be scanned, with the root as given;
  // the kind tells which.
  platform::FileInfo info{};
  const Status root_st =
      given.empty() ? Status::Error(ErrorKind::kNotFound, "") : disk.StatFollow(given, &info);
  if (!root_st.ok())
    return Status::Error(root_st.kind(), kNoSuchFolder + given, root_st.os_detail());
  if (!info.is_directory) return Status::Error(ErrorKind::kNotADirectory, kNoSuchFolder + given);
  if (targets.empty()) targets = DefaultTargets();
  const std::string root = RootToWalk(given, disk);

  // A root that cannot be listed is no empty root.
  const platform::DirReader top = disk.OpenDir(root, true);
  if (!top.valid())
    return Status::Error(top.error().kind(), top.error().message() + ": " + given,
                         top.error().os_detail());
  // Found folders are measured while the walk goes on looking for more.
  // Listings come from the disk: the walks read one folder at a time, and
  // each waits for the disk. Read ahead of them, many at a time, and measure
  // on more threads, each holding folders open: only with file handles to
  // spare.
  ReadAhead read_ahead(root, targets, disk);
  std::atomic<bool> disk_bound{false};
  Measurer measurer(sink, stop, &disk_bound, io_arena, disk);
  Discovery discovery = Discover(
      root, targets, sink,
      [&](const std::string& path, const platform::Identity& id) { measurer.Add(path, id); }, stop,
      [&] {
        if (platform::OpenFileLimit() < kDiskBoundMinFiles) return;
        disk_bound.store(true, std::memory_order_relaxed);
        read_ahead.Start(kReadAheadThreads);
      },
      disk);
  if (stop.stop_requested()) {
    measurer.Abandon();
    return Status::Error(ErrorKind::kCancelled, "cancelled");
  }
  std::vector<FoundDir> dirs = measurer.Finish();
  if (stop.stop_requested()) return Status::Error(ErrorKind::kCancelled, "cancelled");
  if (!Settle(root, &discovery, &dirs, stop, disk))
    return Status::Error(ErrorKind::kCancelled, "cancelled");
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const FoundDir& a, const FoundDir& b) { return a.bytes > b.bytes; });
  *report = ScanReport();
  for (auto& [path, error] : discovery.unread) {
    report->unread.push_back({std::move(path), std::move(error)});
  }
  for (FoundDir& d : dirs) {
    if (!d.incomplete.empty()) report->unread.push_back({d.path, d.incomplete});
    if (!d.exact_path) {
      report->unlisted.push_back(std::move(d));
      continue;
    }
    report->total_bytes = SaturatingAdd(report->total_bytes, d.bytes);
    report->dirs.push_back(std::move(d));
  }
  report->total_count = report->dirs.size();
  return Status::Ok();
}

// Passes events on until closed; none reaches the sink once Close() returns.
class ClosableSink final : public ProgressSink {
 public:
  explicit ClosableSink(ProgressSink* to) : to_(to) {}
  void Emit(const char* event, const Progress& progress) noexcept override {
    std::lock_guard lock(mu_);
    if (to_ != nullptr) to_->Emit(event, progress);
  }
  void Close() {
    std::lock_guard lock(mu_);
    to_ = nullptr;
  }

 private:
  std::mutex mu_;
  ProgressSink* to_;
};

// Everything a scan on its own thread touches, owned jointly by it and the
// caller, so that a scan left behind never reaches the caller's memory.
struct ScanRun {
  ScanRun(std::string root, std::vector<std::string> targets, ProgressSink* sink,
          platform::Disk& disk)
      : root(std::move(root)), targets(std::move(targets)), sink(sink), disk(disk) {}
  const std::string root;
  std::vector<std::string> targets;
  ClosableSink sink;
  platform::Disk& disk;
  std::stop_source stop;
  ScanReport report;
  std::mutex mu;
  std::condition_variable changed;
  bool done = false;  // guarded by mu
  Status status;      // guarded by mu
};

}  // namespace

Status RunScanAnswering(const std::string& root, std::vector<std::string> targets,
                        ProgressSink* sink, ScanReport* report, std::stop_token stop,
                        bool* left_behind, platform::Disk& disk) {
  auto run = std::make_shared<ScanRun>(root, std::move(targets), sink, disk);
  const std::stop_callback forward(stop, [run] {
    run->stop.request_stop();
    std::lock_guard lock(run->mu);
    run->changed.notify_all();
  });
  try {
    std::thread([run] {
      Status st = RunScan(run->root, std::move(run->targets), &run->sink, &run->report,
                          run->stop.get_token(), run->disk);
      std::lock_guard lock(run->mu);
      run->status = std::move(st);
      run->done = true;
      run->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the scan runs here, and is waited for.
    return RunScan(run->root, std::move(run->targets), sink, report, run->stop.get_token(),
                   run->disk);
  }
  std::unique_lock lock(run->mu);
  run->changed.wait(lock, [&] { return run->done || stop.stop_requested(); });
  if (!run->done && !run->changed.wait_for(lock, kStopGrace, [&] { return run->done; })) {
    lock.unlock();
    run->sink.Close();
    if (left_behind != nullptr) *left_behind = true;
    return Status::Error(ErrorKind::kCancelled, "cancelled");
  }
  *report = std::move(run->report);
  return std::move(run->status);
}

Status RunScan(const std::string& root, std::vector<std::string> targets, ProgressSink* sink,
               ScanReport* report, std::stop_token stop, platform::Disk& disk) {
  // From the cache a scan is bound by the cores: more threads than cores
  // only cost switches. From the disk each thread waits on its reads, and
  // more threads keep more reads in flight.
  const int cores = tbb::info::default_concurrency();
  const int io_threads = 4 * cores;
  const tbb::global_control allow(
      tbb::global_control::max_allowed_parallelism,
      std::max<size_t>(cores + io_threads, tbb::global_control::active_value(
                                               tbb::global_control::max_allowed_parallelism)));
  tbb::task_arena arena(cores);
  tbb::task_arena io_arena(io_threads);
  Status st;
  arena.execute(
      [&] { st = ScanHere(root, std::move(targets), sink, report, stop, &io_arena, disk); });
  return st;
}

}  // namespace vornix
