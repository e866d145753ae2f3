// The command table shared by the window and the command line: `scan`,
// `delete_dirs`, `default_targets`, `cancel`, `reveal`, and the history of
// cleans (`history`, `restore`, `purge`), with their argument decoding and
// answers as JSON text.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "bridge/job_runner.h"
#include "bridge/json.h"
#include "core/progress.h"

namespace vornix {

// A scan's answer once `cancel` stopped it.
inline constexpr char kCancelledText[] = "已取消";

class Commands {
 public:
  // `runner` must outlive this object.
  explicit Commands(JobRunner* runner) : runner_(runner) {}

  // Runs command `name` with the argument object `args`. `done` gets the
  // reply exactly once: on the calling thread for `default_targets`, unknown
  // names and argument errors; on a job thread for the background commands.
  // `sink` receives the command's events, all of them before `done` is called.
  // `cancel` (no arguments, answers null at once) stops every scan and
  // clean asked for before it, queued or running: a scan fails with
  // kCancelledText at its next folder, or within kStopGrace when a worker of
  // it is stuck in the kernel (that scan is left behind, its events
  // dropped); a clean finishes the path in hand,
  // skips the rest and answers its report as usual.
  // `reveal` ({"path": folder}, a background command that `cancel` leaves
  // alone) shows the folder in the desktop's file manager and answers null,
  // or fails with the text of platform::RevealInFileManager.
  // `delete_dirs` records each clean that removed something in the history
  // (bridge/history.h) before it answers, its report then ending with
  // "history_id". `history` ({}) answers HistoryJson. `restore` and `purge`
  // ({"id": clean, "paths"?: [path, ...]}, background commands) put the
  // clean's items (those `paths` name, by default all it removed) back
  // (RunRestore) or remove them from the Trash for good (RunPurge, which
  // `cancel` stops as it stops a clean) and answer the report; an unknown
  // id or a path not of that clean fails as an argument error, with
  // nothing touched.
  void Invoke(std::string_view name, const Json& args, std::shared_ptr<ProgressSink> sink,
              std::function<void(Reply)> done);

 private:
  // The token of the jobs asked for since the last `cancel`.
  std::stop_token CancelToken();

  JobRunner* runner_;
  std::mutex mu_;
  std::stop_source cancel_;  // guarded by mu_
};

}  // namespace vornix
