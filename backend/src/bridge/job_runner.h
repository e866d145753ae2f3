// The blocking-work pool: runs each background command's job on one of a
// bounded set of worker threads, so neither the window's thread nor the
// caller ever blocks. Every job has its own stop token: a job that is asked
// to stop ends early at its next check, and the runner can stop them all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vornix {

// A command's answer: its JSON result text, or its error text.
struct Reply {
  bool ok = false;
  std::string text;
  static Reply Result(std::string json) { return {true, std::move(json)}; }
  static Reply Failure(std::string error) { return {false, std::move(error)}; }
};

// What a running job knows of itself.
struct JobContext {
  uint64_t id = 0;
  std::stop_token stop;
};

class JobRunner {
 public:
  using Job = std::function<Reply(const JobContext&)>;

  explicit JobRunner(size_t max_workers = 4);
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;
  // Shutdown().
  ~JobRunner();

  // Queues `job` and hands its reply to `done`, on the worker thread that ran
  // it (an exception escaping `done` is dropped). An exception escaping the job becomes the reply
  //   task N panicked with message "<what(), escaped>"   (or "task N panicked").
  // When no worker thread can be had at all, `done` gets that text at once on
  // the calling thread. Returns the job's id. Any thread may call Submit.
  uint64_t Submit(Job job, std::function<void(Reply)> done);

  // Asks job `id` to stop: a queued job is answered at once with
  // Cancelled(id); a running one sees its stop token set. False when no such
  // job is queued or running.
  bool Stop(uint64_t id);

  // Stops every job, waits for the running ones to end and their replies to
  // be handed over, and ends the workers. Later Submits are answered with
  // Cancelled at once. Idempotent; concurrent calls all wait. Called from a
  // job or a done callback it only asks the jobs to stop (a worker cannot
  // wait for itself); the runner must not be destroyed from there.
  void Shutdown();

  // The reply for a job that ended by an exception; exposed for tests.
  static Reply Panicked(uint64_t job_id, std::exception_ptr error);
  // The reply for a job that was stopped before it could finish.
  static Reply Cancelled(uint64_t job_id);

 private:
  struct Entry {
    uint64_t id;
    Job job;
    std::function<void(Reply)> done;
    std::stop_source stop;
  };
  void Work();

  const size_t max_workers_;
  std::mutex shutdown_mu_;
  std::mutex mu_;
  std::condition_variable wake_;
  // All guarded by mu_.
  uint64_t next_id_ = 1;
  std::deque<std::shared_ptr<Entry>> queue_;
  std::map<uint64_t, std::shared_ptr<Entry>> running_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool closing_ = false;
};

}  // namespace vornix
