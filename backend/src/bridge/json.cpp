#include "bridge/json.h"

#include <unordered_set>

namespace vornix {

std::string WriteJson(const Json& value) {
  // No indent means no spaces; ensure_ascii off keeps non-ASCII letters as
  // they are; nlohmann escapes exactly '"', '\\' and bytes below 0x20, with
  // lower-case hex digits. Texts are valid UTF-8 by construction; `replace`
  // keeps a stray invalid byte from ever throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string QuoteJson(std::string_view text) { return WriteJson(Json(std::string(text))); }

Json ReadJson(std::string_view text, std::vector<RepeatedKey>* repeated) {
  // The reader keeps the last of two equal keys without a word; its events
  // tell every key, so each open object's keys are kept while it is read.
  struct Open {
    bool object;
    std::string key;  // the last key read in it
    std::unordered_set<std::string> keys;
  };
  std::vector<Open> open;
  const Json::parser_callback_t note = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        open.push_back({event == Json::parse_event_t::object_start, {}, {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (open.empty() || !parsed.is_string()) break;
        Open& in = open.back();
        in.key = parsed.get<std::string>();
        if (in.keys.insert(in.key).second) break;
        RepeatedKey r;
        for (size_t i = 0; i + 1 < open.size(); ++i) {
          if (open[i].object) r.path.push_back(open[i].key);
        }
        r.key = in.key;
        repeated->push_back(std::move(r));
        break;
      }
      case Json::parse_event_t::value:
        break;
    }
    return true;
  };
  return Json::parse(text, note, /*allow_exceptions=*/false);
}

Json ToJson(const Progress& p) {
  return Json{{"phase", p.phase},     {"done", p.done},   {"total", p.total},
              {"current", p.current}, {"found", p.found}, {"bytes_so_far", p.bytes_so_far},
              {"visited", p.visited}};
}

Json ToJson(const FoundDir& d) {
  return Json{{"path", d.path},
              {"kind", d.kind},
              {"project", d.project},
              {"bytes", d.bytes},
              {"artifacts", d.artifacts},
              {"verdict", VerdictName(d.verdict)},
              {"modified", d.modified},
              {"project_modified", d.project_modified},
              {"id", platform::IdentityText(d.id)},
              {"disk_bytes", d.disk_bytes},
              {"freeable_bytes", d.freeable_bytes}};
}

Json ToJson(const ScanReport& r) {
  Json dirs = Json::array();
  for (const FoundDir& d : r.dirs) dirs.push_back(ToJson(d));
  Json out{
      {"dirs", std::move(dirs)}, {"total_bytes", r.total_bytes}, {"total_count", r.total_count}};
  // Written only when there is something to say, so that ordinary reports
  // keep their three keys.
  if (!r.unlisted.empty()) {
    Json unlisted = Json::array();
    for (const FoundDir& d : r.unlisted) unlisted.push_back(ToJson(d));
    out["unlisted"] = std::move(unlisted);
  }
  if (!r.unread.empty()) {
    Json unread = Json::array();
    for (const UnreadDir& d : r.unread)
      unread.push_back(Json{{"path", d.path}, {"error", d.error}});
    out["unread"] = std::move(unread);
  }
  return out;
}

namespace {

Json FailuresJson(const std::vector<DeleteFailure>& failures) {
  Json failed = Json::array();
  for (const DeleteFailure& f : failures)
    failed.push_back(Json{{"path", f.path}, {"error", f.error}, {"kind", KindName(f.kind)}});
  return failed;
}

}  // namespace

Json ToJson(const DeleteReport& r) {
  Json out{{"freed_bytes", r.freed_bytes},
           {"ok", r.ok},
           {"failed", FailuresJson(r.failed)},
           {"freed_disk_bytes", r.freed_disk_bytes},
           {"trashed_disk_bytes", r.trashed_disk_bytes}};
  if (!r.history_id.empty()) out["history_id"] = r.history_id;
  return out;
}

Json ToJson(const RestoreReport& r) {
  Json restored = Json::array();
  for (const std::string& path : r.restored) restored.push_back(path);
  return Json{{"restored", std::move(restored)}, {"failed", FailuresJson(r.failed)}};
}

Json ToJson(const PurgeReport& r) {
  return Json{
      {"purged", r.purged}, {"freed_disk_bytes", r.freed.disk}, {"failed", FailuresJson(r.failed)}};
}

}  // namespace vornix
