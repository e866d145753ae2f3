// The scan's table for people: folders grouped by project, largest first.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "cli/style.h"
#include "cli/texts.h"
#include "scanner/scan.h"

namespace vornix::cli {

struct TableLayout {
  size_t width = 80;  // terminal columns the size columns must stay within
  int64_t now = 0;    // for ages, seconds since 1970 UTC
  // The sizes shown: on the disk (FoundDir::disk_bytes), as du shows them,
  // or the logical lengths (FoundDir::bytes).
  bool apparent = false;
};

// The size of `d` that `layout` shows.
uint64_t ShownSize(const FoundDir& d, const TableLayout& layout);

// The table as printed. Every column is measured in terminal cells; project
// names and kinds too long for `width` are shortened in the middle so that
// each line's size ends within it (paths come last and are whole: they are
// what `clean` takes). Groups, their folders and the total show the sizes
// the layout asks for, in the report's order within a group. Ages, tags
// and totals in `lang`.
std::string RenderTable(const ScanReport& report, const TableLayout& layout, Lang lang,
                        const Style& style);

}  // namespace vornix::cli
