/*
 * Keeps a file tree in memory and answers folder and disk operations from it with errno-style
 * failures. A typical operation takes the disk's lock, passes its kind and path through Call, and
 * only then looks names up, so it finds whatever the hook has just changed. NewDir hands out open
 * folders as FakeDir objects that hold the node itself, not its path, so they outlive a rename or
 * removal of the folder. The tree-building methods bypass Call, so they are neither counted nor
 * shown to the hook. The lock must be recursive: hooks and the FakeDir constructor take it again
 * on the same thread.
 */
#include "fake_disk.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/text.h"

namespace vornix::testing {

using platform::DirEntry;
using platform::DirReader;
using platform::DiskUse;
using platform::EntryInfo;
using platform::EntryKind;
using platform::Identity;
using platform::OsStatus;

// One object of the tree. Parents own children through shared pointers and children point back
// weakly, so there is no ownership cycle and an erased subtree is freed once no open folder holds
// it.
struct FakeDisk::Node {
  EntryKind kind = EntryKind::kDirectory;
  uint64_t size = 0;
  uint64_t allocated = 0;
  int64_t modified = 0;
  // Inherited from the parent by MakeNode and renumbered by Mount; two nodes are on the same file
  // system exactly when these are equal.
  uint64_t dev = 1;
  uint64_t ino = 0;
  std::string target;   // of a link
  std::string content;  // of a file
  bool mount_root = false;
  bool trash = true;  // of a mount root: the Trash takes what lies on it
  // Makes opening fail with EACCES; OpenChild with restore_access clears it.
  bool locked = false;
  bool guarded = false;
  // The link count: raised by Attach, lowered by Detach, and 0 for a node not yet in the tree.
  uint64_t names = 0;
  // Of a folder: where it is (its one name), and what it holds.
  std::weak_ptr<Node> parent;
  // Kept only for folders, because a file can have several names and so no single path.
  std::string name;
  // In order of addition, which is also the listing order.
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> children;

  // Exact match on one name, giving the first hit or null. "." and ".." mean nothing here, so
  // callers that walk paths handle them first.
  std::shared_ptr<Node> Child(std::string_view n) const {
    for (const auto& [name, c] : children) {
      if (name == n) return c;
    }
    return nullptr;
  }
};

namespace {

// Whole 4096-byte blocks: 0 stays 0, 1 gives 4096, 4097 gives 8192.
uint64_t RoundUp(uint64_t size) { return (size + 4095) / 4096 * 4096; }

// Adds a slash only where one is missing, so "/" and "a" give "/a", not "//a". An empty dir counts
// as the root.
std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// The names of `path`, without empty ones.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> out;
  // The bound includes path.size() so that the last name is handled like the others; there find
  // gives npos, which min turns into the end of the string. "/a//b/" yields "a" and "b".
  for (size_t pos = 0; pos <= path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    if (end > pos) out.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// A name with a NUL inside cannot be passed to a system call as a C string, so operations refuse
// it rather than look it up.
bool HoldsNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

}  // namespace

// One open folder of the fake disk.
class FakeDir final : public platform::Dir {
 public:
  FakeDir(FakeDisk* disk, std::shared_ptr<FakeDisk::Node> node, std::string path, bool identity,
          bool listing)
      : disk_(disk), node_(std::move(node)), path_(std::move(path)), listing_(listing) {
    // Runs before the lock below, which is fine because NewDir's callers already hold it.
    if (identity) ReadIdentity();
    std::lock_guard lock(disk_->mu_);
    // The new folder is counted first, so the peak includes it.
    disk_->most_open_ = std::max(disk_->most_open_, ++disk_->open_);
  }
  ~FakeDir() override {
    // Takes the disk's lock, so the disk must outlive the folders opened from it.
    std::lock_guard lock(disk_->mu_);
    --disk_->open_;
  }

  // The first call copies the names and kinds, and later calls walk that copy, so entries added or
  // removed midway do not disturb a listing. False means either the end or a failure; error()
  // tells which.
  bool Next(DirEntry* entry) override {
    std::lock_guard lock(disk_->mu_);
    if (!listed_) {
      // Set before anything can fail, so a failed listing is not retried: names_ stays empty and
      // later calls return false with the same error.
      listed_ = true;
      if (!listing_) {
        // A folder opened without listing can still be used to reach its children, but reading it
        // fails as on a descriptor not open for reading.
        error_ = OsStatus(EBADF);
        return false;
      }
      if (Status st = disk_->Call(FakeDisk::Op::kList, path_); !st.ok()) {
        error_ = st;
        return false;
      }
      // Comes after the hook has let the call through, so a listing the hook refuses does not
      // count as a touch.
      disk_->Touch(node_);
      for (const auto& [name, c] : node_->children) names_.push_back({name, c->kind});
    }
    if (pos_ == names_.size()) return false;
    const auto& [name, kind] = names_[pos_++];
    *entry = DirEntry{name, kind, false, 0, 0, {}};
    return true;
  }
  const Status& error() const override { return error_; }
  const Identity& identity() const override { return id_; }
  // The device number also fills the third field, whereas ObjectIdentity and Stat leave that field
  // 0.
  void ReadIdentity() override { id_ = Identity{node_->dev, node_->ino, node_->dev}; }
  Identity ObjectIdentity() const override { return Identity{node_->dev, node_->ino, 0}; }
  uint64_t SelfInListing() override { return node_->ino; }

