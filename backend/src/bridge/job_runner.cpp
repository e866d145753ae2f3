#include "bridge/job_runner.h"

#include <system_error>
#include <utility>

#include "bridge/json.h"

namespace vornix {

JobRunner::JobRunner(size_t max_workers) : max_workers_(max_workers == 0 ? 1 : max_workers) {}

JobRunner::~JobRunner() { Shutdown(); }

Reply JobRunner::Panicked(uint64_t job_id, std::exception_ptr error) {
  std::string text = "task " + std::to_string(job_id) + " panicked";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text += " with message " + QuoteJson(e.what());
  } catch (...) {
  }
  return Reply::Failure(std::move(text));
}

Reply JobRunner::Cancelled(uint64_t job_id) {
  return Reply::Failure("task " + std::to_string(job_id) + " was cancelled");
}

uint64_t JobRunner::Submit(Job job, std::function<void(Reply)> done) {
  auto entry = std::make_shared<Entry>();
  entry->job = std::move(job);
  entry->done = std::move(done);
  std::unique_lock lock(mu_);
  const uint64_t id = entry->id = next_id_++;
  if (closing_) {
    lock.unlock();
    entry->done(Cancelled(id));
    return id;
  }
  queue_.push_back(entry);
  // Idle workers may already be promised to jobs queued before this one.
  if (queue_.size() > idle_ && workers_.size() < max_workers_) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (workers_.empty()) {
        // No thread to run it on: answer at once rather than never.
        queue_.pop_back();
        lock.unlock();
        entry->done(Panicked(id, std::current_exception()));
        return id;
      }
      // The workers there are will get to it.
    }
  }
  lock.unlock();
  wake_.notify_one();
  return id;
}

void JobRunner::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // closing, nothing left
    std::shared_ptr<Entry> entry = std::move(queue_.front());
    queue_.pop_front();
    running_[entry->id] = entry;
    lock.unlock();

    Reply reply;
    try {
      reply = entry->job(JobContext{entry->id, entry->stop.get_token()});
    } catch (...) {
      reply = Panicked(entry->id, std::current_exception());
    }
    entry->job = nullptr;  // the job's captures go before the runner can be gone
    {
      // Finished: no longer one that Stop() can reach.
      std::lock_guard done_lock(mu_);
      running_.erase(entry->id);
    }
    try {
      entry->done(std::move(reply));
    } catch (...) {
      // Whoever takes the answer has failed; the worker serves on.
    }
    entry->done = nullptr;
    lock.lock();
  }
}

bool JobRunner::Stop(uint64_t id) {
  std::unique_lock lock(mu_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if ((*it)->id != id) continue;
    std::shared_ptr<Entry> entry = std::move(*it);
    queue_.erase(it);
    lock.unlock();
    entry->done(Cancelled(id));
    return true;
  }
  const auto it = running_.find(id);
  if (it == running_.end()) return false;
  it->second->stop.request_stop();
  return true;
}

void JobRunner::Shutdown() {
  // Two at once: the second waits for the first to have joined the workers.
  std::lock_guard serial(shutdown_mu_);
  std::deque<std::shared_ptr<Entry>> queued;
  std::vector<std::thread> workers;
  bool on_worker = false;
  {
    std::lock_guard lock(mu_);
    closing_ = true;
    queued.swap(queue_);
    for (auto& [id, entry] : running_) entry->stop.request_stop();
    for (const std::thread& t : workers_) on_worker |= t.get_id() == std::this_thread::get_id();
    // A worker cannot wait for itself: from a job or a done callback the
    // stop is asked for, and the joining is left to a later call.
    if (!on_worker) workers.swap(workers_);
  }
  wake_.notify_all();
  for (const auto& entry : queued) {
    try {
      entry->done(Cancelled(entry->id));
    } catch (...) {
    }
  }
  for (std::thread& t : workers) t.join();
}

}  // namespace vornix
