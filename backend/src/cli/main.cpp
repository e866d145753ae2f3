// vornix-cli: the backend's commands from a terminal.
//
//   vornix-cli invoke COMMAND [ARGS_JSON] [--events]
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/commands.h"
#include "bridge/json.h"

namespace vornix {
namespace {

constexpr char kUsage[] =
    "usage: vornix-cli invoke COMMAND [ARGS_JSON] [--events]\n"
    "  Runs COMMAND (scan, delete_dirs, default_targets) with the JSON object\n"
    "  ARGS_JSON (default {}). The result JSON is the last line of stdout; a\n"
    "  command's error text goes to stderr with exit status 1. --events writes\n"
    "  each progress event as a line {\"event\":NAME,\"payload\":PROGRESS}.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vornix-cli: %s\n", message.c_str());
  return 2;
}

// Writes each event as one line; lines from different threads never interleave.
class LineSink final : public ProgressSink {
 public:
  void Emit(const char* event, const Progress& p) noexcept override {
    try {
      const std::string line = WriteJson(Json{{"event", event}, {"payload", ToJson(p)}}) + "\n";
      std::lock_guard lock(mu_);
      std::fwrite(line.data(), 1, line.size(), stdout);
    } catch (...) {
      // A lost event never stops the command.
    }
  }

 private:
  std::mutex mu_;
};

int Invoke(const std::vector<std::string>& args) {
  bool events = false;
  std::vector<std::string> positional;
  for (const std::string& a : args) {
    if (a == "--events") {
      events = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return UsageError("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Json call_args = Json::object();
  if (positional.size() == 2) {
    call_args = Json::parse(positional[1], nullptr, /*allow_exceptions=*/false);
    if (!call_args.is_object()) return UsageError("ARGS_JSON must be a JSON object");
  }

  std::shared_ptr<ProgressSink> sink =
      events ? std::shared_ptr<ProgressSink>(std::make_shared<LineSink>())
             : std::shared_ptr<ProgressSink>(std::make_shared<NullSink>());
  std::promise<Reply> answer;
  JobRunner runner;
  Commands commands(&runner);
  commands.Invoke(positional[0], call_args, sink, [&](Reply r) { answer.set_value(std::move(r)); });
  const Reply reply = answer.get_future().get();
  if (!reply.ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", reply.text.c_str());
    return 1;
  }
  std::fwrite(reply.text.data(), 1, reply.text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace
}  // namespace vornix

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(vornix::kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "invoke") return vornix::Invoke({args.begin() + 1, args.end()});
  return vornix::UsageError("unknown command " + args[0]);
}