  // Opens one direct child without following a link or entering a mount. The hook runs before the
  // lookup, so a folder it swaps for a link is seen as a link and fails with ELOOP.
  DirReader OpenChild(std::string_view name, bool restore_access,
                      bool read_identity) const override {
    std::lock_guard lock(disk_->mu_);
    const std::string path = Join(path_, name);
    if (Status st = disk_->Call(FakeDisk::Op::kOpen, path); !st.ok()) return DirReader::Failed(st);
    if (HoldsNul(name)) return DirReader::Failed(platform::NotTextStatus());
    const auto child = node_->Child(name);
    if (!child) return DirReader::Failed(OsStatus(ENOENT));
    if (child->kind == EntryKind::kSymlink) return DirReader::Failed(OsStatus(ELOOP));
    if (child->kind != EntryKind::kDirectory) return DirReader::Failed(OsStatus(ENOTDIR));
    if (child->mount_root) return DirReader::Failed(platform::MountPointStatus());
    if (child->locked && !restore_access) return DirReader::Failed(OsStatus(EACCES));
    // The rights stay restored after this reader is closed: later opens of the same folder succeed
    // without restore_access.
    if (restore_access) child->locked = false;
    return disk_->NewDir(child, path, read_identity || restore_access);
  }
  // Walks several names down without leaving the folder: "..", a link or a mount root on the way
  // stops it. An empty path or "." opens this same folder again. The hook is told once, with the
  // whole joined path, not once per name.
  DirReader OpenBeneath(std::string_view relative) const override {
    std::lock_guard lock(disk_->mu_);
    const std::string rel(relative);
    if (Status st = disk_->Call(FakeDisk::Op::kOpen, Join(path_, rel)); !st.ok()) {
      return DirReader::Failed(st);
    }
    if (HoldsNul(rel)) return DirReader::Failed(platform::NotTextStatus());
    auto at = node_;
    std::string path = path_;
    for (const std::string& n : Split(rel)) {
      if (n == ".") continue;
      if (n == "..") return DirReader::Failed(OsStatus(EXDEV));
      const auto c = at->Child(n);
      if (!c) return DirReader::Failed(OsStatus(ENOENT));
      if (c->kind == EntryKind::kSymlink) return DirReader::Failed(OsStatus(ELOOP));
      if (c->kind != EntryKind::kDirectory) return DirReader::Failed(OsStatus(ENOTDIR));
      // EXDEV here, where OpenChild answers with MountPointStatus for the same case.
      if (c->mount_root) return DirReader::Failed(OsStatus(EXDEV));
      if (c->locked) return DirReader::Failed(OsStatus(EACCES));
      at = c;
      path = Join(path, n);
    }
    return disk_->NewDir(at, path, true);
  }
  // Climbs the parents the nodes have now, not the names in path_, so after a rename it ends up in
  // the new parent. Zero levels reopens the folder itself.
  DirReader OpenUp(size_t levels) const override {
    std::lock_guard lock(disk_->mu_);
    if (Status st = disk_->Call(FakeDisk::Op::kOpen, path_ + "/.."); !st.ok()) {
      return DirReader::Failed(st);
    }
    auto at = node_;
    for (size_t i = 0; i < levels; ++i) {
      if (at == disk_->root_) continue;  // ".." of the root is the root
      auto up = at->parent.lock();
      // No parent is left once the folder, or one above it, has been removed.
      if (!up) return DirReader::Failed(OsStatus(ENOENT));
      at = up;
    }
    const std::string path = disk_->PathOf(at);
    // PathOf is empty for a folder that was swapped aside; the path it was opened by then serves
    // for the hook.
    return disk_->NewDir(at, path.empty() ? path_ : path, true);
  }

