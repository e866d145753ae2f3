// Lookup and decompression of the files compiled into the executable.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/embedded_file.h"

namespace vornix::shell {

// The entry of `table` under `key`, or null.
const EmbeddedFile* FindFile(const EmbeddedFile* table, std::string_view key);

// The file's content, decompressed; nullopt when the stored data is corrupt.
std::optional<std::string> Contents(const EmbeddedFile& file);

// The content type that `key`'s extension calls for.
const char* ContentTypeFor(std::string_view key);

}  // namespace vornix::shell
