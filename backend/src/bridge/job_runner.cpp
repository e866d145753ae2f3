#include "bridge/job_runner.h"

#include <exception>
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
  std::thread([this, id, job = std::move(job), done = std::move(done)] {
    Reply reply;
    try {
      reply = job();
    } catch (...) {
      reply = Panicked(id, std::current_exception());
    }
    done(std::move(reply));
    // Notify under the lock: once it is released the runner may be gone.
    std::lock_guard lock(mu_);
    --running_;
    idle_.notify_all();
  }).detach();
}

}  // namespace vornix