  // Describes the entry itself, so a link is reported as a link with the length of its target as
  // size.
  Status StatChild(std::string_view name, EntryInfo* info) const override {
    std::lock_guard lock(disk_->mu_);
    if (Status st = disk_->Call(FakeDisk::Op::kStat, Join(path_, name)); !st.ok()) return st;
    if (HoldsNul(name)) return platform::NotTextStatus();
    disk_->Touch(node_);
    const auto c = node_->Child(name);
    if (!c) return OsStatus(ENOENT);
    *info = EntryInfo{};
    if (c->mount_root) {
      // As the mount table names it: never looked at.
      info->mount_point = true;
      return Status::Ok();
    }
    info->kind = c->kind;
    info->size = c->size;
    info->allocated = c->allocated;
    info->nlink = c->names;
    info->id = Identity{c->dev, c->ino, c->dev};
    info->modified = c->modified;
    return Status::Ok();
  }
  // The short form of StatChild: a missing entry, a mount root and a hook failure all give false
  // and leave the outputs untouched. The last two outputs may be null.
  bool Stat(std::string_view name, EntryKind* kind, uint64_t* size, int64_t* modified,
            DiskUse* use) const override {
    std::lock_guard lock(disk_->mu_);
    if (!disk_->Call(FakeDisk::Op::kStat, Join(path_, name)).ok()) return false;
    disk_->Touch(node_);
    const auto c = node_->Child(name);
    if (!c || c->mount_root) return false;
    *kind = c->kind;
    *size = c->size;
    if (modified) *modified = c->modified;
    if (use) *use = DiskUse{c->allocated, c->names, Identity{c->dev, c->ino, 0}};
    return true;
  }
  int64_t ModifiedTime() const override {
    int64_t modified = 0;
    OwnTimeAndAllocated(&modified, nullptr);
    return modified;
  }
  // Cannot report a failure, so a call the hook refuses yields zeros. Either pointer may be null.
  void OwnTimeAndAllocated(int64_t* modified, uint64_t* allocated) const override {
    std::lock_guard lock(disk_->mu_);
    const bool known = disk_->Call(FakeDisk::Op::kStat, path_).ok();
    if (modified) *modified = known ? node_->modified : 0;
    if (allocated) *allocated = known ? node_->allocated : 0;
  }
  Status ReadChildPrefix(std::string_view name, size_t max, std::string* out,
                         bool follow_link) const override {
    std::lock_guard lock(disk_->mu_);
    // Cleared before the first check, so a failed read leaves nothing from an earlier one.
    out->clear();
    if (Status st = disk_->Call(FakeDisk::Op::kRead, Join(path_, name)); !st.ok()) return st;
    if (HoldsNul(name)) return platform::NotTextStatus();
    disk_->Touch(node_);
    auto c = node_->Child(name);
    if (!c) return OsStatus(ENOENT);
    if (c->mount_root) return platform::MountPointStatus();
    if (c->kind == EntryKind::kSymlink) {
      if (!follow_link) return OsStatus(ELOOP);
      // A relative target starts at this folder, the one holding the link. The result replaces c,
      // so the kind check below judges what the link leads to.
      if (Status st = disk_->Resolve(c->target, true, true, &c, node_); !st.ok()) return st;
      disk_->Touch(c);
    }
    if (c->kind != EntryKind::kOther) return OsStatus(EINVAL);
    *out = c->content.substr(0, max);
    // The stored content may be shorter than the file's size, and the rest reads as zeros. With
    // content "ab", size 10 and max 4, the copy gives 2 bytes and the resize makes it 4.
    if (out->size() < std::min<uint64_t>(max, c->size))
      out->resize(std::min<uint64_t>(max, c->size));
    return Status::Ok();
  }
  // False also for a dangling link, a mount root or a call the hook refuses, as Followed gives
  // null for those.
  bool ChildExists(std::string_view name) const override { return Followed(name) != nullptr; }
  bool ChildIsDirectory(std::string_view name) const override {
    const auto c = Followed(name);
    return c && c->kind == EntryKind::kDirectory;
  }
  // Answers with where the folder is now, which after a rename differs from the path it was opened
  // by. A folder no longer in the tree gives ENOENT.
  Status CanonicalPath(std::string* path) const override {
    std::lock_guard lock(disk_->mu_);
    if (Status st = disk_->Call(FakeDisk::Op::kPath, path_); !st.ok()) return st;
    const std::string now = disk_->PathOf(node_);
    if (now.empty()) return OsStatus(ENOENT);
    *path = now;
    return Status::Ok();
  }

