// Text formatting for people at a terminal. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vornix::cli {

// A byte count as the window shows it: "1.50 GB", "12.3 MB", "4 KB", "12 B"
// (the unit picked before rounding; halves round up).
std::string FormatSize(uint64_t bytes);

// Digits grouped by thousands: 1234567 -> "1,234,567".
std::string GroupDigits(uint64_t n);

}  // namespace vornix::cli
