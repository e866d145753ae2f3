#include "bridge/commands.h"

#include "bridge/args.h"
#include "cleaner/delete.h"
#include "scanner/catalogue.h"
#include "scanner/scan.h"

namespace vornix {

void Commands::Invoke(std::string_view name, const Json& args, std::shared_ptr<ProgressSink> sink,
                      std::function<void(Reply)> done) {
  if (name == "default_targets") {
    return done(Reply::Result(WriteJson(Json(DefaultTargets()))));
  }
  if (name == "scan") {
    ArgReader reader(args, "scan");
    std::string root;
    std::vector<std::string> targets;
    Status st = reader.String("root", &root);
    if (st.ok()) st = reader.StringList("targets", &targets);
    if (!st.ok()) return done(Reply::Failure(st.message()));
    runner_->Submit(
        [root = std::move(root), targets = std::move(targets),
         sink](const JobContext& ctx) mutable {
          ScanReport report;
          const Status st = RunScan(root, std::move(targets), sink.get(), &report, ctx.stop);
          if (st.os_code() == kCancelledCode) return JobRunner::Cancelled(ctx.id);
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
    Status st = reader.StringList("paths", &paths);
    if (st.ok()) st = reader.Bool("permanent", &permanent);
    if (!st.ok()) return done(Reply::Failure(st.message()));
    runner_->Submit(
        [paths = std::move(paths), permanent, sink](const JobContext& ctx) {
          return Reply::Result(
              WriteJson(ToJson(RunDelete(paths, permanent, sink.get(), {}, ctx.stop))));
        },
        std::move(done));
    return;
  }
  done(Reply::Failure("Command " + std::string(name) + " not found"));
}

}  // namespace vornix