  // Follows unlinkat: with `directory` only an empty folder goes, without it only something that
  // is not a folder.
  Status RemoveChild(std::string_view name, bool directory) const override {
    std::lock_guard lock(disk_->mu_);
    if (Status st = disk_->Call(FakeDisk::Op::kRemove, Join(path_, name)); !st.ok()) return st;
    if (HoldsNul(name)) return platform::NotTextStatus();
    disk_->Touch(node_);
    const auto c = node_->Child(name);
    if (!c) return OsStatus(ENOENT);
    // Ahead of the checks below, so even an attempt that fails counts as touching a guarded entry.
    disk_->Touch(c);
    if (c->mount_root) return OsStatus(EBUSY);
    if (directory) {
      if (c->kind != EntryKind::kDirectory) return OsStatus(ENOTDIR);
      if (!c->children.empty()) return OsStatus(ENOTEMPTY);
    } else if (c->kind == EntryKind::kDirectory) {
      return OsStatus(EISDIR);
    }
    // Drops one name only; other hard links, and folders still open on the node, keep it alive.
    disk_->Detach(node_, std::string(name));
    return Status::Ok();
  }
  // Creates and never overwrites. `taken` is only ever set to true, so the caller must start it as
  // false. The new file's modification time is 0.
  Status WriteNewFile(std::string_view name, std::string_view bytes, bool* taken) const override {
    std::lock_guard lock(disk_->mu_);
    if (Status st = disk_->Call(FakeDisk::Op::kWrite, Join(path_, name)); !st.ok()) return st;
    if (HoldsNul(name)) return platform::NotTextStatus();
    disk_->Touch(node_);
    if (node_->Child(name)) {
      *taken = true;
      return OsStatus(EEXIST);
    }
    const auto file = disk_->MakeNode(EntryKind::kOther, node_);
    file->content = std::string(bytes);
    file->size = bytes.size();
    file->allocated = RoundUp(bytes.size());
    disk_->Attach(node_, std::string(name), file);
    return Status::Ok();
  }
  // Renames within one file system, also from one open folder to another. The checks all come
  // before the Detach, so a failed move leaves the tree as it was. `taken` is set only when the
  // new name exists, and the hook is told only the source path.
  Status MoveChild(std::string_view name, const DirReader& to, std::string_view to_name,
                   bool* taken) const override {
    std::lock_guard lock(disk_->mu_);
    if (Status st = disk_->Call(FakeDisk::Op::kMove, Join(path_, name)); !st.ok()) return st;
    // The target must be an open folder of this very disk, since its node is needed to attach the
    // entry.
    const auto* target = dynamic_cast<const FakeDir*>(to.get());
    if (target == nullptr || target->disk_ != disk_) return OsStatus(EXDEV);
    disk_->Touch(node_);
    disk_->Touch(target->node_);
    const auto c = node_->Child(name);
    if (!c) return OsStatus(ENOENT);
    disk_->Touch(c);
    if (c->mount_root) return OsStatus(EBUSY);
    // As rename(2) does, refuses to cross file systems.
    if (c->dev != target->node_->dev) return OsStatus(EXDEV);
    if (target->node_->Child(to_name)) {
      *taken = true;
      return OsStatus(EEXIST);
    }
    // `c` holds the node between these two steps, when no folder lists it.
    disk_->Detach(node_, std::string(name));
    disk_->Attach(target->node_, std::string(to_name), c);
    return Status::Ok();
  }

 private:
  // The child `name` with a link at the end followed; null when there is none.
  std::shared_ptr<FakeDisk::Node> Followed(std::string_view name) const {
    // Takes the lock itself because its two callers do not.
    std::lock_guard lock(disk_->mu_);
    if (!disk_->Call(FakeDisk::Op::kStat, Join(path_, name)).ok()) return nullptr;
    auto c = node_->Child(name);
    if (!c || c->mount_root) return nullptr;
    if (c->kind == EntryKind::kSymlink && !disk_->Resolve(c->target, true, true, &c, node_).ok()) {
      return nullptr;
    }
    return c;
  }

