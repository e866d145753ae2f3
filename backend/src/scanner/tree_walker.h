// A depth-first, pre-order walk below one directory that never follows a
// symbolic link, never opens a file and keeps a bounded number of directory
// fds open. Explicit stack: trees thousands of levels deep are fine.
//
// The visitor is called on the walking thread:
//   bool EnterDir(std::string_view name, const std::string& path)
//       a directory entry; `path` is its full path. Return true to walk it.
//   void File(std::string_view name, uint64_t size)
//       an entry that is neither a directory nor a symbolic link, with its
//       logical size; only called when Visitor::kWantsFiles is true.
// Entries that vanish or cannot be read, and directories that cannot be
// opened, are skipped silently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "scanner/paths.h"

namespace vornix {

template <class Visitor>
class TreeWalker {
 public:
  TreeWalker(Visitor* visitor, size_t max_open) : visitor_(visitor), max_open_(max_open) {}

  // Walks below `dir`, which is open and whose path is `path`.
  void Walk(platform::DirReader dir, std::string path) {
    path_ = std::move(path);
    stack_.clear();
    stack_.push_back(Frame{std::move(dir), {}, 0, path_.size(), false});
    open_ = 1;
    while (!stack_.empty()) Step();
  }

 private:
  struct Pending {
    std::string name;
    platform::EntryKind kind;
    uint64_t size;
  };
  struct Frame {
    platform::DirReader reader;  // invalid once drained
    std::vector<Pending> pending;
    size_t next;
    size_t path_len;
    bool drained;
  };

  void Step() {
    const size_t top = stack_.size() - 1;
    std::string_view name;
    platform::EntryKind kind;
    uint64_t size = 0;
    bool has_size = false;
    {
      Frame& f = stack_[top];
      if (f.drained) {
        if (f.next == f.pending.size()) return Pop();
        const Pending& p = f.pending[f.next++];
        name = p.name;
        kind = p.kind;
        size = p.size;
        has_size = true;
      } else {
        platform::DirEntry e;
        if (!f.reader.Next(&e)) return Pop();
        name = e.name;
        kind = e.kind;
        size = e.size;
        has_size = e.has_size;
      }
    }
    switch (kind) {
      case platform::EntryKind::kSymlink:
        return;
      case platform::EntryKind::kOther:
        if constexpr (Visitor::kWantsFiles) {
          if (!has_size) {
            platform::EntryKind now;
            // Names straight from the listing are NUL-terminated.
            if (!stack_[top].reader.Stat(name.data(), &now, &size)) return;
            if (now != platform::EntryKind::kOther) return;  // replaced meanwhile
          }
          visitor_->File(name, size);
        }
        return;
      case platform::EntryKind::kDirectory:
        return Enter(top, name);
    }
  }

  void Enter(size_t top, std::string_view name) {
    path_.resize(stack_[top].path_len);
    const size_t name_at = path_.size() + (path_.empty() || path_.back() != '/' ? 1 : 0);
    AppendComponent(&path_, name);
    if (!visitor_->EnterDir(name, path_)) return;
    // The name may live in the reader's buffer: from here on use path_.
    if (open_ >= max_open_) DrainOldest();
    platform::DirReader child = stack_[top].drained
                                    ? platform::DirReader::Open(path_, /*follow_link=*/false)
                                    : stack_[top].reader.OpenChild(path_.c_str() + name_at);
    if (!child.valid()) return;
    stack_.push_back(Frame{std::move(child), {}, 0, path_.size(), false});
    ++open_;
  }

  void Pop() {
    if (!stack_.back().drained) --open_;
    stack_.pop_back();
  }

  // Reads the rest of the oldest open listing into memory and closes it.
  void DrainOldest() {
    for (Frame& f : stack_) {
      if (f.drained) continue;
      platform::DirEntry e;
      while (f.reader.Next(&e)) {
        uint64_t size = e.size;
        platform::EntryKind kind = e.kind;
        if (kind == platform::EntryKind::kSymlink) continue;
        if (kind == platform::EntryKind::kOther) {
          if constexpr (!Visitor::kWantsFiles) continue;
          if (!e.has_size) {
            const std::string n(e.name);
            if (!f.reader.Stat(n.c_str(), &kind, &size) || kind != platform::EntryKind::kOther)
              continue;
          }
        }
        f.pending.push_back(Pending{std::string(e.name), kind, size});
      }
      f.reader = platform::DirReader();
      f.drained = true;
      --open_;
      return;
    }
  }

  Visitor* visitor_;
  size_t max_open_;
  std::string path_;
  std::vector<Frame> stack_;
  size_t open_ = 0;
};

}  // namespace vornix
