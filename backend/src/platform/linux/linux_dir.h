// The system disk's directories as the Linux files of the platform layer
// make and use them. Internal to the platform layer.
#pragma once

#include "core/status.h"
#include "platform/fs.h"

namespace vornix::platform::sys {

// A reader over the open directory `fd`, which it takes (or, when `fd` is
// negative, the failure `error`); with `look_up_mounts`, the reader learns
// from the table which names below it are mount points.
DirReader ReaderFromFd(int fd, Status error, bool look_up_mounts = true);

// The descriptor of a reader of the system's disk; -1 for an invalid one or
// one of another disk. It stays the reader's.
int FdOf(const DirReader& reader);

}  // namespace vornix::platform::sys

namespace vornix::platform::sys {

// The system's disk. Its parts live in the files of their subject:
// fs_linux.cpp, mounts_linux.cpp, trash_linux.cpp.
class LinuxDisk final : public Disk {
 public:
  DirReader OpenDir(const std::string& path, bool follow_link) override;
  DirReader OpenParent(const std::string& path, std::string* name, bool follow_links,
                       bool listing) override;
  Status StatFollow(const std::string& path, FileInfo* info) override;
  Status WorkingFolder(std::string* path) override;
  Status CheckNoMountsBelow(const std::string& path) override;
  Status CheckMayRemove(const std::string& path) override;
  Status CheckNotMountPoint(const std::string& path) override;
  std::vector<std::string> OtherPathsOf(const std::string& path, uint64_t mount_id) override;
  std::string HomeTrashPath() override;
  Status CheckTrashTakes(const std::string& path) override;
  Status FindTrash(const DirReader& parent, const std::string& parent_path, const std::string& item,
                   const EntryInfo& info, TrashPlace* place) override;
  std::string LocalTimeNow() override;
};

}  // namespace vornix::platform::sys
