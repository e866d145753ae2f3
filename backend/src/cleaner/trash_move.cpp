#include "cleaner/trash_move.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/text.h"
#include "platform/trash.h"

namespace vornix {
namespace {

constexpr const char* kPrefix = platform::kTrashFailed;
using platform::Quote;

// The name the desktop gives the `n`th item called `base` in one trash: the
// number goes before the first dot ("a.tar.gz", "a.2.tar.gz").
std::string TrashName(const std::string& base, int n) {
  if (n == 1) return base;
  const size_t dot = base.find('.');
  if (dot == std::string::npos) return base + "." + std::to_string(n);
  return base.substr(0, dot) + "." + std::to_string(n) + base.substr(dot);
}

// A URI path's escaping: the unreserved characters and "/" stay.
std::string EscapePath(const std::string& path) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Whether the Trash's files/ holds `entry` (a name that cannot be looked at
// counts as taken: the info file's exclusive creation settles it).
bool Taken(const platform::DirReader& files, const std::string& entry) {
  platform::EntryInfo there;
  const Status st = files.StatChild(entry, &there);
  return st.ok() || !st.Is(ErrorKind::kNotFound);
}

// The numbers "name", "name.2", ... taken in a Trash run from 1 up, with few
// gaps: the Trash fills in order. So the first free one is found with a
// doubling search and then a halving one, O(log k) looks for k items of one
// name rather than one look per item; and the number after the last one
// given in this process is remembered, so a clean of many folders of one
// name looks once each. The info file's exclusive creation decides in the
// end: a number found taken after all is passed over.
class TrashNumbers {
 public:
  int FirstFree(const platform::DirReader& files, const std::string& files_path,
                const std::string& name) {
    if (!Taken(files, name)) return 1;
    int next = 0;
    {
      std::lock_guard lock(mu_);
      if (const auto it = next_.find(files_path + '\0' + name); it != next_.end())
        next = it->second;
    }
    // Still the end of the run it was (another Trash at that path, or one
    // emptied meanwhile, is searched anew).
    if (next > 1 && Taken(files, TrashName(name, next - 1)) &&
        !Taken(files, TrashName(name, next))) {
      return next;
    }
    int low = 1;  // taken
    int high = 2;
    while (high < (1 << 29) && Taken(files, TrashName(name, high))) {
      low = high;
      high *= 2;
    }
    while (high - low > 1) {  // low taken, high free
      const int mid = low + (high - low) / 2;
      (Taken(files, TrashName(name, mid)) ? low : high) = mid;
    }
    return high;
  }
  void Given(const std::string& files_path, const std::string& name, int n) {
    std::lock_guard lock(mu_);
    if (next_.size() > 4096) next_.clear();  // bounded, whatever is cleaned
    next_[files_path + '\0' + name] = n + 1;
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::string, int> next_;
};

TrashNumbers& Numbers() {
  static TrashNumbers* numbers = new TrashNumbers();  // never destroyed: any thread, any time
  return *numbers;
}

// The failure of a step of the move, in the desktop's words, with the kind
// and detail of what the disk said.
Status Failed(const Status& cause, const std::string& what) {
  return Status::Error(cause.kind(), std::string(kPrefix) + what, cause.os_detail());
}

}  // namespace

std::string TrashInfoText(const std::string& item, const std::string& relative_to,
                          const std::string& date) {
  std::string path = item;
  if (!relative_to.empty() && relative_to != "/" && path.starts_with(relative_to + "/")) {
    path = path.substr(relative_to.size() + 1);
  }
  return "[Trash Info]\nPath=" + EscapePath(path) + "\nDeletionDate=" + date + "\n";
}

Status MoveToTrash(const std::string& given, std::string* trashed_at,
                   const platform::Identity* expect, platform::Disk& disk) {
  // An empty path, or one the kernel would cut short at a NUL, names nothing.
  if (given.empty() || given.find('\0') != std::string::npos) {
    return Status::Error(
        given.empty() ? ErrorKind::kInvalidPath : ErrorKind::kNotText,
        std::string(kPrefix) + "CanonicalizePath { original: " + Quote(given) + " }");
  }
  std::string path = given;
  if (path[0] != '/') {
    std::string cwd;
    if (!disk.WorkingFolder(&cwd).ok()) {
      return Status::Error(std::string(kPrefix) +
                           "CouldNotAccess { target: \"[Current working directory]\" }");
    }
    path = cwd + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash + 1);
  if (name.empty())
    return Status::Error(ErrorKind::kInvalidPath, std::string(kPrefix) + "TargetedRoot");
  const std::string parent_path = slash == 0 ? "/" : path.substr(0, slash);
  // The parent is opened through no link, only to look in and move from:
  // everything below acts on this very folder, whatever is swapped on its
  // way meanwhile.
  std::string unused;
  const platform::DirReader dir =
      disk.OpenParent(path, &unused, /*follow_links=*/false, /*listing=*/false);
  std::string canonical;
  if (const Status st = dir.valid() ? dir.CanonicalPath(&canonical) : dir.error(); !st.ok()) {
    return Failed(st, "CanonicalizePath { original: " + Quote(parent_path) + " }");
  }
  std::string item = canonical;
  if (item != "/") item.push_back('/');
  item += name;

  // The item as it is before the move, to find it in the Trash afterwards and
  // put it back into this very directory if need be.
  platform::EntryInfo before;
  if (const Status st = dir.StatChild(name, &before); !st.ok()) {
    // Without it the move could not be checked: leave the item where it is.
    return Failed(
        st, "CouldNotAccess { target: " + Quote(item) + ", error: " + Quote(st.message()) + " }");
  }
  // One the mount table names is never looked at, let alone moved.
  if (before.mount_point && before.id.ino == 0) return platform::MountedAt(item);
  if (expect != nullptr && !(before.id == *expect)) return platform::ReplacedStatus();

  platform::TrashPlace trash;
  if (Status st = disk.FindTrash(dir, canonical, item, before, &trash); !st.ok()) return st;
  const std::string text = TrashInfoText(item, trash.relative_to, disk.LocalTimeNow());
  std::string files_path;
  if (!trash.files.CanonicalPath(&files_path).ok()) files_path = trash.path + "/files";
  for (int n = Numbers().FirstFree(trash.files, files_path, name);; ++n) {
    const std::string entry = TrashName(name, n);
    if (Taken(trash.files, entry)) continue;
    // The info file first, complete and synced: a move is never left
    // without what restores it, and its name is then ours.
    const std::string info = entry + ".trashinfo";
    bool taken = false;
    if (const Status st = trash.info.WriteNewFile(info, text, &taken); !st.ok()) {
      if (taken) continue;
      return Failed(
          st, "TrashInfo { reason: " + Quote("trash info file cannot be written: " + st.message()) +
                  ", item: " + Quote(item) + " }");
    }
    if (const Status st = dir.MoveChild(name, trash.files, entry, &taken); !st.ok()) {
      (void)trash.info.RemoveChild(info, /*directory=*/false);
      if (taken) continue;
      // Another file system than the Trash's: that Trash cannot take it.
      const ErrorKind kind = st.Is(ErrorKind::kOutsideTree) ? ErrorKind::kNoTrash : st.kind();
      return Status::Error(kind,
                           std::string(kPrefix) + "Rename { item: " + Quote(item) +
                               ", error: " + Quote(st.message()) + " }",
                           st.os_detail());
    }
    const auto put_back = [&] {
      if (trash.files.MoveChild(entry, dir, name, &taken).ok()) {
        (void)trash.info.RemoveChild(info, /*directory=*/false);
      }
    };
    // Swapped for another between the look and the move: that one goes back.
    platform::EntryInfo moved;
    if (!trash.files.StatChild(entry, &moved).ok() || !(moved.id == before.id)) {
      put_back();
      return platform::ReplacedStatus();
    }
    // A file system mounted inside meanwhile went with it: back where it
    // was, so that emptying the Trash never reaches it.
    if (Status st_mount = disk.CheckNoMountsBelow(files_path + "/" + entry); !st_mount.ok()) {
      put_back();
      return st_mount.Is(ErrorKind::kMountPoint) ? platform::MountedAt(item) : st_mount;
    }
    Numbers().Given(files_path, name, n);
    if (trashed_at) *trashed_at = files_path + "/" + entry;
    return Status::Ok();
  }
}

}  // namespace vornix