  FakeDisk* disk_;
  // Shared, so the node survives its removal from the tree while this folder is open, much as an
  // open descriptor keeps a directory.
  std::shared_ptr<FakeDisk::Node> node_;
  std::string path_;  // as it was opened, for the hook
  bool listing_;
  // Stays at its default until ReadIdentity runs.
  Identity id_;
  Status error_;
  bool listed_ = false;
  // The copy made by the first Next, with pos_ as the next entry to hand out.
  std::vector<std::pair<std::string, EntryKind>> names_;
  size_t pos_ = 0;
};

// The root takes inode 1 and the folder for swapped-out entries takes 2, so the first node a test
// makes gets 3.
FakeDisk::FakeDisk() {
  root_ = std::make_shared<Node>();
  root_->ino = 1;
  // The root is not marked as a mount; PathOf and MountRootOf recognise it by comparing with
  // root_.
  root_->mount_root = false;
  root_->allocated = 4096;
  // Set by hand, because the root is never attached to anything.
  root_->names = 1;
  aside_ = std::make_shared<Node>();
  aside_->ino = next_ino_++;
}

FakeDisk::~FakeDisk() = default;

// The gate for counting and for the hook; the caller must hold the lock. A hook that itself uses
// an operation passing through here is called again for it, so it must guard against endless
// recursion.
Status FakeDisk::Call(Op op, const std::string& path) {
  ++calls_;
  return hook_ ? hook_(op, path) : Status::Ok();
}

void FakeDisk::Touch(const NodePtr& node) {
  if (node && node->guarded) ++touches_;
}

// The node is not in the tree until Attach is called. Taking the parent's device number puts
// whatever is made below a mount on that mount.
FakeDisk::NodePtr FakeDisk::MakeNode(EntryKind kind, const NodePtr& parent) {
  auto n = std::make_shared<Node>();
  n->kind = kind;
  n->ino = next_ino_++;
  n->dev = parent ? parent->dev : 1;
  if (kind == EntryKind::kDirectory) n->allocated = 4096;
  return n;
}

// Does not look for an existing entry of the same name, so callers detach or check first; Child
// would go on finding the older one.
void FakeDisk::Attach(const NodePtr& dir, const std::string& name, const NodePtr& child) {
  dir->children.emplace_back(name, child);
  ++child->names;
  if (child->kind == EntryKind::kDirectory) {
    child->parent = dir;
    child->name = name;
  }
}

// Gives back the node so that it can be attached elsewhere; null when the name is not there.
FakeDisk::NodePtr FakeDisk::Detach(const NodePtr& dir, const std::string& name) {
  for (auto it = dir->children.begin(); it != dir->children.end(); ++it) {
    if (it->first != name) continue;
    NodePtr c = it->second;
    dir->children.erase(it);
    --c->names;
    // Without a parent, PathOf reports the folder, and whatever lies below it, as out of the tree.
    if (c->kind == EntryKind::kDirectory) c->parent.reset();
    return c;
  }
  return nullptr;
}

// Gathers names from the node upwards and joins them in reverse: "b" then "a" become "/a/b". Works
// for folders only, since other nodes have no parent set.
std::string FakeDisk::PathOf(const NodePtr& node) const {
  std::vector<std::string> names;
  NodePtr at = node;
  while (at != root_) {
    NodePtr up = at->parent.lock();
    if (!up) return {};
    names.push_back(at->name);
    at = up;
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) out += "/" + *it;
  return out.empty() ? "/" : out;
}

// Walks the path one name at a time, calling itself for each link. It ignores locks and mount
// roots, so callers that care must check the node they get. `out` is written only on success.
Status FakeDisk::Resolve(const std::string& path, bool follow_way, bool follow_last, NodePtr* out,
                         const NodePtr& from, int depth) {
  if (HoldsNul(path)) return OsStatus(EINVAL);
  if (path.empty()) return OsStatus(ENOENT);
  // Ends link cycles: a chain of 40 links, each pointing to the next, resolves, and one of 41
  // fails.
  if (depth > 40) return OsStatus(ELOOP);
  NodePtr at = path[0] == '/' || !from ? root_ : from;
  const std::vector<std::string> names = Split(path);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    const bool last = i + 1 == names.size();
    if (at->kind != EntryKind::kDirectory) return OsStatus(ENOTDIR);
    if (n == ".") continue;
    // Goes to the real parent of the node reached so far. If /l links to /x/y, then /l/.. is /x,
    // not the root.
    if (n == "..") {
      if (at != root_) {
        NodePtr up = at->parent.lock();
        if (!up) return OsStatus(ENOENT);
        at = up;
      }
      continue;
    }
    NodePtr c = at->Child(n);
    if (!c) return OsStatus(ENOENT);
    // A link at the end with follow_last false skips this block and is itself the result.
    if (c->kind == EntryKind::kSymlink && !(last && !follow_last)) {
      if (!(last ? follow_last : follow_way)) return OsStatus(ELOOP);
      // A relative target starts at `at`, the folder holding the link. Links inside the target are
      // followed whatever the caller asked for.
      if (Status st = Resolve(c->target, true, true, &c, at, depth + 1); !st.ok()) return st;
    }
    at = c;
  }
  *out = at;
  return Status::Ok();
}

// Gives null, not a failure, when nothing is there. Links on the way are followed, but one at the
// end is returned as itself.
FakeDisk::NodePtr FakeDisk::MustResolve(const std::string& path) {
  NodePtr n;
  if (!Resolve(path, true, false, &n).ok()) return nullptr;
  return n;
}

// Takes names literally: links are not followed, and ".." would become a folder of that name, so
// paths must be plain. "/" gives the root.
FakeDisk::NodePtr FakeDisk::MakeDirs(const std::string& path) {
  NodePtr at = root_;
  for (const std::string& n : Split(path)) {
    NodePtr c = at->Child(n);
    if (!c) {
      c = MakeNode(EntryKind::kDirectory, at);
      Attach(at, n, c);
    }
    at = c;
  }
  return at;
}

namespace {

// "/a/b" splits into "/a" and "b", and "/a" into "/" and "a". The path needs a slash and must not
// end in one, or the name comes out empty.
std::pair<std::string, std::string> ParentAndName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

// On an existing folder this only sets the time. Parents made on the way get time 0.
void FakeDisk::Dir(const std::string& path, int64_t modified) {
  std::lock_guard lock(mu_);
  MakeDirs(path)->modified = modified;
}

void FakeDisk::File(const std::string& path, uint64_t size, int64_t modified,
                    const std::string& content, int64_t allocated) {
  std::lock_guard lock(mu_);
  const auto [dir, name] = ParentAndName(path);
  const NodePtr parent = MakeDirs(dir);
  // Replaces an entry of that name with a new node, which has a new inode and goes to the end of
  // the listing.
  Detach(parent, name);
  const NodePtr f = MakeNode(EntryKind::kOther, parent);
  // The size is never below the content's: size 2 with content "hello" gives 5.
  f->size = std::max<uint64_t>(size, content.size());
  f->content = content;
  f->modified = modified;
  // Any negative value asks for the default; 0 is a real value, for a file without blocks.
  f->allocated = allocated < 0 ? RoundUp(f->size) : static_cast<uint64_t>(allocated);
  Attach(parent, name, f);
}

// The target is stored as given and not checked, so a link may dangle or form a loop.
void FakeDisk::Link(const std::string& target, const std::string& path, int64_t modified) {
  std::lock_guard lock(mu_);
  const auto [dir, name] = ParentAndName(path);
  const NodePtr parent = MakeDirs(dir);
  Detach(parent, name);
  const NodePtr l = MakeNode(EntryKind::kSymlink, parent);
  l->target = target;
  l->size = target.size();
  l->modified = modified;
  Attach(parent, name, l);
}

// Both names share one node, so its count becomes 2 and a change through either shows in both.
// `existing` must be there, and `path` should be free.
void FakeDisk::HardLink(const std::string& existing, const std::string& path) {
  std::lock_guard lock(mu_);
  const NodePtr n = MustResolve(existing);
  const auto [dir, name] = ParentAndName(path);
  Attach(MakeDirs(dir), name, n);
}

void FakeDisk::Mount(const std::string& path, bool trash) {
  std::lock_guard lock(mu_);
  const NodePtr n = MakeDirs(path);
  n->mount_root = true;
  n->trash = trash;
  // Everything made below it already lies on it too.
  const uint64_t dev = next_dev_++;
  std::vector<NodePtr> todo{n};
  while (!todo.empty()) {
    NodePtr at = todo.back();
    todo.pop_back();
    at->dev = dev;
    for (const auto& [name, c] : at->children) {
      // A mount made earlier below this one keeps its own device number, along with what lies on
      // it.
      if (!c->mount_root) todo.push_back(c);
    }
  }
}

// The folder must already exist; unlike Mount, this does not make it.
void FakeDisk::Lock(const std::string& path) {
  std::lock_guard lock(mu_);
  MustResolve(path)->locked = true;
}

void FakeDisk::SetHome(const std::string& home) {
  std::lock_guard lock(mu_);
  // Only changes where the home is looked for and makes the folder; the Trash itself is made by
  // FindTrash.
  home_ = home;
  MakeDirs(home);
}

void FakeDisk::SwapForLink(const std::string& path, const std::string& target) {
  std::lock_guard lock(mu_);
  const auto [dir, name] = ParentAndName(path);
  const NodePtr parent = MustResolve(dir);
  const NodePtr moved = Detach(parent, name);
  // Kept in aside_ so that folders already open on it still see its entries. The inode counter
  // merely supplies a name that is unique there.
  if (moved) Attach(aside_, std::to_string(next_ino_++), moved);
  const NodePtr l = MakeNode(EntryKind::kSymlink, parent);
  l->target = target;
  l->size = target.size();
  Attach(parent, name, l);
}

// Moves the node with its inode and contents, without the hook or the checks MoveChild makes, so
// `to` should be free. Nothing happens when `from` is missing.
void FakeDisk::Rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mu_);
  const auto [from_dir, from_name] = ParentAndName(from);
  const auto [to_dir, to_name] = ParentAndName(to);
  const NodePtr n = Detach(MustResolve(from_dir), from_name);
  if (n) Attach(MustResolve(to_dir), to_name, n);
}

