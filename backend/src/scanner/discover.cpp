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

  DiscoverVisitor(const std::vector<std::string>& targets, ProgressSink* sink, Discovery* out)
      : targets_(targets), sink_(sink), out_(out) {}

  bool EnterDir(std::string_view name, const std::string& path) {
    if (MatchesTarget(name)) {
      out_->found.push_back(path);
      return false;
    }
    if (++out_->visited % kEventEvery == 0) {
      Progress p;
      p.phase = "discover";
      p.current = platform::ToUtf8Lossy(path);
      p.found = out_->found.size();
      p.visited = out_->visited;
      sink_->Emit(kScanProgress, p);
    }
    return true;
  }
  void File(std::string_view, uint64_t) {}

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
  Discovery* out_;
};

}  // namespace

Discovery Discover(const std::string& root, const std::vector<std::string>& targets,
                   ProgressSink* sink) {
  Discovery out;
  platform::DirReader dir = platform::DirReader::Open(root, /*follow_link=*/true);
  if (!dir.valid()) return out;
  DiscoverVisitor visitor(targets, sink, &out);
  TreeWalker<DiscoverVisitor> walker(&visitor, kMaxOpenDirs);
  walker.Walk(std::move(dir), root);
  return out;
}

}  // namespace vornix
