#include "scanner/measure.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cerrno>

#include "platform/fs.h"
#include "platform/text.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"
#include "scanner/project.h"
#include "scanner/tree_walker.h"

namespace vornix {

struct MeasureContext {
  std::string_view root;
  uint64_t total;
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> bytes{0};
  ProgressSink* sink;
};

namespace {

constexpr size_t kMaxOpenDirs = 10;

class SizeVisitor {
 public:
  static constexpr bool kWantsFiles = true;

  explicit SizeVisitor(std::vector<std::string>* artifacts) : artifacts_(artifacts) {}

  bool EnterDir(std::string_view, const std::string&) { return true; }
  void File(std::string_view name, uint64_t size) {
    if (artifacts_ && artifacts_->size() < kMaxArtifacts && HasArtifactExtension(name)) {
      artifacts_->push_back(platform::ToUtf8Lossy(name));
    }
    bytes_ += size;
  }
  uint64_t bytes() const { return bytes_; }

 private:
  std::vector<std::string>* artifacts_;
  uint64_t bytes_ = 0;
};

}  // namespace

uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts) {
  platform::DirReader dir = platform::DirReader::Open(path, /*follow_link=*/true);
  if (!dir.valid()) {
    if (errno != ENOTDIR) return 0;
    const std::optional<platform::FileInfo> info = platform::StatFollow(path);
    return info && !info->is_directory ? info->size : 0;
  }
  SizeVisitor visitor(artifacts);
  TreeWalker<SizeVisitor> walker(&visitor, kMaxOpenDirs);
  walker.Walk(std::move(dir), path);
  return visitor.bytes();
}

FoundDir MeasureDir(MeasureContext& ctx, const std::string& found) {
  FoundDir rec;
  rec.path = platform::ToUtf8Lossy(found);
  const std::string_view name = LastComponent(found);
  rec.kind = platform::ToUtf8Lossy(name);
  rec.bytes = MeasureTree(found, name == "node_modules" ? nullptr : &rec.artifacts);
  rec.project = DetectProject(ctx.root, found);

  const uint64_t done = ctx.done.fetch_add(1) + 1;
  const uint64_t bytes = ctx.bytes.fetch_add(rec.bytes) + rec.bytes;
  Progress p;
  p.phase = "size";
  p.done = done;
  p.total = ctx.total;
  p.current = rec.path;
  p.found = ctx.total;
  p.bytes_so_far = bytes;
  ctx.sink->Emit(kScanProgress, p);
  return rec;
}

std::vector<FoundDir> MeasureAll(const std::string& root, const std::vector<std::string>& found,
                                 ProgressSink* sink) {
  std::vector<FoundDir> out(found.size());
  if (found.empty()) return out;
  MeasureContext ctx{root, found.size(), {}, {}, sink};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, found.size(), 1),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t i = r.begin(); i != r.end(); ++i)
                        out[i] = MeasureDir(ctx, found[i]);
                    });
  return out;
}

}  // namespace vornix
