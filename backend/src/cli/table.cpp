/*
 * Builds the whole scan table as one string. Folders are first gathered into project groups, then
 * every column is measured over all rows, and only then are lines written, since padding needs the
 * final widths. ShownSize is the single place that picks between disk and logical size, so groups,
 * rows and the total agree.
 */
#include "cli/table.h"

#include <algorithm>
#include <map>
#include <vector>

#include "cli/cells.h"
#include "cli/format.h"
#include "core/saturating.h"

namespace vornix::cli {
namespace {

constexpr size_t kSizeCells = 10;  // "1023.9 MB" and "17179869184.00 GB" fit, or push on
constexpr size_t kIndent = 2;
constexpr size_t kNarrowest = 8;  // a name is never cut shorter than this
constexpr size_t kWidestKind = 24;

// The dirs point into the report's own vector, so a Group is valid only while that report lives
// unchanged.
struct Group {
  std::string name;  // printable
  uint64_t bytes = 0;
  int64_t newest = 0;
  std::vector<const FoundDir*> dirs;
};

std::vector<Group> Groups(const ScanReport& report, const TableLayout& layout) {
  std::vector<Group> groups;
  std::map<std::string, size_t> index;
  for (const FoundDir& d : report.dirs) {
    // Keyed by the raw project text, not the printable name, so two projects that print alike stay
    // apart. The map holds positions because growing the vector moves its elements.
    auto [it, added] = index.try_emplace(d.project, groups.size());
    if (added) {
      groups.emplace_back();
      groups.back().name = Printable(d.project);
    }
    // Taken after emplace_back, which could leave an earlier reference dangling.
    Group& g = groups[it->second];
    g.bytes = SaturatingAdd(g.bytes, ShownSize(d, layout));
    g.newest = std::max(g.newest, d.project_modified);
    g.dirs.push_back(&d);
  }
  // Largest first; a group's folders keep the report's order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.bytes > b.bytes; });
  return groups;
}

// Tests before subtracting because size_t would wrap. Width 80 with 33 used leaves 47; width 20
// with 33 used leaves 0, raised to 8, so such a line runs past the width.
size_t Room(size_t width, size_t used) {
  return std::max(kNarrowest, width > used ? width - used : 0);
}

}  // namespace

uint64_t ShownSize(const FoundDir& d, const TableLayout& layout) {
  return layout.apparent ? d.bytes : d.disk_bytes;
}

std::string RenderTable(const ScanReport& report, const TableLayout& layout, Lang lang,
                        const Style& style) {
  const Texts& t = TextsFor(lang);
  const std::vector<Group> groups = Groups(report, layout);

  // Group lines: NAME SIZE  worked on AGE; the name column as wide as the
  // widest name, or as the line leaves room for.
  std::vector<std::string> worked(groups.size());
  size_t name_cells = 0, worked_cells = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    // A newest of 0 means no known time: the text stays empty and the line ends after its size.
    if (groups[i].newest) worked[i] = t.worked_on(AgeText(layout.now, groups[i].newest, lang));
    name_cells = std::max(name_cells, Cells(groups[i].name));
    worked_cells = std::max(worked_cells, Cells(worked[i]));
  }
  // The 1 and the 2 are the gaps before the size and the age. With a 20-cell age text at width 80,
  // names get at most 80 - 33 = 47 cells.
  name_cells = std::min(name_cells,
                        Room(layout.width, 1 + kSizeCells + (worked_cells ? 2 + worked_cells : 0)));

  // Folder lines:   KIND SIZE  AGE  PATH [tags]
  size_t kind_cells = 0, age_cells = 0;
  const auto measure_kind = [&](const FoundDir& d) {
    kind_cells = std::max(kind_cells, Cells(Printable(d.kind)));
  };
  for (const FoundDir& d : report.dirs) {
    measure_kind(d);
    age_cells = std::max(age_cells, Cells(AgeText(layout.now, d.project_modified, lang)));
  }
  for (const FoundDir& d : report.unlisted) measure_kind(d);
  // At width 80 the room is 80 - 13 = 67, so the cap of 24 decides; at width 30 the room of 17
  // does. Unlisted folders are measured too, as they share this column.
  kind_cells = std::min({kind_cells, kWidestKind, Room(layout.width, kIndent + 1 + kSizeCells)});
  const auto kind_and_size = [&](const FoundDir& d) {
    return std::string(kIndent, ' ') +
           PadRight(FitMiddle(Printable(d.kind), kind_cells), kind_cells) + " " +
           style.Size(PadLeft(FormatSize(ShownSize(d, layout)), kSizeCells));
  };

  std::string out;
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    // The size is padded before it is styled, so escape characters are not counted as cells.
    out += PadRight(FitMiddle(g.name, name_cells), name_cells) + " " +
           style.Size(PadLeft(FormatSize(g.bytes), kSizeCells));
    if (!worked[i].empty()) out += "  " + worked[i];
    out += "\n";
    for (const FoundDir* d : g.dirs) {
      out += kind_and_size(*d);
      // The column goes away when no folder has an age text; otherwise a missing age is padded so
      // that paths still line up.
      if (age_cells)
        out += "  " + PadRight(AgeText(layout.now, d->project_modified, lang), age_cells);
      out += "  " + Printable(d->path);
      if (d->verdict == Verdict::kTracked) out += "  " + style.Warn(t.tag_tracked);
      if (d->verdict == Verdict::kNameOnly) out += "  " + style.Quiet(t.tag_unconfirmed);
      if (!d->artifacts.empty()) {
        std::string names;
        for (const std::string& a : d->artifacts)
          names += (names.empty() ? "" : ", ") + Printable(a);
        out += "  " + style.Warn(t.tag_artifacts(names));
      }
      out += "\n";
    }
  }
  if (!report.dirs.empty()) out += "\n";
  uint64_t total = 0;
  // Sums the listed folders only, while the count printed beside it comes from the report.
  for (const FoundDir& d : report.dirs) total = SaturatingAdd(total, ShownSize(d, layout));
  out +=
      t.total(report.total_count, GroupDigits(report.total_count), style.Size(FormatSize(total))) +
      "\n";
  // Left out of the list above, never silently.
  if (!report.unlisted.empty()) {
    out += "\n" + std::string(t.unlisted_head) + "\n";
    for (const FoundDir& d : report.unlisted) {
      out += kind_and_size(d) + "  " + Printable(d.native_path);
      if (d.verdict == Verdict::kTracked) out += "  " + style.Warn(t.tag_tracked);
      out += "\n";
    }
  }
  if (!report.unread.empty()) {
    out += "\n" + std::string(t.unread_head) + "\n";
    for (const UnreadDir& d : report.unread) {
      out += "  " + Printable(d.path) + ": " + Printable(d.error) + "\n";
    }
  }
  return out;
}

}  // namespace vornix::cli
