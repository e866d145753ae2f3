// Progress reporting from the scanner and the cleaner to whoever runs them.
#pragma once

#include <cstdint>
#include <string>

namespace vornix {

// The payload of both progress events; field order is the order of the keys
// in its JSON text.
struct Progress {
  std::string phase;  // "discover", "size" or "delete"
  uint64_t done = 0;
  uint64_t total = 0;
  std::string current;  // UTF-8 text
  uint64_t found = 0;
  uint64_t bytes_so_far = 0;
  uint64_t visited = 0;
};

inline constexpr char kScanProgress[] = "scan-progress";
inline constexpr char kDeleteProgress[] = "delete-progress";

// Receives progress events. Emit may be called from any thread, from several
// at once; events from one thread must be delivered in the order emitted.
// Implementations never throw: a failed delivery is dropped.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Emit(const char* event, const Progress& progress) noexcept = 0;
};

// A sink that drops everything.
class NullSink final : public ProgressSink {
 public:
  void Emit(const char*, const Progress&) noexcept override {}
};

}  // namespace vornix
