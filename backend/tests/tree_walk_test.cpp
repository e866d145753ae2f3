// The tree walk on an in-memory disk: its order, its handle budget, a folder
// moved away while the walk had it closed, and running out of handles on
// demand, each shown exactly rather than hoped for on a real tree.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/tree_walk_impl.h"

namespace vornix {
namespace {

using platform::DirEntry;
using platform::EntryKind;
using platform::Identity;

struct Node {
  std::string name;
  EntryKind kind = EntryKind::kDirectory;
  uint64_t size = 0;
  uint64_t ino = 0;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;  // in listing order

  Node* Add(const std::string& n, EntryKind k, uint64_t s = 0);
  Node* Child(std::string_view n) const {
    for (const auto& c : children) {
      if (c->name == n) return c.get();
    }
    return nullptr;
  }
  std::unique_ptr<Node> Remove(Node* c) {
    for (auto it = children.begin(); it != children.end(); ++it) {
      if (it->get() != c) continue;
      std::unique_ptr<Node> out = std::move(*it);
      children.erase(it);
      return out;
    }
    return nullptr;
  }
};

// The disk: its tree, the handles open now and at most, and what it is told
// to do to the walk.
struct Disk {
  Node root;
  uint64_t next_ino = 2;
  int open = 0;
  int most_open = 0;
  int fail_opens = 0;                  // this many child opens fail with EMFILE
  std::function<void(Node*)> on_open;  // called after a folder is opened

  Disk() { root.ino = 1; }
};
Disk* disk = nullptr;  // one per test

Node* Node::Add(const std::string& n, EntryKind k, uint64_t s) {
  auto c = std::make_unique<Node>();
  c->name = n;
  c->kind = k;
  c->size = s;
  c->ino = disk->next_ino++;
  c->parent = this;
  children.push_back(std::move(c));
  return children.back().get();
}

// A directory handle on the disk, with DirReader's operations.
class FakeDir {
 public:
  FakeDir() = default;
  explicit FakeDir(Node* n) : node_(n) {
    if (!n) {
      error_ = platform::OsStatus(ENOENT);
      return;
    }
    id_ = Identity{1, n->ino, 1};
    ++disk->open;
    disk->most_open = std::max(disk->most_open, disk->open);
    // Listings are read when opened, as a buffer would hold them.
    for (const auto& c : n->children) names_.push_back({c->name, c->kind});
    if (disk->on_open) disk->on_open(n);
  }
  static FakeDir Failed(int err) {
    FakeDir d;
    d.error_ = platform::OsStatus(err);
    return d;
  }
  FakeDir(FakeDir&& o) noexcept { *this = std::move(o); }
  FakeDir& operator=(FakeDir&& o) noexcept {
    if (this == &o) return *this;
    Close();
    node_ = std::exchange(o.node_, nullptr);
    error_ = o.error_;
    id_ = o.id_;
    names_ = std::move(o.names_);
    pos_ = o.pos_;
    return *this;
  }
  ~FakeDir() { Close(); }

  bool valid() const { return node_ != nullptr; }
  const Status& error() const { return error_; }
  const Identity& identity() const { return id_; }
  bool Is(const Identity& id) const { return valid() && id_ == id; }
  void ReadIdentity() {}
  int64_t ModifiedTime() const { return 0; }
  void OwnTimeAndAllocated(int64_t* modified, uint64_t* allocated) const {
    if (modified) *modified = 0;
    if (allocated) *allocated = 0;
  }

  bool Next(DirEntry* e) {
    if (pos_ == names_.size()) return false;
    const auto& [name, kind] = names_[pos_++];
    *e = DirEntry{name, kind, false, 0, 0, {}};
    return true;
  }
  bool Stat(std::string_view name, EntryKind* kind, uint64_t* size, int64_t* modified = nullptr,
            platform::DiskUse* = nullptr) const {
    const Node* c = node_ ? node_->Child(name) : nullptr;
    if (!c) return false;
    *kind = c->kind;
    *size = c->size;
    if (modified) *modified = 0;
    return true;
  }
  FakeDir OpenChild(std::string_view name, bool = false, bool = true) const {
    if (!node_) return Failed(EBADF);  // the walk used a handle it had closed
    if (disk->fail_opens > 0) {
      --disk->fail_opens;
      return Failed(EMFILE);
    }
    Node* c = node_->Child(name);
    if (!c) return Failed(ENOENT);
    if (c->kind != EntryKind::kDirectory) return Failed(ENOTDIR);
    return FakeDir(c);
  }
  // Through "..": wherever the folder is now.
  FakeDir OpenUp(size_t levels) const {
    if (!node_) return Failed(EBADF);
    Node* n = node_;
    for (size_t i = 0; i < levels && n; ++i) n = n->parent;
    return FakeDir(n);
  }

