// vornix-cli: the backend's commands from a terminal.
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/args.h"
#include "bridge/commands.h"
#include "bridge/json.h"
#include "cli/format.h"
#include "cli/human.h"
#include "cli/texts.h"
#include "cli/usage.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text.h"

#ifndef VORNIX_VERSION
// Stands in when the build defines no version, so that --version still compiles and prints
// something.
#define VORNIX_VERSION "unknown"
#endif

namespace vornix::cli {
namespace {

// Writes each event as one line; lines from different threads never interleave.
class LineSink final : public ProgressSink {
 public:
  // The line is built before the lock is taken, so threads wait for each other only while writing.
  // The newline is part of the same write as the text.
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

// Runs one backend command by name, with an optional JSON object as its arguments. The reply's
// text goes to stdout on success, or to stderr with status 1 on failure. Events, when asked for,
// share stdout with the reply and come as lines of their own.
int InvokeCommand(const std::vector<std::string>& args, Lang lang) {
  const Texts& t = TextsFor(lang);
  const auto usage = [&](const std::string& message) {
    return UsageError(lang, "invoke", message);
  };
  bool events = false;
  std::vector<std::string> positional;
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") return ShowHelp("invoke", lang);
    if (a == "--events") {
      events = true;
    } else if (a.starts_with("--")) {
      return usage(t.unknown_option(Printable(a)));
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty()) return usage(t.invoke_needs_command);
  if (positional.size() > 2) return usage(t.invoke_too_many);
  // Without a second argument the command still gets an object, an empty one.
  Json call_args = Json::object();
  if (positional.size() == 2) {
    std::vector<RepeatedKey> repeated;
    call_args = ReadJson(positional[1], &repeated);
    // Valid JSON of another kind, such as an array or a number, is a usage error too.
    if (!call_args.is_object()) return usage(t.args_not_object);
    // Refused as the command's own argument errors are, before it runs.
    if (const Status st = RefuseRepeatedKeys(positional[0], repeated); !st.ok()) {
      std::fwrite(st.message().data(), 1, st.message().size(), stderr);
      std::fputc('\n', stderr);
      return 1;
    }
  }

  std::shared_ptr<ProgressSink> sink;
  if (events) {
    sink = std::make_shared<LineSink>();
  } else {
    // A sink that stands for no events, so Invoke is called the same way in both cases.
    sink = std::make_shared<NullSink>();
  }
  // The order of these three matters, as they are destroyed in reverse: the callback refers to the
  // promise, and commands holds a pointer to the runner, so each outlives what uses it.
  std::promise<Reply> answer;
  JobRunner runner;
  Commands commands(&runner);
  // The callback must run exactly once. A second set_value would throw, and without a first one
  // the get below would wait forever.
  commands.Invoke(positional[0], call_args, sink, [&](Reply r) { answer.set_value(std::move(r)); });
  const Reply reply = answer.get_future().get();
  if (!reply.ok) {
    // Pushes out event lines still in the buffer, so that they come before the error when both
    // streams go to the same place.
    std::fflush(stdout);
    // Whole and as it is, a NUL included: this output is for programs.
    std::fwrite(reply.text.data(), 1, reply.text.size(), stderr);
    std::fputc('\n', stderr);
    return 1;
  }
  // Written by length, so a NUL inside the text does not cut it short.
  std::fwrite(reply.text.data(), 1, reply.text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

// Picks the command by its first word and passes on the rest. The empty list is turned away first,
// which makes all[0] and begin() + 1 valid.
int Run(const std::vector<std::string>& all, Lang lang) {
  const Texts& t = TextsFor(lang);
  if (all.empty()) return UsageError(lang, "", t.no_command);
  const std::string& command = all[0];
  const std::vector<std::string> rest(all.begin() + 1, all.end());
  if (command == "--help" || command == "-h") return ShowHelp("", lang);
  if (command == "help") {
    // Help takes one topic at most; the error names the first word too many.
    if (rest.size() > 1) return UsageError(lang, "", t.unknown_command(Printable(rest[1])));
    const std::string topic = rest.empty() ? "" : rest[0];
    // The topic is looked up before it is shown, so an unknown one is a usage error. An empty
    // topic asks for the general help.
    if (!HelpText(topic, lang)) return UsageError(lang, "", t.unknown_command(Printable(topic)));
    return ShowHelp(topic, lang);
  }
  if (command == "--version") {
    std::printf("vornix-cli %s\n", VORNIX_VERSION);
    return 0;
  }
  if (command == "scan") return ScanCommand(rest, lang);
  if (command == "clean") return CleanCommand(rest, lang);
  if (command == "targets") return TargetsCommand(rest, lang);
  if (command == "history") return HistoryCommand(rest, lang);
  if (command == "restore") return RestoreCommand(rest, lang);
  if (command == "purge") return PurgeCommand(rest, lang);
  if (command == "invoke") return InvokeCommand(rest, lang);
  return UsageError(lang, "", t.unknown_command(Printable(command)));
}

}  // namespace

}  // namespace vornix::cli

int main(int argc, char** argv) {
  using namespace vornix::cli;
  // Done before any command runs, so that the raised limit on open files holds for all of its
  // work.
  vornix::platform::RaiseFdLimit();
  const Lang lang = LangFromEnvironment();
  // Skips argv[0], the program's own name.
  int status = Run(std::vector<std::string>(argv + 1, argv + argc), lang);
  // Output that could not be written (a full disk, a closed stdout) is a
  // failure, not a success without its report.
  if (const vornix::Status st = vornix::platform::FlushStdout(); !st.ok()) {
    std::fprintf(stderr, "%s\n", TextsFor(lang).cannot_write(st.message()).c_str());
    // Only a success is turned into a failure; a status such as 130 stays as it is.
    if (status == 0) status = 1;
  }
  return status;
}
