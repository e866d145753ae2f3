// The parts of the seam that hold for every disk: the reader's forwarding,
// the path look-ups built on a disk's own operations, and the system-disk
// shorthands.
#include "platform/fs.h"

#include <algorithm>
#include <cerrno>

#include "platform/mounts.h"
#include "platform/text.h"
#include "platform/trash.h"

namespace vornix::platform {
namespace {

// The '/'-separated names of `path`, without empty and "." ones; false
// when a ".." is among them.
bool Components(std::string_view path, std::vector<std::string_view>* out) {
  // The bound includes path.size() so that an empty path or a closing '/' yields one last empty
  // name, which is skipped. For "a/./b" the names start at 0, 2 and 4; then pos is 6, past the
  // size of 5, and the loop ends. The views point into the path, which must outlive them.
  for (size_t pos = 0; pos <= path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view c = path.substr(pos, end - pos);
    if (c == "..") return false;
    if (!c.empty() && c != ".") out->push_back(c);
    pos = end + 1;
  }
  return true;
}

}  // namespace

const Identity DirReader::kNoIdentity{};

// To be called only with an actual fault: kNone would come out as an invalid path too.
Status FormStatus(PathFault fault) {
  return fault == PathFault::kHoldsNul ? NotTextStatus() : InvalidPathStatus();
}

// A reader that holds neither a folder nor an error answers EBADF, so its use never looks like
// success.
Status DirReader::Invalid() const { return error_.ok() ? OsStatus(EBADF) : error_; }

DirReader DirReader::Open(const std::string& path, bool follow_link) {
  return SystemDisk().OpenDir(path, follow_link);
}

// Either pointer may be null here; with no folder open, the others are set to 0.
void DirReader::OwnTimeAndAllocated(int64_t* modified, uint64_t* allocated) const {
  if (dir_) return dir_->OwnTimeAndAllocated(modified, allocated);
  if (modified) *modified = 0;
  if (allocated) *allocated = 0;
}

Status DirReader::ReadChildPrefix(std::string_view name, size_t max, std::string* out,
                                  bool follow_link) const {
  // Cleared first, so a failure on an invalid reader leaves no earlier content behind.
  out->clear();
  return dir_ ? dir_->ReadChildPrefix(name, max, out, follow_link) : Invalid();
}

std::string IdentityText(const Identity& id) {
  // All zeros stands for no identity and gives an empty text, which ParseIdentity refuses. Device
  // 5 with inode 77 gives "5:77".
  if (id.dev == 0 && id.ino == 0) return {};
  return std::to_string(id.dev) + ":" + std::to_string(id.ino);
}

bool ParseIdentity(std::string_view text, Identity* id) {
  const auto number = [](std::string_view digits, uint64_t* out) {
    // The largest 64-bit value has 20 digits.
    if (digits.empty() || digits.size() > 20) return false;
    uint64_t v = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      const uint64_t d = static_cast<uint64_t>(c - '0');
      // Tests before multiplying, since the product could wrap. With v at 1844674407370955161, a 5
      // still fits and gives UINT64_MAX, while a 6 is refused.
      if (v > (UINT64_MAX - d) / 10) return false;
      v = v * 10 + d;
    }
    *out = v;
    return true;
  };
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  Identity parsed;
  // Both halves go into a local first, so a refused text leaves the caller's identity untouched. A
  // second colon fails as a non-digit.
  if (!number(text.substr(0, colon), &parsed.dev) || !number(text.substr(colon + 1), &parsed.ino))
    return false;
  *id = parsed;
  return true;
}

Status Disk::StatPath(const std::string& path, EntryInfo* info, bool follow_links) {
  std::string name;
  const DirReader parent = OpenParent(path, &name, follow_links);
  if (!parent.valid()) return parent.error();
  return parent.StatChild(name, info);
}

// Tries without following links first, and only when that fails resolves the parent with links
// followed. The last name is appended as given, not resolved. On failure `followed` is not set.
Status Disk::RealPath(const std::string& given, std::string* real, bool* followed) {
  std::string absolute = given;
  if (!given.empty() && given[0] != '/') {
    std::string cwd;
    if (Status st = WorkingFolder(&cwd); !st.ok()) return st;
    absolute = cwd + "/" + given;
  }
  std::string name;
  DirReader parent = OpenParent(absolute, &name, /*follow_links=*/false);
  if (parent.valid()) {
    // Nothing to resolve: the path's own names, tidied.
    std::vector<std::string_view> names;
    // From "/w/a//./b" this makes "/w/a/b".
    Components(absolute, &names);
    real->clear();
    for (const std::string_view n : names) {
      real->push_back('/');
      real->append(n);
    }
    *followed = false;
    return Status::Ok();
  }
  // ELOOP, or ENOTDIR for a link as the parent itself: resolved below.
  parent = OpenParent(absolute, &name, /*follow_links=*/true);
  if (!parent.valid()) return parent.error();
  if (Status st = parent.CanonicalPath(real); !st.ok()) return st;
  // The root already ends in '/': "/" and "x" give "/x", "/w" and "x" give "/w/x".
  if (*real != "/") real->push_back('/');
  real->append(name);
  *followed = true;
  return Status::Ok();
}

// Any failed look-up reads as false, whatever its cause, so false does not prove absence.
bool Disk::Exists(const std::string& path) {
  FileInfo info;
  return StatFollow(path, &info).ok();
}

DirReader OpenParent(const std::string& path, std::string* name, bool follow_links) {
  return SystemDisk().OpenParent(path, name, follow_links);
}
Status StatPath(const std::string& path, EntryInfo* info, bool follow_links) {
  return SystemDisk().StatPath(path, info, follow_links);
}
Status RealPath(const std::string& path, std::string* real, bool* followed) {
  return SystemDisk().RealPath(path, real, followed);
}
Status StatFollow(const std::string& path, FileInfo* info) {
  return SystemDisk().StatFollow(path, info);
}
// Drops the reason for a failure; callers who need it use the overload above.
std::optional<FileInfo> StatFollow(const std::string& path) {
  FileInfo info;
  if (!SystemDisk().StatFollow(path, &info).ok()) return std::nullopt;
  return info;
}
bool Exists(const std::string& path) { return SystemDisk().Exists(path); }

Status CheckNoMountsBelow(const std::string& path) { return SystemDisk().CheckNoMountsBelow(path); }
std::vector<std::string> OtherPathsOf(const std::string& path, uint64_t mount_id) {
  return SystemDisk().OtherPathsOf(path, mount_id);
}
Status CheckNotMountPoint(const std::string& path) { return SystemDisk().CheckNotMountPoint(path); }
Status CheckTrashTakes(const std::string& path) { return SystemDisk().CheckTrashTakes(path); }

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // A raw NUL would cut the text short wherever it is read as a C string. A real backslash is
    // doubled below, so the two stay distinct.
    if (c == '\0') {
      out += "\\0";
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace vornix::platform
