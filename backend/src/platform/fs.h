// File-system access for the scanner and the cleaner: directory listing
// relative to an open directory, metadata, existence probes. Every object here
// is owned by one thread at a time; the free functions may be called from any
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vornix::platform {

enum class EntryKind : uint8_t {
  kDirectory,
  kSymlink,  // never followed by a walk
  kOther,    // regular files, FIFOs, sockets, devices: all count as files
};

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct DirEntry {
  std::string_view name;  // valid until the next call of Next()
  EntryKind kind;
  bool has_size;  // size already known (the kind had to be looked up)
  uint64_t size;
};

// One open directory being listed. Entries "." and ".." are never returned.
// Owned by one thread at a time.
class DirReader {
 public:
  DirReader() = default;

  // Opens a directory by path; a link at the end of the path is followed only
  // when follow_link is true. Returns an invalid reader (errno set) on failure.
  static DirReader Open(const std::string& path, bool follow_link);
  // Opens `name` relative to the directory fd `dirfd`, never following a link.
  static DirReader OpenAt(int dirfd, const char* name);
  // Opens the child `name` of this directory, never following a link.
  DirReader OpenChild(const char* name) const { return OpenAt(fd(), name); }

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }

  // The next entry; false at the end of the listing, or on a listing error
  // with errno set (errno is 0 at the end).
  bool Next(DirEntry* entry);
  // Kind and logical size of the entry `name`, without following a link.
  bool Stat(const char* name, EntryKind* kind, uint64_t* size) const;

 private:
  explicit DirReader(int fd);
  bool Fill();

  UniqueFd fd_;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

struct FileInfo {
  bool is_directory;
  uint64_t size;
};

// Opens the directory that holds the last component of `path` (following
// links on the way) and stores that component in `name`. Trailing "/" and
// "/." are ignored. Fails with EINVAL for a path holding a NUL byte, for "/"
// and for a last component "..".
UniqueFd OpenParent(const std::string& path, std::string* name);

// Metadata of a path, following links; nullopt (errno set) when it cannot be had.
std::optional<FileInfo> StatFollow(const std::string& path);
// True when a metadata query of the path, following links, succeeds.
bool Exists(const std::string& path);

}  // namespace vornix::platform
