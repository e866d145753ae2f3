// One path given to a clean.
#pragma once

#include <optional>
#include <string>

#include "platform/fs.h"

namespace vornix {

struct DeleteTarget {
  std::string path;  // as received: what failures and events name
  // The path with the links on its way resolved (platform::RealPath), when
  // it was resolved already (as the user confirmed it); empty: resolved when
  // its turn comes. The removal goes through this text and follows no link.
  std::string real;
  // The object the path must still name, else it fails untouched; without
  // one, whatever the path names when its turn comes.
  std::optional<platform::Identity> id;
};

}  // namespace vornix
