/*
 * Stores cleans as JSON lines in one locked file and turns the lines back into records. Writing
 * goes from RecordClean to AppendClean, which reads the file first, since the new id and the
 * choice between appending and rewriting depend on its content; the lock must be held from that
 * read to the write. Reading goes through SplitLines and ReadCleanLine, which accept a line whole
 * or not at all. A key that ReadItem asks for and CleanLine leaves out would make new cleans
 * unreadable. The file keeps the exact bytes of paths, while HistoryJson gives them as lossy text.
 */
#include "bridge/history.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "platform/text.h"

namespace vornix {
namespace {

// A path as JSON text holds it: as it is when it is valid text, else its
// bytes in hex ({"hex": "..."}), which JSON text could not carry.
Json PathJson(const std::string& path) {
  // The lossy form equals the path when nothing had to be replaced, so the comparison is the test
  // for valid text. The bytes 0x61 0xFF differ and become {"hex": "61ff"}.
  if (platform::ToUtf8Lossy(path) == path) return Json(path);
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char ch : path) {
    // Unsigned, so the shift gives 0 to 15: where char is signed, 0xFF would be -1 and index
    // before the table.
    const auto c = static_cast<unsigned char>(ch);
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return Json{{"hex", hex}};
}

bool ReadPath(const Json& value, std::string* path) {
  if (value.is_string()) {
    *path = value.get<std::string>();
    return true;
  }
  if (!value.is_object() || value.size() != 1 || !value.contains("hex")) return false;
  const Json& hex = value["hex"];
  if (!hex.is_string()) return false;
  const std::string& digits = hex.get_ref<const std::string&>();
  // With an even length the loop can take two digits at a time without reading past the end.
  if (digits.size() % 2 != 0) return false;
  path->clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    unsigned byte = 0;
    const auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
    // Both digits must be used up: "4g" parses as 4 without an error code, and the check of `end`
    // is what refuses it.
    if (ec != std::errc() || end != digits.data() + i + 2) return false;
    path->push_back(static_cast<char>(byte));
  }
  return true;
}

bool ReadUnsigned(const Json& object, const char* key, uint64_t* out) {
  const auto it = object.find(key);
  // Neither -1 nor 1.5 counts as unsigned, so a negative or fractional size makes the whole line
  // one that holds no clean.
  if (it == object.end() || !it->is_number_unsigned()) return false;
  *out = it->get<uint64_t>();
  return true;
}

bool ReadBool(const Json& object, const char* key, bool* out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  *out = it->get<bool>();
  return true;
}

bool ReadString(const Json& object, const char* key, std::string* out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

bool ReadPathKey(const Json& object, const char* key, std::string* out) {
  const auto it = object.find(key);
  return it != object.end() && ReadPath(*it, out);
}

bool ReadItem(const Json& j, CleanItem* item) {
  std::string kind, identity;
  if (!j.is_object() || !ReadPathKey(j, "path", &item->path) ||
      !ReadPathKey(j, "real", &item->real) || !ReadBool(j, "ok", &item->ok) ||
      !ReadString(j, "kind", &kind) || !ReadPathKey(j, "trash", &item->trash) ||
      !ReadPathKey(j, "name", &item->name) || !ReadString(j, "identity", &identity) ||
      !ReadUnsigned(j, "bytes", &item->bytes) ||
      !ReadUnsigned(j, "disk_bytes", &item->disk_bytes)) {
    return false;
  }
  // CleanLine writes an empty kind for an item that was removed, so "" is normal input here.
  item->kind = KindOfName(kind);
  item->id = {};
  // An empty identity leaves the id at its default; text that is there but does not parse fails
  // the item.
  if (!identity.empty() && !platform::ParseIdentity(identity, &item->id)) return false;
  // A name in the Trash is one name, never a way elsewhere.
  if (item->name.find('/') != std::string::npos || item->name == "." || item->name == "..") {
    return false;
  }
  // Both empty or both set: a trash folder without a name, or a name without a folder, would not
  // say where the item lies.
  return item->trash.empty() == item->name.empty();
}

// An id as the number it is; false for one this program never gives.
bool IdNumber(std::string_view id, uint64_t* n) {
  // The whole text must be a number that fits 64 bits: "12a" fails on `end`, while "-1" and an
  // overflow fail on `ec`.
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), *n);
  return ec == std::errc() && end == id.data() + id.size() && !id.empty();
}

// The lines of the file that hold cleans, with the records they hold.
struct Lines {
  // Views into the text given to SplitLines, which must stay alive and unchanged while they are
  // used. kept[i] and cleans[i] come from the same line.
  std::vector<std::string_view> kept;
  std::vector<CleanRecord> cleans;
  size_t skipped = 0;
};

void SplitLines(std::string_view text, Lines* out) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline has `end` at npos. npos + 1 wraps to 0, which would remove
    // nothing and loop for ever, hence the separate case.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines are passed over without counting as skipped.
    if (line.empty()) continue;
    CleanRecord record;
    if (!ReadCleanLine(line, &record)) {
      ++out->skipped;
      continue;
    }
    out->kept.push_back(line);
    out->cleans.push_back(std::move(record));
  }
}

}  // namespace

std::string CleanLine(const CleanRecord& record) {
  Json items = Json::array();
  for (const CleanItem& item : record.items) {
    items.push_back(Json{{"path", PathJson(item.path)},
                         {"real", PathJson(item.real)},
                         {"ok", item.ok},
                         {"kind", item.ok ? "" : std::string(KindName(item.kind))},
                         {"trash", PathJson(item.trash)},
                         {"name", PathJson(item.name)},
                         {"identity", platform::IdentityText(item.id)},
                         {"bytes", item.bytes},
                         {"disk_bytes", item.disk_bytes}});
  }
  return WriteJson(Json{{"id", record.id},
                        {"time", record.time},
                        {"permanent", record.permanent},
                        {"items", std::move(items)}});
}

