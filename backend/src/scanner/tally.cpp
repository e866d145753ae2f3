#include "scanner/tally.h"

#include "platform/text.h"
#include "platform/tree_walk.h"
#include "scanner/catalogue.h"

namespace vornix {
namespace {

constexpr size_t kMaxOpenDirs = 10;

}  // namespace

void Tally::File(std::string_view name, uint64_t size, int64_t modified) {
  if (collect && artifacts.size() < kMaxArtifacts && HasArtifactExtension(name)) {
    artifacts.push_back(platform::ToUtf8Lossy(name));
  }
  bytes += size;
  Touch(modified);
}

void Tally::Append(const Tally& later) {
  bytes += later.bytes;
  Touch(later.newest);
  for (const std::string& r : later.repositories) Repository(r);
  if (incomplete.empty()) incomplete = later.incomplete;
  for (const std::string& a : later.artifacts) {
    if (artifacts.size() == kMaxArtifacts) break;
    artifacts.push_back(a);
  }
}

void WalkSequential(platform::DirReader dir, const std::string& path, Tally* tally) {
  platform::TreeWalk walk(
      std::move(dir), path,
      {.max_open = kMaxOpenDirs, .file_sizes = true, .modified_times = true, .lazy_reopen = true});
  platform::WalkEntry e;
  for (;;) {
    switch (walk.Next(&e)) {
      case platform::TreeWalk::Item::kEnd:
        if (!walk.status().ok()) tally->incomplete = walk.status().message();
        return;
      case platform::TreeWalk::Item::kLeave:
        continue;
      case platform::TreeWalk::Item::kEntry:
        if (e.name == ".git") {
          const std::string& entry = walk.EntryPath();
          tally->Repository(std::string_view(entry).substr(0, entry.size() - 5));
        }
        if (e.kind == platform::EntryKind::kOther) {
          tally->File(e.name, e.size, e.modified);
        } else if (e.kind == platform::EntryKind::kSymlink) {
          tally->Touch(e.modified);
        } else {
          if (tally->stop.stop_requested()) return;
          // What cannot be entered adds nothing; a shortage of handles is told.
          // Folders this deep add no time of their own: a package manager
          // makes them together with the ones above, whose times the split
          // walk reads, and a look at each costs a tenth of a scan.
          const Status st = walk.Enter();
          if (platform::IsOutOfHandles(st)) tally->incomplete = st.message();
        }
        continue;
    }
  }
}

}  // namespace vornix
