// The record of one found folder, as a scan reports it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "scanner/verdict.h"

namespace vornix {

// One regenerable folder found by a scan. All texts are UTF-8.
struct FoundDir {
  std::string path;
  std::string kind;
  std::string project;
  uint64_t bytes = 0;
  std::vector<std::string> artifacts;  // at most kMaxArtifacts file names
  // False when the folder's native path is not valid text, so that `path`
  // (with U+FFFD in place of the bad bytes) may name another folder.
  bool exact_path = true;
  std::string native_path;  // the path's own bytes, kept when it is not exact
  // Why part of the folder could not be read: for want of file handles, or
  // as it kept moving while measured (its bytes are then short); empty when
  // it was read whole.
  std::string incomplete;
  Verdict verdict = Verdict::kNameOnly;
  // Newest time inside: of every file and link, of the folder itself and of
  // its folders down to two levels below it.
  int64_t modified = 0;
  int64_t project_modified = 0;  // newest time in its project outside found folders
  // Folders inside it (itself included) holding a `.git` entry, native paths.
  std::vector<std::string> repositories;
  // The folder's identity when it was found: a clean given it removes that
  // folder or nothing.
  platform::Identity id;
  // What it takes on the disk, as `du -sB1` counts it: the blocks allocated
  // to everything inside and to the folder itself, each object once however
  // many names it has inside (sparse files by what they hold).
  uint64_t disk_bytes = 0;
  // The part of it a removal gives back: objects with a name outside the
  // folder (in a package store, a snapshot) stay, and count 0.
  uint64_t freeable_bytes = 0;
};

}  // namespace vornix