void FakeDisk::Erase(const std::string& path) {
  std::lock_guard lock(mu_);
  const auto [dir, name] = ParentAndName(path);
  // A missing parent or name is not an error.
  if (const NodePtr parent = MustResolve(dir)) Detach(parent, name);
}

bool FakeDisk::Has(const std::string& path) {
  std::lock_guard lock(mu_);
  return MustResolve(path) != nullptr;
}

EntryKind FakeDisk::KindOf(const std::string& path) {
  std::lock_guard lock(mu_);
  return MustResolve(path)->kind;
}

uint64_t FakeDisk::SizeOf(const std::string& path) {
  std::lock_guard lock(mu_);
  return MustResolve(path)->size;
}

std::string FakeDisk::ContentOf(const std::string& path) {
  std::lock_guard lock(mu_);
  const NodePtr n = MustResolve(path);
  return n ? n->content : std::string();
}

std::vector<std::string> FakeDisk::Names(const std::string& path) {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  if (const NodePtr n = MustResolve(path)) {
    for (const auto& [name, c] : n->children) out.push_back(name);
  }
  return out;
}

// Marks the nodes, not the paths: a marked entry stays marked when moved, and one made later below
// `path` is not. Mounts below are marked too.
void FakeDisk::Guard(const std::string& path) {
  std::lock_guard lock(mu_);
  std::vector<NodePtr> todo{MustResolve(path)};
  while (!todo.empty()) {
    NodePtr n = todo.back();
    todo.pop_back();
    n->guarded = true;
    for (const auto& [name, c] : n->children) todo.push_back(c);
  }
}

