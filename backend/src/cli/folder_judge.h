// The scan's judgments of a folder, for the clean's plan: whether git
// tracks files inside it, whether its name is a target name, and the
// installer files it holds. One thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cleaner/plan.h"
#include "scanner/tracked.h"

namespace vornix::cli {

class ScanJudgments final : public FolderJudge {
 public:
  Status Tracked(const std::string& real, bool* tracked) override;
  bool IsTargetName(std::string_view name) override;
  std::vector<std::string> Installers(const std::string& real) override;

 private:
  GitTracking git_;  // indexes read once for every path of the run
};

}  // namespace vornix::cli
