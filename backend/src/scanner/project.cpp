#include "scanner/project.h"

#include "platform/fs.h"
#include "platform/text.h"
#include "scanner/catalogue.h"
#include "scanner/paths.h"

namespace vornix {

bool HasProjectMarker(std::string_view dir) {
  // Asked through the open folder, which knows the mount points in it: a
  // marker name with a file system mounted on it is never looked at.
  const platform::DirReader open = platform::DirReader::Open(std::string(dir), true);
  if (open.valid()) {
    for (std::string_view marker : kProjectMarkers) {
      if (open.ChildExists(marker)) return true;
    }
    return false;
  }
  // A folder that can be searched but not read.
  std::string probe(dir);
  const size_t base = probe.size();
  for (std::string_view marker : kProjectMarkers) {
    probe.resize(base);
    AppendComponent(&probe, marker);
    if (platform::Exists(probe)) return true;
  }
  return false;
}

std::string ProjectLabel(std::string_view root, std::string_view dir) {
  const std::string_view rel = RelativePath(dir, root);
  if (!rel.empty()) return platform::ToUtf8Lossy(rel);
  const std::string_view name = FolderName(root);
  return platform::ToUtf8Lossy(name.empty() ? root : name);
}

std::string DetectProject(std::string_view root, std::string_view found) {
  for (std::optional<std::string_view> dir = ParentPath(found); dir && LiesUnder(*dir, root);
       dir = ParentPath(*dir)) {
    if (HasProjectMarker(*dir)) return ProjectLabel(root, *dir);
  }
  const std::string_view rel = RelativePath(found, root);
  return platform::ToUtf8Lossy(rel.substr(0, rel.find('/')));
}

}  // namespace vornix
