#include "cleaner/delete.h"

#include "platform/fs.h"
#include "scanner/measure.h"

namespace vornix {

DeleteReport RunDelete(const std::vector<std::string>& paths, bool permanent, ProgressSink* sink,
                       const Removers& removers) {
  DeleteReport report;
  uint64_t done = 0;
  for (const std::string& path : paths) {
    const uint64_t size = MeasureTree(path, nullptr);
    Status st = permanent ? removers.permanently(path) : removers.to_trash(path);
    if (st.ok() && !permanent && platform::Exists(path)) st = Status::Error(kStillThere);
    if (st.ok()) {
      report.freed_bytes += size;
      ++report.ok;
    } else {
      report.failed.push_back({path, st.message()});
    }
    Progress p;
    p.phase = "delete";
    p.done = ++done;
    p.total = paths.size();
    p.current = path;
    p.found = paths.size();
    p.bytes_so_far = report.freed_bytes;
    sink->Emit(kDeleteProgress, p);
  }
  return report;
}

}  // namespace vornix
