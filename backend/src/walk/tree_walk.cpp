#include "walk/tree_walk.h"

#include <chrono>
#include <thread>
#include <utility>

namespace vornix {

using platform::DirEntry;
using platform::DirReader;
using platform::DiskUse;
using platform::EntryKind;

namespace {

// Waits for other threads to give back descriptors: 200 × 1 ms.
constexpr int kOutOfHandlesAttempts = 200;

}  // namespace

void AppendName(std::string* path, std::string_view name) {
  if (path->empty() || path->back() != '/') path->push_back('/');
  path->append(name);
}

TreeWalk::TreeWalk(DirReader start, std::string path, Options options)
    : options_(options), path_(std::move(path)) {
  if (options_.max_open < 2) options_.max_open = 2;
  Frame f;
  f.id = start.identity();
  f.reader = std::move(start);
  f.path_len = path_.size();
  stack_.push_back(std::move(f));
  open_ = 1;
}

bool TreeWalk::NextEntry(Frame* f, WalkEntry* entry) {
  if (f->drained) {
    if (f->next == f->pending.size()) return false;
    const Pending& p = f->pending[f->next++];
    entry->name = p.name;
    entry->kind = p.kind;
    entry->size = p.size;
    entry->modified = p.modified;
    entry->use = p.use;
    return true;
  }
  DirEntry e;
  while (f->reader.Next(&e)) {
    entry->name = e.name;
    entry->kind = e.kind;
    entry->size = e.size;
    entry->modified = e.modified;
    entry->use = e.use;
    // A folder's time is read when it is entered, from the open folder: a
    // second look-up of its name here would cost as much as the opening.
    const bool need_size = e.kind == EntryKind::kOther && options_.file_sizes;
    const bool need_time = options_.modified_times && f->times && e.kind != EntryKind::kDirectory;
    const bool need_use = options_.disk_use && e.kind != EntryKind::kDirectory;
    if ((need_size || need_time || need_use) && !e.has_size) {
      EntryKind now;
      if (f->reader.Stat(e.name, &now, &entry->size, &entry->modified, &entry->use)) {
        // A folder or link keeps the kind it was listed with: a link swapped
        // for a folder meanwhile must not be entered under its name too.
        if (e.kind == EntryKind::kOther) {
          entry->kind = now;
        } else if (now != e.kind) {
          entry->size = 0;
          entry->modified = 0;
          entry->use = DiskUse{};
        }
      } else if (need_size) {
        continue;  // vanished, or a file mounted here
      } else {
        // Unknown (a mount point, say); the entry stays.
        entry->modified = 0;
        entry->use = DiskUse{};
      }
    }
    return true;
  }
  return false;
}

TreeWalk::Item TreeWalk::Next(WalkEntry* entry) {
  for (;;) {
    if (stack_.empty()) return Item::kEnd;
    path_.resize(stack_.back().path_len);
    path_has_entry_ = false;
    if (NextEntry(&stack_.back(), entry)) {
      entry_name_ = entry->name;
      return Item::kEntry;
    }
    if (stack_.size() == 1) {
      stack_.clear();
      return Item::kEnd;
    }
    if (!Leave()) return Item::kEnd;
    entry->name = left_name_;
    entry->kind = EntryKind::kDirectory;
    entry->size = 0;
    entry->modified = 0;
    entry->use = DiskUse{};
    entry_name_ = left_name_;
    return Item::kLeave;
  }
}

// Whether a closed frame still needs its directory's handle: for entering a
// subfolder or looking at a link, or for acting on a folder it holds.
bool TreeWalk::NeedsHandle(const Frame& f) const {
  if (!options_.lazy_reopen) return true;
  for (size_t i = f.next; i < f.pending.size(); ++i) {
    if (f.pending[i].kind != EntryKind::kOther) return true;
  }
  return false;
}

// Pops the finished top frame. A parent that had been closed is reopened
// through ".." when it still needs its handle; else the climb waits, keeping
// the deepest handle left (the anchor) to climb from in one go later.
bool TreeWalk::Leave() {
  Frame& top = stack_.back();
  const size_t parent_at = stack_.size() - 2;
  Frame& parent = stack_[parent_at];
  if (!parent.reader.valid()) {
    if (top.reader.valid()) {
      anchor_ = std::move(top.reader);
      anchor_at_ = stack_.size() - 1;
      --open_;
    }
    if (NeedsHandle(parent)) {
      DirReader up = anchor_.valid() ? anchor_.OpenUp(anchor_at_ - parent_at) : DirReader();
      anchor_ = DirReader();
      if (!up.Is(parent.id)) {
        // Moved out of its parent meanwhile: stop rather than leave the tree.
        status_ = up.valid() || up.error().ok() ? platform::MovedStatus() : up.error();
        stopped_at_ = path_.substr(0, parent.path_len);
        stack_.clear();
        open_ = 0;
        return false;
      }
      parent.reader = std::move(up);
      ++open_;
      first_open_ = parent_at;
    }
  }
  left_name_ = std::move(top.name);
  if (top.reader.valid()) --open_;
  stack_.pop_back();
  if (first_open_ >= stack_.size()) first_open_ = stack_.size() - 1;
  return true;
}

const std::string& TreeWalk::EntryPath() {
  if (!path_has_entry_) {
    path_.resize(stack_.back().path_len);
    AppendName(&path_, entry_name_);
    path_has_entry_ = true;
  }
  return path_;
}

Status TreeWalk::Enter(int64_t* modified, bool entry_times, uint64_t* allocated) {
  const std::string name(entry_name_);  // shedding may move what the view points into
  if (open_ >= options_.max_open) ShedOldest();
  DirReader child;
  for (int attempt = 0;; ++attempt) {
    // Its identity is read only if the walk has to come back to it.
    child = stack_.back().reader.OpenChild(name, options_.restore_access,
                                           /*read_identity=*/false);
    if (child.valid() || !child.error().Is(ErrorKind::kOutOfHandles)) break;
    if (!ShedOldest()) {
      if (attempt >= kOutOfHandlesAttempts) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (!child.valid()) return child.error();
  if (allocated) {
    // One look-up for both.
    child.OwnTimeAndAllocated(options_.modified_times ? modified : nullptr, allocated);
    if (modified && !options_.modified_times) *modified = 0;
  } else if (modified) {
    *modified = options_.modified_times ? child.ModifiedTime() : 0;
  }
  Frame f;
  f.id = child.identity();
  f.reader = std::move(child);
  path_.resize(stack_.back().path_len);
  AppendName(&path_, name);
  f.path_len = path_.size();
  f.name = name;
  f.times = entry_times;
  stack_.push_back(std::move(f));
  ++open_;
  path_has_entry_ = true;  // the entry's path is now the current directory's
  return Status::Ok();
}

// Closes the oldest open directory below the top one, keeping the rest of its
// listing in memory. False when there is none to close.
bool TreeWalk::ShedOldest() {
  // Open frames always form the top of the stack, from first_open_ up.
  if (first_open_ + 1 >= stack_.size()) return false;
  Frame& f = stack_[first_open_++];
  if (f.id.ino == 0) {
    // Its identity is needed to come back to it.
    f.reader.ReadIdentity();
    f.id = f.reader.identity();
  }
  if (!f.drained) {
    WalkEntry e;
    while (NextEntry(&f, &e))
      f.pending.push_back(Pending{std::string(e.name), e.kind, e.size, e.modified, e.use});
    f.drained = true;
  }
  f.reader = DirReader();
  --open_;
  return true;
}

}  // namespace vornix
