// vornix-bridge-bench: the app's window with one extra command, `flood`
// {count, threads}, which emits `count` scan-progress events from each of
// `threads` job threads as fast as it can, then answers {"sent":N}. Measures
// the bridge (hand-over, batching, delivery into the page) without the
// scanner's file-system work in the way. Driven by bench/bridge/events.mjs.
//
//   vornix-bridge-bench --automation
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/commands.h"
#include "bridge/json.h"
#include "shell/main_window.h"

namespace {

void Flood(const vornix::Json& args, std::shared_ptr<vornix::ProgressSink> sink,
           std::function<void(vornix::Reply)> done) {
  const uint64_t count = args.value("count", uint64_t{100000});
  const unsigned threads = args.value("threads", 1u);
  // Detached: the answer comes from the last thread to finish.
  auto left = std::make_shared<std::atomic<unsigned>>(threads);
  for (unsigned t = 0; t < threads; ++t) {
    std::thread([=] {
      const auto t0 = std::chrono::steady_clock::now();
      vornix::Progress p;
      p.phase = "size";
      p.total = count;
      p.found = count;
      for (uint64_t i = 1; i <= count; ++i) {
        p.done = i;
        p.bytes_so_far = i * 4096;
        p.current = "/home/user/code/project-" + std::to_string(i % 997) + "/node_modules";
        sink->Emit(vornix::kScanProgress, p);
      }
      std::fprintf(stderr, "emitted %llu in %lld ms\n", (unsigned long long)count,
                   (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - t0)
                       .count());
      if (left->fetch_sub(1) == 1) {
        done(vornix::Reply::Result(vornix::WriteJson(vornix::Json{{"sent", count * threads}})));
      }
    }).detach();
  }
}

}  // namespace

int main(int argc, char** argv) {
  vornix::shell::WindowOptions options;
  options.automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  vornix::JobRunner runner;
  vornix::Commands commands(&runner);
  std::string error;
  auto window = vornix::shell::MainWindow::Create(
      options,
      [&commands](std::string_view name, const vornix::Json& args,
                  std::shared_ptr<vornix::ProgressSink> sink,
                  std::function<void(vornix::Reply)> done) {
        if (name == "flood") return Flood(args, std::move(sink), std::move(done));
        commands.Invoke(name, args, std::move(sink), std::move(done));
      },
      [](int) { gtk_main_quit(); }, &error);
  if (!window) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return 1;
  }
  gtk_main();
  std::fflush(nullptr);
  std::_Exit(0);
}