 private:
  void Close() {
    if (node_) --disk->open;
    node_ = nullptr;
  }
  Node* node_ = nullptr;
  Status error_;
  Identity id_;
  std::vector<std::pair<std::string, EntryKind>> names_;
  size_t pos_ = 0;
};

using FakeWalk = platform::BasicTreeWalk<FakeDir>;

// Walks the whole disk, entering every folder; returns the items as text:
// "+path" an entry, "-path" a folder left, "!path" an entry not entered.
std::vector<std::string> WalkAll(FakeWalk* walk) {
  std::vector<std::string> out;
  platform::WalkEntry e;
  for (;;) {
    switch (walk->Next(&e)) {
      case FakeWalk::Item::kEnd:
        return out;
      case FakeWalk::Item::kLeave:
        out.push_back("-" + walk->EntryPath());
        continue;
      case FakeWalk::Item::kEntry:
        out.push_back("+" + walk->EntryPath());
        if (e.kind == EntryKind::kDirectory && !walk->Enter().ok()) {
          out.back()[0] = '!';
        }
    }
  }
}

class TreeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { disk = &disk_; }
  void TearDown() override { disk = nullptr; }
  Disk disk_;
};

TEST_F(TreeWalkTest, PreOrderInListingOrderWithALeaveAfterEachFolder) {
  Node* a = disk_.root.Add("a", EntryKind::kDirectory);
  a->Add("x", EntryKind::kOther, 5);
  a->Add("b", EntryKind::kDirectory)->Add("y", EntryKind::kOther, 1);
  a->Add("l", EntryKind::kSymlink);
  disk_.root.Add("c", EntryKind::kDirectory);
  FakeWalk walk(FakeDir(&disk_.root), "/r", {.max_open = 10});
  const std::vector<std::string> want = {"+/r/a",   "+/r/a/x", "+/r/a/b", "+/r/a/b/y", "-/r/a/b",
                                         "+/r/a/l", "-/r/a",   "+/r/c",   "-/r/c"};
  EXPECT_EQ(WalkAll(&walk), want);
  EXPECT_TRUE(walk.status().ok());
  EXPECT_EQ(disk_.open, 0);
}

// A chain deeper than the budget, with a folder left to visit at every level
// (so every closed level must be opened again on the way back).
TEST_F(TreeWalkTest, DeepChainKeepsToTheHandleBudgetAndMissesNothing) {
  for (bool lazy : {false, true}) {
    SCOPED_TRACE(lazy ? "lazy" : "eager");
    disk_ = Disk();
    Node* n = &disk_.root;
    std::vector<std::string> want;
    std::string path = "/r";
    for (int i = 0; i < 30; ++i) {
      Node* d = n->Add("d", EntryKind::kDirectory);
      n->Add("s", EntryKind::kDirectory);
      n = d;
      path += "/d";
    }
    FakeWalk walk(FakeDir(&disk_.root), "/r", {.max_open = 4, .lazy_reopen = lazy});
    const std::vector<std::string> got = WalkAll(&walk);
    EXPECT_TRUE(walk.status().ok()) << walk.status().message();
    EXPECT_LE(disk_.most_open, 5);   // the budget and one to climb from
    EXPECT_EQ(got.size(), 30u * 4);  // d and s entered and left at every level
    for (const std::string& item : got) EXPECT_NE(item[0], '!') << item;
    EXPECT_EQ(got.back(), "-/r/s");
    EXPECT_EQ(disk_.open, 0);
  }
}

// While the walk is deep inside, the subtree below a closed level is moved
// to another parent. Climbing back through ".." leads there: the walk must
// notice the stranger and stop, never listing it as part of the tree.
TEST_F(TreeWalkTest, FolderMovedAwayWhileClosedEndsTheWalk) {
  Node* outside = disk_.root.Add("outside", EntryKind::kDirectory);
  outside->Add("secret", EntryKind::kDirectory);
  Node* tree = disk_.root.Add("tree", EntryKind::kDirectory);
  Node* n = tree;
  std::vector<Node*> levels;
  for (int i = 0; i < 12; ++i) {
    levels.push_back(n);
    Node* d = n->Add("d", EntryKind::kDirectory);
    n->Add("s", EntryKind::kDirectory);
    n = d;
  }
  bool moved = false;
  disk_.on_open = [&](Node* opened) {
    if (moved || opened != n) return;
    // Move tree/d/d/d/d (level 4 and all below it) into outside.
    Node* level4 = levels[4];
    std::unique_ptr<Node> sub = level4->parent->Remove(level4);
    sub->parent = outside;
    outside->children.push_back(std::move(sub));
    moved = true;
  };
  FakeWalk walk(FakeDir(tree), "/r/tree", {.max_open = 3, .lazy_reopen = true});
  const std::vector<std::string> got = WalkAll(&walk);
  ASSERT_TRUE(moved);
  EXPECT_EQ(walk.status().kind(), ErrorKind::kMoved);
  EXPECT_EQ(walk.stopped_at(), "/r/tree/d/d/d");
  for (const std::string& item : got) {
    EXPECT_EQ(item.find("secret"), std::string::npos) << item;
  }
  EXPECT_EQ(disk_.open, 0);
}

TEST_F(TreeWalkTest, RunningOutOfHandlesShedsAndRetriesThenTells) {
  Node* n = &disk_.root;
  for (int i = 0; i < 6; ++i) n = n->Add("d", EntryKind::kDirectory);
  n->Add("f", EntryKind::kOther, 1);
  {
    // A few failures: the walk closes its own handles and goes on.
    disk_.fail_opens = 3;
    FakeWalk walk(FakeDir(&disk_.root), "/r", {.max_open = 10});
    const std::vector<std::string> got = WalkAll(&walk);
    EXPECT_EQ(got.size(), 6u * 2 + 1);
    EXPECT_EQ(got[6], "+/r/d/d/d/d/d/d/f");
  }
  {
    // No handle to be had at all: the folder is reported, not skipped silently.
    disk_.fail_opens = 1 << 20;
    FakeWalk walk(FakeDir(&disk_.root), "/r", {.max_open = 10});
    platform::WalkEntry e;
    ASSERT_EQ(walk.Next(&e), FakeWalk::Item::kEntry);
    const Status st = walk.Enter();
    EXPECT_TRUE(st.Is(ErrorKind::kOutOfHandles)) << st.message();
  }
  EXPECT_EQ(disk_.open, 0);
}

}  // namespace
}  // namespace vornix
