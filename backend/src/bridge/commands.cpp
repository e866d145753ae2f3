/*
 * Runs a command by name: decodes its arguments on the calling thread, then answers there or hands
 * the JobRunner a job that answers later. An argument failure calls `done` before a job exists, so
 * nothing has been touched by then. Jobs own their inputs, moved or copied into the lambda,
 * because `args` is the caller's and may be gone when the job runs. Scans, cleans and purges heed
 * two stops: the runner's token for that job, and the shared cancel token taken when the command
 * is asked for, not when its job starts.
 */
#include "bridge/commands.h"

#include "bridge/args.h"
#include "bridge/history.h"
#include "cleaner/delete.h"
#include "platform/fs.h"
#include "platform/reveal.h"
#include "scanner/catalogue.h"
#include "scanner/scan.h"

namespace vornix {
namespace {

// Stops when either the job runner or a `cancel` asks.
class EitherStop {
 public:
  // If a token is already stopped, its callback runs inside this constructor, so a job cancelled
  // while it was queued begins with token() stopped.
  EitherStop(const std::stop_token& a, const std::stop_token& b)
      : on_a_(a, Request{&source_}), on_b_(b, Request{&source_}) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  struct Request {
    std::stop_source* source;
    void operator()() const { source->request_stop(); }
  };
  // Declared before the callbacks, so it is built first and destroyed last: both hold a pointer to
  // it. Their destructors wait for a callback still running on another thread, which therefore
  // finds the source alive.
  std::stop_source source_;
  std::stop_callback<Request> on_a_;
  std::stop_callback<Request> on_b_;
};

// The paths of delete_dirs with their optional `ids`: one per path, each
// the `id` of the scan's record ("" where it had none).
Status ReadTargets(const ArgReader& reader, std::vector<std::string> paths,
                   std::vector<DeleteTarget>* targets) {
  // Stays empty when `ids` is absent, and the loop below then gives no target an identity. An
  // empty list beside a non-empty `paths` fails the length check, so it cannot pass for an absent
  // one.
  std::vector<std::string> ids;
  if (reader.Has("ids")) {
    if (Status st = reader.StringList("ids", &ids); !st.ok()) return st;
    if (ids.size() != paths.size()) {
      return reader.Invalid("ids", "expected one id for each of the " +
                                       std::to_string(paths.size()) + " paths, got " +
                                       std::to_string(ids.size()));
    }
  }
  targets->clear();
  targets->reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    DeleteTarget t{std::move(paths[i]), {}, std::nullopt};
    if (!ids.empty() && !ids[i].empty()) {
      platform::Identity id;
      // A bad id at index 2 fails the whole command after two targets were stored, so `targets`
      // must not be used unless the Status is ok.
      if (!platform::ParseIdentity(ids[i], &id)) {
        return reader.Invalid("ids", "invalid id " + QuoteJson(ids[i]) + " at index " +
                                         std::to_string(i) + ", expected an `id` of a scan");
      }
      t.id = id;
    }
    targets->push_back(std::move(t));
  }
  return Status::Ok();
}

// The arguments of restore and purge: the clean's `id` and, optionally,
// which of its `paths` (at least one when given).
Status ReadChoice(const ArgReader& reader, std::string* id, std::vector<std::string>* paths) {
  if (Status st = reader.String("id", id); !st.ok()) return st;
  // An empty list stands for everything the clean removed, so it may come from an absent `paths`
  // alone. Were an empty `paths` accepted below, a caller that chose nothing would purge the lot.
  paths->clear();
  if (!reader.Has("paths")) return Status::Ok();
  if (Status st = reader.StringList("paths", paths); !st.ok()) return st;
  if (paths->empty()) return reader.Invalid("paths", "expected at least one path, or no `paths`");
  return Status::Ok();
}

// The clean `id` of the history and the items of it `paths` name, or the
// failure to answer: nothing is touched then.
Status ChooseFromHistory(const char* command, const std::string& id,
                         const std::vector<std::string>& paths, History* history,
                         const CleanRecord** clean, std::vector<size_t>* chosen) {
  // The job has no arguments left to read, so the reader gets an empty object: Invalid uses the
  // command name and not the arguments. The reader refers to `none`, which must outlive it.
  const Json none = Json::object();
  const ArgReader reader(none, command);
  if (Status st = ReadHistory(history); !st.ok()) {
    return Status::Error(st.kind(), "cannot read the history of cleans: " + st.message());
  }
  *clean = FindClean(*history, id);
  // The record lies inside `*history`, so the caller keeps that History alive and unchanged while
  // it uses the pointer.
  if (*clean == nullptr) {
    return reader.Invalid("id", "no clean with id " + QuoteJson(id) + " in the history");
  }
  std::string unknown;
  if (!ChooseItems(**clean, paths, chosen, &unknown)) {
    return reader.Invalid("paths", QuoteJson(unknown) + " is not a path of clean " + id);
  }
  return Status::Ok();
}

}  // namespace

std::stop_token Commands::CancelToken() {
  // Keeps the read of cancel_ apart from a `cancel` that replaces it. A token holds on to its own
  // stop state, so jobs with the old one still see their stop after the swap.
  std::lock_guard lock(mu_);
  return cancel_.get_token();
}

