#include "scanner/discover.h"

#include "platform/fs.h"
#include "platform/text.h"
#include "scanner/catalogue.h"
#include "scanner/tree_walker.h"

namespace vornix {
namespace {

// Enough to stay clear of the fd limit on any depth, and deep enough that
// ordinary trees never have to be drained.
constexpr size_t kMaxOpenDirs = 64;
constexpr uint64_t kEventEvery = 48;

class DiscoverVisitor {
 public:
  static constexpr bool kWantsFiles = false;

  DiscoverVisitor(const std::vector<std::string>& targets, ProgressSink* sink,
                  const FoundFn& on_found)
      : targets_(targets), sink_(sink), on_found_(on_found) {}

  bool EnterDir(std::string_view name, const std::string& path) {
    if (MatchesTarget(name)) {
      ++found_;
      on_found_(path);
      return false;
    }
    if (++visited_ % kEventEvery == 0) {
      Progress p;
      p.phase = "discover";
      p.current = platform::ToUtf8Lossy(path);
      p.found = found_;
      p.visited = visited_;
      sink_->Emit(kScanProgress, p);
    }
    return true;
  }
  void File(std::string_view, uint64_t) {}
  uint64_t visited() const { return visited_; }

 private:
  bool MatchesTarget(std::string_view name) {
    // Names are matched as text; only names with invalid bytes need converting.
    for (unsigned char c : name) {
      if (c >= 0x80) return IsTarget(platform::ToUtf8Lossy(name), targets_);
    }
    return IsTarget(name, targets_);
  }

  const std::vector<std::string>& targets_;
  ProgressSink* sink_;
  const FoundFn& on_found_;
  uint64_t found_ = 0;
  uint64_t visited_ = 0;
};

}  // namespace

uint64_t Discover(const std::string& root, const std::vector<std::string>& targets,
                  ProgressSink* sink, const FoundFn& on_found) {
  platform::DirReader dir = platform::DirReader::Open(root, /*follow_link=*/true);
  if (!dir.valid()) return 0;
  DiscoverVisitor visitor(targets, sink, on_found);
  TreeWalker<DiscoverVisitor> walker(&visitor, kMaxOpenDirs);
  walker.Walk(std::move(dir), root);
  return visitor.visited();
}

Discovery Discover(const std::string& root, const std::vector<std::string>& targets,
                   ProgressSink* sink) {
  Discovery out;
  out.visited =
      Discover(root, targets, sink, [&](const std::string& p) { out.found.push_back(p); });
  return out;
}

}  // namespace vornix
