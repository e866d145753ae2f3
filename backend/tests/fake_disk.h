// An in-memory disk behind the platform seam, for tests that must show a
// race, a full disk or a busy entry exactly rather than hope for it on a
// real tree: folders, files with sizes, blocks and contents, modification
// times, links (followed only where the system's disk would follow them),
// hard links (one object, several names), mount points (a folder that is
// another mount, never entered), identities, and a Trash.
//
// Every call on the disk or on a folder opened from it first tells the hook
// (when set) what it is about to do and to which path; the hook may fail the
// call with a Status of its choosing, or change the tree (swap a folder for
// a link) before the call goes on. Thread-safe: one lock for the whole disk,
// held while the hook runs (the hook may call the disk again).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace vornix::testing {

class FakeDisk final : public platform::Disk {
 public:
  struct Node;

  // What a call is about to do.
  enum class Op {
    kOpen,  // open a folder: by path, a child, beneath, up
    kOpenParent,
    kList,  // the first read of a listing
    kStat,  // look at an entry or at the folder itself
    kRead,  // read a file
    kRemove,
    kWrite,  // make a new file
    kMove,
    kPath,    // a folder's own path, the working folder
    kMounts,  // ask the mount table
    kTrash,   // ask where the Trash is
  };
  // Called before each call with what it does and the path it acts on; a
  // failure is what the call fails with.
  using Hook = std::function<Status(Op op, const std::string& path)>;

  // The uid the Trash folders of volumes are named after.
  static constexpr const char* kUid = "1000";
  // What LocalTimeNow() says.
  static constexpr const char* kNow = "2026-05-04T03:02:01";

  FakeDisk();
  ~FakeDisk() override;

  // Building the tree. Paths are absolute; missing parents are made.
  void Dir(const std::string& path, int64_t modified = 0);
  // A file of `size` bytes (its content `content` when given, the rest
  // zeros); `allocated` bytes on the disk (by default `size` rounded up to
  // 4096), which a sparse file has fewer of.
  void File(const std::string& path, uint64_t size, int64_t modified = 0,
            const std::string& content = {}, int64_t allocated = -1);
  void Link(const std::string& target, const std::string& path, int64_t modified = 0);
  // Another name `path` for the object at `existing`.
  void HardLink(const std::string& existing, const std::string& path);
  // Makes the folder at `path` (made when missing) the root of a file system
  // of its own; with `trash` false, the Trash does not take what lies on it.
  void Mount(const std::string& path, bool trash = true);
  // Shuts the owner out of the folder at `path` until a removal gives the
  // rights back; until then CheckMayRemove says no for its entries.
  void Lock(const std::string& path);
  // The home folder; its Trash is home + "/.local/share/Trash".
  void SetHome(const std::string& home);

  // Changing the tree, also from a hook between two calls.
  // Moves the folder at `path` aside (out of the tree) and puts a link to
  // `target` in its place.
  void SwapForLink(const std::string& path, const std::string& target);
  // Renames `from` to `to` (whose parent must exist).
  void Rename(const std::string& from, const std::string& to);
  // Removes whatever `path` names, with everything below it.
  void Erase(const std::string& path);

  // Looking at the tree. A link at the end is not followed.
  bool Has(const std::string& path);
  platform::EntryKind KindOf(const std::string& path);
  uint64_t SizeOf(const std::string& path);
  std::string ContentOf(const std::string& path);
  // The names in the folder at `path`, in listing order.
  std::vector<std::string> Names(const std::string& path);

  // Marks everything at and below `path`: an operation that lists, looks
  // into, reads, writes or removes anything marked, or moves it, counts as
  // touching it.
  void Guard(const std::string& path);
  uint64_t guarded_touches() const;

  void SetHook(Hook hook);
  // Calls made so far (each one told to the hook first).
  uint64_t calls() const;
  // Folders open now, and at most at once so far.
  int open_dirs() const;
  int most_open() const;
  // At most this many folders open at once (0: no limit); one more fails
  // with EMFILE.
  void SetMaxOpen(int max);

  // platform::Disk.
  platform::DirReader OpenDir(const std::string& path, bool follow_link) override;
  platform::DirReader OpenParent(const std::string& path, std::string* name, bool follow_links,
                                 bool listing) override;
  Status StatFollow(const std::string& path, platform::FileInfo* info) override;
  Status WorkingFolder(std::string* path) override;
  Status CheckNoMountsBelow(const std::string& path) override;
  Status CheckMayRemove(const std::string& path) override;
  Status CheckNotMountPoint(const std::string& path) override;
  std::vector<std::string> OtherPathsOf(const std::string& path, uint64_t mount_id) override;
  std::string HomeTrashPath() override;
  Status CheckTrashTakes(const std::string& path) override;
  Status FindTrash(const platform::DirReader& parent, const std::string& parent_path,
                   const std::string& item, const platform::EntryInfo& info,
                   platform::TrashPlace* place) override;
  std::string LocalTimeNow() override;

 private:
  friend class FakeDir;
  using NodePtr = std::shared_ptr<Node>;

  Status Call(Op op, const std::string& path);
  // The node `path` names, from `from` for a relative path (the root when
  // null); links on the way followed when `follow_way`, at the end when
  // `follow_last`, else a link on the way fails with ELOOP.
  Status Resolve(const std::string& path, bool follow_way, bool follow_last, NodePtr* out,
                 const NodePtr& from = nullptr, int depth = 0);
  NodePtr MustResolve(const std::string& path);
  // The node's path now; empty when it is out of the tree.
  std::string PathOf(const NodePtr& node) const;
  NodePtr MakeNode(platform::EntryKind kind, const NodePtr& parent);
  NodePtr MakeDirs(const std::string& path);
  // Adds `child` as `name` of `dir`.
  void Attach(const NodePtr& dir, const std::string& name, const NodePtr& child);
  NodePtr Detach(const NodePtr& dir, const std::string& name);
  platform::DirReader NewDir(const NodePtr& node, const std::string& path, bool identity,
                             bool listing = true);
  NodePtr MountRootOf(NodePtr node) const;
  void Touch(const NodePtr& node);

  mutable std::recursive_mutex mu_;
  NodePtr root_;
  NodePtr aside_;  // folders swapped out of the tree
  uint64_t next_ino_ = 2;
  uint64_t next_dev_ = 2;
  uint64_t calls_ = 0;
  uint64_t touches_ = 0;
  int open_ = 0;
  int most_open_ = 0;
  int max_open_ = 0;
  std::string home_ = "/home/user";
  Hook hook_;
};

}  // namespace vornix::testing
