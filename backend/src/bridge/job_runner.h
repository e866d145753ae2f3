// The blocking-work pool: runs each background command's job on a thread of
// its own, so neither the window's thread nor the caller ever blocks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

namespace vornix {

// A command's answer: its JSON result text, or its error text.
struct Reply {
  bool ok = false;
  std::string text;
  static Reply Result(std::string json) { return {true, std::move(json)}; }
  static Reply Failure(std::string error) { return {false, std::move(error)}; }
};

class JobRunner {
 public:
  JobRunner() = default;
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;
  // Waits for every job that is still running.
  ~JobRunner();

  // Runs `job` on a job thread and hands its reply to `done` on that thread.
  // An exception escaping the job becomes the reply
  //   task N panicked with message "<what(), escaped>"   (or "task N panicked").
  // Any thread may call Submit.
  void Submit(std::function<Reply()> job, std::function<void(Reply)> done);

  // The reply for a job that ended by an exception; exposed for tests.
  static Reply Panicked(uint64_t job_id, std::exception_ptr error);

 private:
  std::atomic<uint64_t> next_id_{1};
  std::mutex mu_;
  std::condition_variable idle_;
  uint64_t running_ = 0;  // guarded by mu_
};

}  // namespace vornix
