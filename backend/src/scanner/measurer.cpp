/*
 * Runs one task per found folder, each filling that folder's own record, and holds progress events
 * back until the number of folders is known. Add() appends a slot and starts its task; a task that
 * ends before discovery does parks its slot in a waiting list. Finish() fixes the total, emits the
 * parked slots itself, waits while later tasks emit their own, then hands the records out in slot
 * order. The mutex guards that changeover; a record needs no lock, since others read it after its
 * task is done writing.
 */
#include "scanner/measurer.h"

#include <tbb/task_group.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

#include "core/saturating.h"
#include "platform/text.h"
#include "scanner/measure.h"
#include "scanner/paths.h"

namespace vornix {

struct Measurer::Slot {
  std::string found;  // native path
  std::optional<platform::Identity> id;
  bool found_before = false;  // the same folder was added under another name
  FoundDir record;
};

struct Measurer::Shared {
  ProgressSink* sink;
  platform::Disk* disk;
  std::stop_token stop;
  const std::atomic<bool>* disk_bound = nullptr;
  tbb::task_arena* io_arena = nullptr;
  std::deque<Slot> slots;                         // stable addresses: tasks hold pointers
  std::set<std::pair<uint64_t, uint64_t>> added;  // identities given to Add()
  tbb::task_group group;
  tbb::task_group io_group;  // run and waited for in io_arena only

  void WaitAll() {
    group.wait();
    // The wait must happen inside the arena the tasks were started in, so that the waiting thread
    // joins that arena's work and not its own.
    if (io_arena) io_arena->execute([this] { io_group.wait(); });
  }

  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> bytes{0};
  std::mutex mu;
  bool discovery_over = false;  // guarded by mu
  bool abandoned = false;       // guarded by mu
  std::vector<Slot*> waiting;   // measured before discovery ended; guarded by mu
  uint64_t total = 0;           // written under mu before discovery_over is set
};

Measurer::Measurer(ProgressSink* sink, std::stop_token stop, const std::atomic<bool>* disk_bound,
                   tbb::task_arena* io_arena, platform::Disk& disk)
    : shared_(std::make_unique<Shared>()) {
  shared_->disk = &disk;
  shared_->io_arena = io_arena;
  shared_->disk_bound = disk_bound;
  shared_->sink = sink;
  shared_->stop = std::move(stop);
}

// Tasks hold `this` and pointers into the slots, so the shared state may go only once they have
// ended.
Measurer::~Measurer() { shared_->WaitAll(); }

void Measurer::Add(const std::string& path, std::optional<platform::Identity> id) {
  Slot* slot = &shared_->slots.emplace_back(Slot{path, id, false, {}});
  // Found again under another name: discovery met it twice, as folders were
  // exchanged while it walked. Counted once, under the name it had first.
  if (id && id->ino != 0) slot->found_before = !shared_->added.insert({id->dev, id->ino}).second;
  auto measure = [this, slot] {
    FoundDir& rec = slot->record;
    rec.path = platform::ToUtf8Lossy(slot->found);
    rec.exact_path = rec.path == slot->found;
    if (!rec.exact_path) rec.native_path = slot->found;
    const std::string_view name = LastComponent(slot->found);
    rec.kind = platform::ToUtf8Lossy(name);
    if (slot->id) rec.id = *slot->id;
    // A skipped folder keeps its path, kind and id with sizes of 0, and still passes through
    // Measured(), so that the count of done folders reaches the total.
    if (shared_->stop.stop_requested()) return Measured(slot);
    if (slot->found_before) {
      rec.incomplete = platform::MovedStatus().message();
      return Measured(slot);
    }
    // Artifact names are not collected for a folder named node_modules.
    Tally tally = Tally::Asking(name != "node_modules", shared_->stop, shared_->disk_bound);
    TallyFound(slot->found, slot->id, &tally, *shared_->disk);
    rec.bytes = tally.bytes;
    rec.disk_bytes = tally.DiskBytes();
    rec.freeable_bytes = tally.FreeableBytes();
    rec.artifacts = std::move(tally.artifacts);
    rec.incomplete = std::move(tally.incomplete);
    rec.modified = tally.newest;
    rec.verdict = tally.inside.Confirms() ? Verdict::kConfirmed : Verdict::kNameOnly;
    rec.repositories = std::move(tally.repositories);
    Measured(slot);
  };
  // The pool is chosen per folder as it is added: those started before the flag was set stay in
  // `group`. A relaxed load is enough, as a late answer changes where a folder is measured, not
  // its result.
  if (shared_->io_arena && shared_->disk_bound &&
      shared_->disk_bound->load(std::memory_order_relaxed)) {
    // Capturing by reference is fine here: execute() returns after the lambda has run, and
    // `measure` has been moved into the group by then.
    shared_->io_arena->execute([&] { shared_->io_group.run(std::move(measure)); });
  } else {
    shared_->group.run(std::move(measure));
  }
}

void Measurer::Measured(Slot* slot) {
  {
    // Checking the flag and parking the slot under one lock means Finish() either finds the slot
    // in `waiting` or the task sees `discovery_over`: one event per slot, none lost.
    std::lock_guard lock(shared_->mu);
    if (shared_->abandoned) return;
    if (!shared_->discovery_over) {
      shared_->waiting.push_back(slot);
      return;
    }
  }
  // Emitted after the lock is released, so a slow sink does not hold up other tasks.
  EmitSize(*slot);
}

void Measurer::EmitSize(const Slot& slot) {
  const uint64_t bytes = slot.record.bytes;
  Progress p;
  p.phase = "size";
  p.done = shared_->done.fetch_add(1) + 1;
  // Read without the lock: whoever gets here has set or seen `discovery_over` under the mutex,
  // after which the total stays as it is.
  p.total = shared_->total;
  p.current = slot.record.path;
  p.found = shared_->total;
  p.bytes_so_far = SaturatingAdd(&shared_->bytes, bytes);
  shared_->sink->Emit(kScanProgress, p);
}

std::vector<FoundDir> Measurer::Finish() {
  std::vector<Slot*> waiting;
  {
    std::lock_guard lock(shared_->mu);
    shared_->total = shared_->slots.size();
    shared_->discovery_over = true;
    waiting.swap(shared_->waiting);
  }
  for (const Slot* slot : waiting) EmitSize(*slot);
  // No record may be moved out before this returns, as running tasks still write to theirs.
  shared_->WaitAll();
  std::vector<FoundDir> out;
  out.reserve(shared_->slots.size());
  for (Slot& slot : shared_->slots) out.push_back(std::move(slot.record));
  return out;
}

void Measurer::Abandon() {
  {
    std::lock_guard lock(shared_->mu);
    // Tasks that end from now on return from Measured() without parking or emitting.
    shared_->abandoned = true;
    shared_->waiting.clear();
  }
  shared_->WaitAll();
}

}  // namespace vornix