bool ReadCleanLine(std::string_view line, CleanRecord* record) {
  std::vector<RepeatedKey> repeated;
  const Json j = ReadJson(line, &repeated);
  if (!repeated.empty() || !j.is_object()) return false;
  const auto time = j.find("time");
  const auto items = j.find("items");
  // The order matters: `time` and `items` are compared with end() before they are dereferenced.
  // `record` is filled along the way, so after a false it may hold part of a line.
  if (!ReadString(j, "id", &record->id) || record->id.empty() || time == j.end() ||
      !time->is_number_integer() || !ReadBool(j, "permanent", &record->permanent) ||
      items == j.end() || !items->is_array()) {
    return false;
  }
  record->time = time->get<int64_t>();
  record->items.clear();
  for (const Json& item : *items) {
    CleanItem read;
    if (!ReadItem(item, &read)) return false;
    record->items.push_back(std::move(read));
  }
  return true;
}

Status ReadHistory(History* history, const std::string& folder) {
  *history = History();
  platform::LockedStateFile file;
  std::string text;
  if (Status st = platform::LockedStateFile::Open(folder, kHistoryFile, false, &file); !st.ok()) {
    return st;
  }
  if (Status st = file.Read(&text); !st.ok()) return st;
  Lines lines;
  SplitLines(text, &lines);
  // The records own their strings and may leave; the views in lines.kept point into `text` and end
  // with it.
  history->cleans = std::move(lines.cleans);
  history->skipped = lines.skipped;
  return Status::Ok();
}

Status AppendClean(CleanRecord* record, const std::string& folder) {
  platform::LockedStateFile file;
  std::string text;
  if (Status st = platform::LockedStateFile::Open(folder, kHistoryFile, true, &file); !st.ok()) {
    return st;
  }
  if (Status st = file.Read(&text); !st.ok()) return st;
  Lines lines;
  SplitLines(text, &lines);
  // Milliseconds since 1970, above every id there: ids sort as the cleans
  // came, whatever the clock did, and two at once (held apart by the lock)
  // never share one. Of a width that stays the same for centuries.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  uint64_t id = static_cast<uint64_t>(
      std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
  // With the clock at 5000 and ids 4990 and 5000 in the file, the new id is 5001. With the clock
  // set back to 3000 it climbs to 4991, then to 5001 again. An id that is not a number takes no
  // part.
  for (const CleanRecord& clean : lines.cleans) {
    uint64_t n = 0;
    if (IdNumber(clean.id, &n) && n >= id) id = n + 1;
  }
  record->id = std::to_string(id);
  // From the same clock reading as the id, but not raised with it: after the clock was set back,
  // times may run backwards while ids still rise.
  record->time = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const std::string line = CleanLine(*record) + "\n";
  // With 999 kept lines the new one makes 1000 and is appended; with 1000 the file is rewritten.
  // Skipped lines do not count here, so the file may hold more lines than kHistoryKept.
  if (lines.kept.size() + 1 <= kHistoryKept) {
    // A line a run that died left half written ends here, not in this one.
    const bool open_line = !text.empty() && text.back() != '\n';
    return file.Append(open_line ? "\n" + line : line);
  }
  std::string kept;
  // Leaves room for the new line: 1000 kept lines start at i = 1 and lose the oldest, 1005 start
  // at 6 and keep 999. The branch above has returned for smaller counts, so the unsigned
  // subtraction cannot wrap.
  for (size_t i = lines.kept.size() + 1 - kHistoryKept; i < lines.kept.size(); ++i) {
    // Copied as read rather than built anew from the record, so keys this code does not know
    // survive a rewrite.
    kept.append(lines.kept[i]);
    kept.push_back('\n');
  }
  return file.Replace(kept + line);
}

Status RecordClean(DeleteReport* report, bool permanent, const std::string& folder) {
  // Cleared first, so a clean that is not recorded, whether it removed nothing or the write
  // failed, leaves no id in the report.
  report->history_id.clear();
  if (report->ok == 0) return Status::Ok();
  CleanRecord record = RecordOf(*report, permanent);
  if (Status st = AppendClean(&record, folder); !st.ok()) return st;
  report->history_id = record.id;
  return Status::Ok();
}

const CleanRecord* FindClean(const History& history, std::string_view id) {
  // From the newest back, so if two lines share an id the later one is found. The pointer leads
  // into `history` and is good while that is unchanged.
  for (auto it = history.cleans.rbegin(); it != history.cleans.rend(); ++it) {
    if (it->id == id) return &*it;
  }
  return nullptr;
}

Json HistoryJson(const History& history, platform::Disk& disk) {
  Json out = Json::array();
  for (auto it = history.cleans.rbegin(); it != history.cleans.rend(); ++it) {
    Json items = Json::array();
    // The disk is asked about the items during this call, so `restorable` tells how things stood
    // then and may be out of date when the answer is used.
    for (const CleanItem& item : it->items) {
      items.push_back(Json{{"path", platform::ToUtf8Lossy(item.path)},
                           {"bytes", item.bytes},
                           {"disk_bytes", item.disk_bytes},
                           {"ok", item.ok},
                           {"restorable", CheckInTrash(item, disk).ok()}});
    }
    out.push_back(Json{{"id", it->id},
                       {"time", it->time},
                       {"permanent", it->permanent},
                       {"items", std::move(items)}});
  }
  return out;
}

}  // namespace vornix