void Commands::Invoke(std::string_view name, const Json& args, std::shared_ptr<ProgressSink> sink,
                      std::function<void(Reply)> done) {
  if (name == "default_targets") {
    return done(Reply::Result(WriteJson(Json(DefaultTargets()))));
  }
  if (name == "cancel") {
    {
      // Stop and swap share one lock, so a command gets either the old source and is stopped, or
      // the new one and is not. The stop callbacks run on this thread with mu_ held; what they set
      // off must not take mu_ again.
      std::lock_guard lock(mu_);
      cancel_.request_stop();
      cancel_ = std::stop_source();  // jobs asked for from now on run
    }
    return done(Reply::Result("null"));
  }
  if (name == "scan") {
    ArgReader reader(args, "scan");
    std::string root;
    std::vector<std::string> targets;
    // The first failure ends the decoding: with `root` and `targets` both missing, the answer
    // names `root`.
    Status st = reader.String("root", &root);
    if (st.ok()) st = reader.StringList("targets", &targets);
    if (!st.ok()) return done(Reply::Failure(st.message()));
    runner_->Submit(
        [root = std::move(root), targets = std::move(targets), sink,
         cancel = CancelToken()](const JobContext& ctx) mutable {
          ScanReport report;
          const EitherStop stop(ctx.stop, cancel);
          // Answers a stop at once, even with a worker stuck on a file
          // system that never answers.
          const Status st =
              RunScanAnswering(root, std::move(targets), sink.get(), &report, stop.token());
          if (st.Is(ErrorKind::kCancelled)) {
            // Either stop comes back as kCancelled. The `cancel` token is asked first, so a scan
            // stopped by both answers kCancelledText; otherwise the runner stopped it and the text
            // names the task.
            if (cancel.stop_requested()) return Reply::Failure(kCancelledText);
            return JobRunner::Cancelled(ctx.id);
          }
          if (!st.ok()) return Reply::Failure(st.message());
          return Reply::Result(WriteJson(ToJson(report)));
        },
        std::move(done));
    return;
  }
  if (name == "delete_dirs") {
    ArgReader reader(args, "delete_dirs");
    std::vector<std::string> paths;
    bool permanent = false;
    std::vector<DeleteTarget> targets;
    Status st = reader.StringList("paths", &paths);
    if (st.ok()) st = reader.Bool("permanent", &permanent);
    if (st.ok()) st = ReadTargets(reader, std::move(paths), &targets);
    if (!st.ok()) return done(Reply::Failure(st.message()));
    runner_->Submit(
        [targets = std::move(targets), permanent, sink,
         cancel = CancelToken()](const JobContext& ctx) {
          const EitherStop stop(ctx.stop, cancel);
          // There is no cancelled branch as in the scan: a stopped clean still has a report, and
          // what it had removed must reach the history and the caller.
          DeleteReport report = RunDelete(targets, permanent, sink.get(), {}, stop.token());
          // Recorded before the answer; a clean the history could not take
          // answers all the same, without an id.
          (void)RecordClean(&report, permanent);
          return Reply::Result(WriteJson(ToJson(report)));
        },
        std::move(done));
    return;
  }
  if (name == "history") {
    runner_->Submit(
        [](const JobContext&) {
          History history;
          if (const Status st = ReadHistory(&history); !st.ok()) {
            return Reply::Failure("cannot read the history of cleans: " + st.message());
          }
          return Reply::Result(WriteJson(HistoryJson(history)));
        },
        std::move(done));
    return;
  }
  if (name == "restore" || name == "purge") {
    const bool purge = name == "purge";
    // A string literal, so the job may keep the bare pointer after Invoke returns. `name` is a
    // view and gives no such promise.
    const char* command = purge ? "purge" : "restore";
    std::string id;
    std::vector<std::string> paths;
    if (const Status st = ReadChoice(ArgReader(args, command), &id, &paths); !st.ok()) {
      return done(Reply::Failure(st.message()));
    }
    runner_->Submit(
        [command, purge, id = std::move(id), paths = std::move(paths),
         cancel = CancelToken()](const JobContext& ctx) {
          History history;
          const CleanRecord* clean = nullptr;
          std::vector<size_t> chosen;
          // Looked up in the job, so the history is the one that stands when the job runs,
          // including cleans recorded while it was queued.
          if (const Status st = ChooseFromHistory(command, id, paths, &history, &clean, &chosen);
              !st.ok()) {
            return Reply::Failure(st.message());
          }
          // A restore gets the runner's token alone, so `cancel` does not stop it.
          if (!purge) return Reply::Result(WriteJson(ToJson(RunRestore(*clean, chosen, ctx.stop))));
          // A removal, stopped by `cancel` as a clean is.
          const EitherStop stop(ctx.stop, cancel);
          return Reply::Result(WriteJson(ToJson(RunPurge(*clean, chosen, stop.token()))));
        },
        std::move(done));
    return;
  }
  if (name == "reveal") {
    std::string path;
    const Status st = ArgReader(args, "reveal").String("path", &path);
    if (!st.ok()) return done(Reply::Failure(st.message()));
    // A job, as the session bus may take seconds to answer.
    runner_->Submit(
        [path = std::move(path)](const JobContext& ctx) {
          const Status st = platform::RevealInFileManager(path, ctx.stop);
          if (st.Is(ErrorKind::kCancelled)) return JobRunner::Cancelled(ctx.id);
          if (!st.ok()) return Reply::Failure(st.message());
          return Reply::Result("null");
        },
        std::move(done));
    return;
  }
  // Each branch above returns, so unknown names alone get here and `done` is not called twice.
  done(Reply::Failure("Command " + std::string(name) + " not found"));
}

}  // namespace vornix
