/*
 * Decides whether a folder is a Trash, or a path lies in one, first by name and then by the home
 * Trash's recorded path and identity. The constructor resolves the home Trash once, and the
 * queries only read what it stored. An empty home_ turns the home checks off.
 */
#include "walk/trashes.h"

#include <algorithm>

namespace vornix {

Status InTrashStatus() {
  return Status::Error(ErrorKind::kInTrash, "This folder is in the Trash; nothing was touched");
}

bool IsTrashName(std::string_view name) {
  constexpr std::string_view kTrash = ".Trash";
  if (!name.starts_with(kTrash)) return false;
  name.remove_prefix(kTrash.size());
  if (name.empty()) return true;
  // ".Trashes" fails for want of a dash and ".Trash-" for want of a digit.
  if (name.size() < 2 || name[0] != '-') return false;
  return name.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

Trashes::Trashes(platform::Disk& disk) : disk_(&disk) {
  const std::string where = disk.HomeTrashPath();
  if (where.empty()) return;
  const platform::DirReader trash = disk.OpenDir(where, /*follow_link=*/true);
  if (!trash.valid() || !trash.CanonicalPath(&home_).ok()) {
    home_.clear();
    return;
  }
  // For "/h/u/Trash" this is "Trash".
  home_name_ = home_.substr(home_.rfind('/') + 1);
  home_id_ = trash.identity();
}

bool Trashes::IsTrash(const platform::DirReader& dir, std::string_view name) const {
  if (IsTrashName(name)) return true;
  if (home_.empty() || name != home_name_) return false;
  platform::EntryInfo info;
  return dir.StatChild(name, &info).ok() && info.id == home_id_;
}

bool Trashes::Holds(std::string_view path) const {
  for (size_t pos = 0; pos <= path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    if (IsTrashName(path.substr(pos, end - pos))) return true;
    pos = end + 1;
  }
  if (home_.empty()) return false;
  // The next character must be a slash, or "/h/Trash2" would count as lying in "/h/Trash".
  if (path.starts_with(home_) &&
      (path.size() == home_.size() || path[home_.size()] == '/' || home_ == "/")) {
    return true;
  }
  // The home Trash reached by another path (a bind mount of it or of a folder
  // above it): known by its identity, folder by folder up from the path.
  if (!path.starts_with("/")) return false;
  for (std::string at(path); at.size() > 1;) {
    platform::EntryInfo info;
    if (disk_->StatPath(at, &info, /*follow_links=*/false).ok() && !info.mount_point &&
        info.kind == platform::EntryKind::kDirectory && info.id == home_id_) {
      return true;
    }
    const size_t slash = at.rfind('/');
    // "/a/b" becomes "/a", then "/", whose size of 1 ends the loop.
    at.resize(slash == 0 ? 1 : slash);
  }
  return false;
}

}  // namespace vornix
