/*
 * Answers the questions a clean plan asks about a folder by forwarding each to a scanner function;
 * only the git answers share state here, in git_.
 */
#include "cli/folder_judge.h"

#include "scanner/catalogue.h"
#include "scanner/judge.h"
#include "scanner/measure.h"

namespace vornix::cli {

Status ScanJudgments::Tracked(const std::string& real, bool* tracked) {
  return JudgeTracked(real, &git_, tracked);
}

bool ScanJudgments::IsTargetName(std::string_view name) { return IsTarget(name, DefaultTargets()); }

std::vector<std::string> ScanJudgments::Installers(const std::string& real) {
  std::vector<std::string> names;
  MeasureTree(real, &names);
  return names;
}

}  // namespace vornix::cli
