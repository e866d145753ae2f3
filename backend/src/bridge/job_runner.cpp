#include "bridge/job_runner.h"

#include <exception>
#include <memory>
#include <thread>

#include "bridge/json.h"

namespace vornix {

JobRunner::~JobRunner() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [&] { return running_ == 0; });
}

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

void JobRunner::Submit(std::function<Reply()> job, std::function<void(Reply)> done) {
  const uint64_t id = next_id_.fetch_add(1);
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  auto finished = [this] {
    // Notify under the lock: once it is released the runner may be gone.
    std::lock_guard lock(mu_);
    --running_;
    idle_.notify_all();
  };
  auto task = std::make_shared<std::pair<std::function<Reply()>, std::function<void(Reply)>>>(
      std::move(job), std::move(done));
  const auto keep = task;  // for the reply when no thread can be had
  try {
    std::thread([id, task = std::move(task), finished]() mutable {
      Reply reply;
      try {
        reply = task->first();
      } catch (...) {
        reply = Panicked(id, std::current_exception());
      }
      task->second(std::move(reply));
      task.reset();  // the job's captures go before the runner can be gone
      finished();
    }).detach();
  } catch (...) {
    // No thread to run it on: answer at once rather than never.
    keep->second(Panicked(id, std::current_exception()));
    finished();
  }
}

}  // namespace vornix
