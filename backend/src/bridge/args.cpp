/*
 * Turns a command's JSON arguments into C++ values, or into an error Status whose text names the
 * key and the command. A getter looks its key up through Find, checks the JSON type and then
 * writes the output. Nothing is converted on the way: a number is refused where a string is
 * wanted, and null where a boolean is. RefuseRepeatedKeys works apart from the reader, on the list
 * of repeats rather than on the parsed object.
 */
#include "bridge/args.h"

namespace vornix {
namespace {

// How a value that has the wrong type is described in the error text.
std::string Describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + WriteJson(v) + "`";
    case Json::value_t::number_float:
      return "floating point `" + WriteJson(v) + "`";
    case Json::value_t::string:
      return "string " + WriteJson(v);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string Prefix(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

}  // namespace

// Arguments that are not an object, such as null or an array, read as a missing key too. The
// pointer returned leads into the caller's JSON and is good for no longer than that.
const Json* ArgReader::Find(const char* key, Status* missing) const {
  if (args_.is_object()) {
    const auto it = args_.find(key);
    if (it != args_.end()) return &*it;
  }
  *missing =
      Status::Error(Prefix(key, command_) + "command " + command_ + " missing required key " + key);
  return nullptr;
}

bool ArgReader::Has(const char* key) const { return args_.is_object() && args_.contains(key); }

Status ArgReader::Invalid(const char* key, const std::string& why) const {
  return Status::Error(Prefix(key, command_) + why);
}

Status ArgReader::Mismatch(const char* key, const Json& value, const char* expected) const {
  return Status::Error(Prefix(key, command_) + "invalid type: " + Describe(value) + ", expected " +
                       expected);
}

Status ArgReader::String(const char* key, std::string* out) const {
  Status st;
  const Json* v = Find(key, &st);
  if (!v) return st;
  if (!v->is_string()) return Mismatch(key, *v, "a string");
  *out = v->get<std::string>();
  return st;
}

Status ArgReader::StringList(const char* key, std::vector<std::string>* out) const {
  Status st;
  const Json* v = Find(key, &st);
  if (!v) return st;
  if (!v->is_array()) return Mismatch(key, *v, "a sequence");
  out->clear();
  out->reserve(v->size());
  for (const Json& item : *v) {
    // The error names the list's key but not the item's index. `out` then holds the items before
    // the bad one, so it is of use just when the Status is ok.
    if (!item.is_string()) return Mismatch(key, item, "a string");
    out->push_back(item.get<std::string>());
  }
  return st;
}

Status RefuseRepeatedKeys(std::string_view command, const std::vector<RepeatedKey>& repeated) {
  if (repeated.empty()) return Status::Ok();
  // A key `x` repeated inside the argument `root` is told as args `root`, duplicate key x. A
  // repeat of `root` itself has an empty path, so the key serves for both names.
  const RepeatedKey& r = repeated.front();
  // Named by the argument it lies in, as the other argument errors are.
  const std::string& argument = r.path.empty() ? r.key : r.path.front();
  return Status::Error(Prefix(argument, command) + "duplicate key " + r.key);
}

Status ArgReader::Bool(const char* key, bool* out) const {
  Status st;
  const Json* v = Find(key, &st);
  if (!v) return st;
  if (!v->is_boolean()) return Mismatch(key, *v, "a boolean");
  *out = v->get<bool>();
  return st;
}

}  // namespace vornix
