#include "bridge/message.h"

#include <type_traits>
#include <utility>

#include "bridge/args.h"

namespace vornix {
namespace {

Status Malformed(const std::string& why) {
  return Status::Error("malformed bridge message: " + why);
}

// `object[key]` into `*out` when present; a value of another type fails.
template <typename T>
Status Optional(const Json& object, const char* key, const char* what, T* out) {
  const auto it = object.find(key);
  if (it == object.end()) return Status::Ok();
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return Malformed(std::string(what) + " must be a string");
  } else {
    if (!it->is_boolean()) return Malformed(std::string(what) + " must be a boolean");
  }
  *out = it->template get<T>();
  return Status::Ok();
}

}  // namespace

Status DecodeBridgeMessage(std::string_view text, BridgeMessage* out) {
  // The reader takes a NUL byte for the end of the text and would accept
  // what comes before it; JSON text never holds one.
  if (text.find('\0') != std::string_view::npos) return Malformed("not JSON text");
  std::vector<RepeatedKey> repeated;
  Json message = ReadJson(text, &repeated);
  if (message.is_discarded()) return Malformed("not JSON text");
  if (!message.is_object()) return Malformed("not a JSON object");
  // A key given twice leaves what was meant unknown: refused where it is
  // read, ignored where the rest is.
  std::vector<RepeatedKey> in_args;
  for (RepeatedKey& r : repeated) {
    if (r.path.empty() || (r.path.front() == "options" && r.path.size() == 1)) {
      return Malformed("duplicate key " + QuoteJson(r.path.empty() ? r.key : "options." + r.key));
    }
    if (r.path.front() == "args") {
      r.path.erase(r.path.begin());
      in_args.push_back(std::move(r));
    }
  }
  const auto op = message.find("op");
  if (op == message.end() || !op->is_string()) return Malformed("`op` must be a string");

  BridgeMessage decoded;
  if (*op == "invoke") {
    decoded.op = BridgeMessage::Op::kInvoke;
    const auto command = message.find("command");
    if (command == message.end() || !command->is_string())
      return Malformed("`command` must be a string");
    decoded.command = command->get<std::string>();
    if (Status st = RefuseRepeatedKeys(decoded.command, in_args); !st.ok()) return st;
    if (const auto args = message.find("args"); args != message.end()) {
      if (!args->is_object()) return Malformed("`args` must be an object");
      decoded.args = std::move(*args);
    }
  } else if (*op == "dialog") {
    decoded.op = BridgeMessage::Op::kDialog;
    if (const auto options = message.find("options"); options != message.end()) {
      if (!options->is_object()) return Malformed("`options` must be an object");
      Status st = Optional(*options, "title", "`options.title`", &decoded.title);
      if (st.ok()) st = Optional(*options, "directory", "`options.directory`", &decoded.directory);
      if (st.ok()) st = Optional(*options, "multiple", "`options.multiple`", &decoded.multiple);
      if (!st.ok()) return st;
    }
  } else {
    return Malformed("unknown op " + QuoteJson(op->get<std::string>()));
  }
  *out = std::move(decoded);
  return Status::Ok();
}

}  // namespace vornix
