// The command table shared by the window and the command line: `scan`,
// `delete_dirs` and `default_targets`, with their argument decoding and
// answers as JSON text.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "bridge/job_runner.h"
#include "bridge/json.h"
#include "core/progress.h"

namespace vornix {

class Commands {
 public:
  // `runner` must outlive this object.
  explicit Commands(JobRunner* runner) : runner_(runner) {}

  // Runs command `name` with the argument object `args`. `done` gets the
  // reply exactly once: on the calling thread for `default_targets`, unknown
  // names and argument errors; on a job thread for the background commands.
  // `sink` receives the command's events, all of them before `done` is called.
  void Invoke(std::string_view name, const Json& args, std::shared_ptr<ProgressSink> sink,
              std::function<void(Reply)> done);

 private:
  JobRunner* runner_;
};

}  // namespace vornix
