// The history of cleans, kept for the window and vornix-cli alike: one JSON
// line per clean, oldest first, in history.jsonl of the state folder
// (platform/state.h), shared by every process under its lock. A line that
// does not hold a clean (damaged, or not this program's) is skipped and
// counted, never fatal. Any thread; blocks the caller.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "cleaner/delete.h"
#include "cleaner/restore.h"
#include "core/status.h"
#include "platform/fs.h"
#include "platform/state.h"

namespace vornix {

// The cleans the file keeps: the last ones.
inline constexpr size_t kHistoryKept = 1000;
inline constexpr char kHistoryFile[] = "history.jsonl";

struct History {
  std::vector<CleanRecord> cleans;  // oldest first
  size_t skipped = 0;               // lines that hold no clean
};

// Reads the history kept in `folder`; none there yet is an empty one.
Status ReadHistory(History* history, const std::string& folder = platform::StateFolderPath());

// Adds `record` to the history in `folder`, giving it its time (now) and
// an id that sorts after every id there; written and synced before it
// returns. One clean more than kHistoryKept rewrites the file with the last
// ones (lines that hold no clean are dropped then), in one step.
Status AppendClean(CleanRecord* record, const std::string& folder = platform::StateFolderPath());

// Records a run of RunDelete in `permanent` mode and sets its
// history_id; a run that removed nothing is not recorded (ok, no id).
Status RecordClean(DeleteReport* report, bool permanent,
                   const std::string& folder = platform::StateFolderPath());

// The clean of `history` whose id is `id`; null when there is none.
const CleanRecord* FindClean(const History& history, std::string_view id);

// A clean as one line of the file (no newline), and back: false for a line
// that does not hold one. Paths that are not valid text keep their bytes.
std::string CleanLine(const CleanRecord& record);
bool ReadCleanLine(std::string_view line, CleanRecord* record);

// The `history` command's answer: the cleans newest first,
//   [{"id","time","permanent","items":[{"path","bytes","disk_bytes","ok","restorable"}]}]
// where an item is restorable while CheckInTrash on `disk` passes.
Json HistoryJson(const History& history, platform::Disk& disk = platform::SystemDisk());

}  // namespace vornix
