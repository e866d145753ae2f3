// The commands of vornix-cli meant for people: scan, clean, targets.
#pragma once

#include <string>
#include <vector>

namespace vornix::cli {

// Each takes the arguments after its command name and returns the exit
// status: 0 done, 1 the work failed (or some path failed to clean), 2 usage.
int ScanCommand(const std::vector<std::string>& args);
int CleanCommand(const std::vector<std::string>& args);
int TargetsCommand(const std::vector<std::string>& args);

}  // namespace vornix::cli
