// The page's messages to the window, as JSON text, one per call:
//   {"op":"invoke","command":NAME,"args":OBJECT}   no "args": {}
//   {"op":"dialog","options":{"title":TEXT,"directory":BOOL,"multiple":BOOL}}
//                                                  no "options", or a key left
//                                                  out: "", false, false
// Other keys are ignored. Decoding never throws: any other text (not JSON, a
// raw NUL byte, a key of the wrong type, an unknown op, a key given twice in
// the message or its options) fails with a text that begins "malformed bridge
// message: "; a key given twice anywhere in "args" fails with the argument
// error of RefuseRepeatedKeys (bridge/args.h), before any command runs. Any
// thread.
#pragma once

#include <string>
#include <string_view>

#include "bridge/json.h"
#include "core/status.h"

namespace vornix {

struct BridgeMessage {
  enum class Op { kInvoke, kDialog };
  Op op = Op::kInvoke;
  // kInvoke
  std::string command;
  Json args = Json::object();  // always an object
  // kDialog
  std::string title;
  bool directory = false;
  bool multiple = false;
};

Status DecodeBridgeMessage(std::string_view text, BridgeMessage* out);

}  // namespace vornix
