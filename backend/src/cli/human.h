// The commands of vornix-cli meant for people: scan, clean, targets, and the
// history of cleans: history, restore, purge.
#pragma once

#include <string>
#include <vector>

#include "cli/lang.h"

namespace vornix::cli {

// Each takes the arguments after its command name and the language to speak,
// and returns the exit status: 0 done, 1 the work failed (or some path failed
// to clean), 2 usage, 130 interrupted.
int ScanCommand(const std::vector<std::string>& args, Lang lang);
int CleanCommand(const std::vector<std::string>& args, Lang lang);
int TargetsCommand(const std::vector<std::string>& args, Lang lang);
int HistoryCommand(const std::vector<std::string>& args, Lang lang);
int RestoreCommand(const std::vector<std::string>& args, Lang lang);
int PurgeCommand(const std::vector<std::string>& args, Lang lang);

}  // namespace vornix::cli