uint64_t FakeDisk::guarded_touches() const {
  std::lock_guard lock(mu_);
  return touches_;
}

void FakeDisk::SetHook(Hook hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

uint64_t FakeDisk::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

int FakeDisk::open_dirs() const {
  std::lock_guard lock(mu_);
  return open_;
}

int FakeDisk::most_open() const {
  std::lock_guard lock(mu_);
  return most_open_;
}

// Folders already open are not closed; the limit applies from the next open.
void FakeDisk::SetMaxOpen(int max) {
  std::lock_guard lock(mu_);
  max_open_ = max;
}

// The one place where folders are opened, so the limit holds for all of them. The caller must hold
// the lock, or open_ could change between the check and the constructor.
DirReader FakeDisk::NewDir(const NodePtr& node, const std::string& path, bool identity,
                           bool listing) {
  if (max_open_ > 0 && open_ >= max_open_) return DirReader::Failed(OsStatus(EMFILE));
  return DirReader(std::make_unique<FakeDir>(this, node, path, identity, listing));
}

DirReader FakeDisk::OpenDir(const std::string& path, bool follow_link) {
  std::lock_guard lock(mu_);
  if (Status st = Call(Op::kOpen, path); !st.ok()) return DirReader::Failed(st);
  NodePtr n;
  // After the hook, so a path it has just changed is resolved anew.
  if (Status st = Resolve(path, true, follow_link, &n); !st.ok()) return DirReader::Failed(st);
  if (n->kind == EntryKind::kSymlink) return DirReader::Failed(OsStatus(ELOOP));
  if (n->kind != EntryKind::kDirectory) return DirReader::Failed(OsStatus(ENOTDIR));
  // Unlike OpenChild, this opens a mount root, as the path was asked for by name.
  if (n->locked) return DirReader::Failed(OsStatus(EACCES));
  return NewDir(n, path, true);
}

// Splits the path textually, then opens the folder holding the last name. "/a/b/" gives name "b"
// and parent "/a"; a bare "b" gives the root as parent. The last name itself need not exist.
DirReader FakeDisk::OpenParent(const std::string& given, std::string* name, bool follow_links,
                               bool listing) {
  std::lock_guard lock(mu_);
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::vector<std::string> names = Split(path);
  const bool dot_dot = std::find(names.begin(), names.end(), "..") != names.end();
  // Refused before Call, so such paths are neither counted nor shown to the hook. "/" ends here
  // too, because its name is empty.
  if (HoldsNul(path) || name->empty() || *name == "." || dot_dot) {
    return DirReader::Failed(OsStatus(EINVAL));
  }
  if (Status st = Call(Op::kOpenParent, path); !st.ok()) return DirReader::Failed(st);
  std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (parent[0] != '/') parent = "/" + parent;  // the working folder is the root
  NodePtr n;
  if (Status st = Resolve(parent, follow_links, follow_links, &n); !st.ok()) {
    return DirReader::Failed(st);
  }
  if (n->kind == EntryKind::kSymlink) return DirReader::Failed(OsStatus(ELOOP));
  if (n->kind != EntryKind::kDirectory) return DirReader::Failed(OsStatus(ENOTDIR));
  // A locked folder can still be opened without listing; Next then fails with EBADF.
  if (n->locked && listing) return DirReader::Failed(OsStatus(EACCES));
  return NewDir(n, parent, true, listing);
}

// A link at the end is followed, so a dangling one fails with ENOENT.
Status FakeDisk::StatFollow(const std::string& path, platform::FileInfo* info) {
  std::lock_guard lock(mu_);
  if (Status st = Call(Op::kStat, path); !st.ok()) return st;
  NodePtr n;
  if (Status st = Resolve(path, true, true, &n); !st.ok()) return st;
  *info = platform::FileInfo{n->kind == EntryKind::kDirectory, n->size};
  return Status::Ok();
}

Status FakeDisk::WorkingFolder(std::string* path) {
  std::lock_guard lock(mu_);
  if (Status st = Call(Op::kPath, "."); !st.ok()) return st;
  *path = "/";
  return Status::Ok();
}

Status FakeDisk::CheckNoMountsBelow(const std::string& path) {
  std::lock_guard lock(mu_);
  if (Status st = Call(Op::kMounts, path); !st.ok()) return st;
  NodePtr n;
  // A path that leads nowhere, or to a link, has nothing below it that could be a mount.
  if (!Resolve(path, true, false, &n).ok() || n->kind == EntryKind::kSymlink) return Status::Ok();
  std::string shown = path;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  if (n->mount_root) return platform::MountedAt(shown);
  // Depth first, in listing order, never through a link.
  std::vector<std::pair<NodePtr, std::string>> todo{{n, shown}};
  while (!todo.empty()) {
    // Copied, because pop_back destroys the element.
    auto [at, at_path] = todo.back();
    todo.pop_back();
    // Walked backwards so that the stack gives back the folder listed first.
    for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) {
      const NodePtr& c = it->second;
      if (c->mount_root) return platform::MountedAt(Join(at_path, it->first));
      if (c->kind == EntryKind::kDirectory) todo.push_back({c, Join(at_path, it->first)});
    }
  }
  return Status::Ok();
}

