// Measuring one folder: the record of a found folder, and the size of
// everything below a path.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "scanner/tally.h"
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

// The logical size of everything below `path`. The path itself is followed
// when it is a link; nothing below it is. A path that is not a directory
// measures as its own size; one that cannot be reached measures 0. When
// `artifacts` is given, the names of the first kMaxArtifacts artifact files
// in walk order are appended to it. Runs on the calling thread and keeps at
// most 10 directory fds open. Mount points below the path are not entered.
uint64_t MeasureTree(const std::string& path, std::vector<std::string>* artifacts);

// Measures the found folder `path` into `tally` (which says what to collect),
// never following a link at its end; when `id` is given it must still be
// that directory, else nothing is added. Besides sizes it gathers the newest
// modification time (see FoundDir::modified) and the signs in the
// folder's own listing. The walk of a large folder is split across the work
// pool's threads. No folder is counted twice: a walk that reaches one again
// (moved or exchanged meanwhile) is done again, up to 3 walks in all; the
// last one's figure leaves out what it met twice and is told in the tally's
// `incomplete` (platform::MovedStatus()). Call it from a pool task or any
// thread.
void TallyFound(const std::string& path, std::optional<platform::Identity> id, Tally* tally);

// The same, for the size and artifacts alone.
uint64_t MeasureFound(const std::string& path, std::optional<platform::Identity> id,
                      std::vector<std::string>* artifacts, std::string* incomplete = nullptr,
                      std::stop_token stop = {});

}  // namespace vornix