// Removing an entry needs rights on the folder holding it, so the parent's lock counts, not the
// entry's own. A parent that does not resolve raises no objection here.
Status FakeDisk::CheckMayRemove(const std::string& path) {
  std::lock_guard lock(mu_);
  if (Status st = Call(Op::kStat, path); !st.ok()) return st;
  NodePtr n;
  if (!Resolve(ParentAndName(path).first, true, true, &n).ok()) return Status::Ok();
  return n->locked ? OsStatus(EACCES) : Status::Ok();
}

Status FakeDisk::CheckNotMountPoint(const std::string& path) {
  std::lock_guard lock(mu_);
  if (Status st = Call(Op::kMounts, path); !st.ok()) return st;
  NodePtr n;
  // A link that points to a mount root is not one itself, so the last link is not followed.
  if (Resolve(path, true, false, &n).ok() && n->mount_root) return platform::MountedAt(path);
  return Status::Ok();
}

std::vector<std::string> FakeDisk::OtherPathsOf(const std::string&, uint64_t) { return {}; }

std::string FakeDisk::HomeTrashPath() {
  std::lock_guard lock(mu_);
  return home_ + "/.local/share/Trash";
}

// Climbs to the nearest mount root, or to the root when there is none. Pass a folder: other nodes
// have no parent to climb to.
FakeDisk::NodePtr FakeDisk::MountRootOf(NodePtr node) const {
  while (node != root_ && !node->mount_root) {
    NodePtr up = node->parent.lock();
    // Out of the tree: the topmost folder still reachable is the answer.
    if (!up) break;
    node = up;
  }
  return node;
}

Status FakeDisk::CheckTrashTakes(const std::string& path) {
  std::lock_guard lock(mu_);
  if (Status st = Call(Op::kTrash, path); !st.ok()) return st;
  NodePtr n;
  const auto [dir, name] = ParentAndName(path);
  if (Status st = Resolve(dir, true, true, &n); !st.ok()) return st;
  if (!n->Child(name)) return OsStatus(ENOENT);
  // Judged by the folder holding the entry, so an entry that is itself a mount root goes by the
  // file system it is mounted on.
  if (!MountRootOf(n)->trash) {
    return Status::Error(ErrorKind::kNoTrash, "Trash operation failed: the Trash does not take it");
  }
  return Status::Ok();
}

// Picks the home Trash when the item is on the home folder's file system, else a Trash at the top
// of the item's own mount, so that moving it there does not cross devices. Makes the folders when
// missing and returns both of them open.
Status FakeDisk::FindTrash(const DirReader& parent, const std::string&, const std::string& item,
                           const EntryInfo& info, platform::TrashPlace* place) {
  std::lock_guard lock(mu_);
  if (Status st = Call(Op::kTrash, item); !st.ok()) return st;
  const NodePtr home = MustResolve(home_);
  std::string trash;
  if (home && home->dev == info.id.dev) {
    trash = home_ + "/.local/share/Trash";
    place->relative_to.clear();
  } else {
    // Takes the lock again and passes through Call, so on this branch the hook sees kTrash twice
    // for one item.
    if (Status st = CheckTrashTakes(item); !st.ok()) return st;
    const auto* dir = dynamic_cast<const FakeDir*>(parent.get());
    if (dir == nullptr) return Status::Error(ErrorKind::kNoTrash, "not this disk's");
    std::string canonical;
    if (Status st = parent.CanonicalPath(&canonical); !st.ok()) return st;
    // The parent's path is taken as it is now, so a rename since it was opened does not lead to
    // the wrong mount.
    NodePtr at;
    if (Status st = Resolve(canonical, false, false, &at); !st.ok()) return st;
    const std::string top = PathOf(MountRootOf(at));
    // A mount at /mnt/usb gives /mnt/usb/.Trash-1000, and relative_to becomes /mnt/usb.
    trash = Join(top, std::string(".Trash-") + kUid);
    place->relative_to = top;
  }
  MakeDirs(trash + "/files");
  MakeDirs(trash + "/info");
  // Both folders stay open together and count against SetMaxOpen, so either can fail with EMFILE;
  // that is checked once `place` is filled in.
  place->files = NewDir(MustResolve(trash + "/files"), trash + "/files", true);
  place->info = NewDir(MustResolve(trash + "/info"), trash + "/info", true);
  place->path = trash;
  if (!place->files.valid()) return place->files.error();
  if (!place->info.valid()) return place->info.error();
  return Status::Ok();
}

// A fixed time, so that tests can compare whatever is stamped with it exactly.
std::string FakeDisk::LocalTimeNow() { return kNow; }

}  // namespace vornix::testing
