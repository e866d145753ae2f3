// Files compiled into the executable by pack_assets at build time.
#pragma once

#include <cstddef>

namespace vornix::shell {

struct EmbeddedFile {
  const char* key;            // "/index.html"; null ends a table
  const unsigned char* data;  // as stored
  size_t stored_size;
  size_t size;  // once decompressed
  bool brotli;  // data is Brotli-compressed
};

// The page (src/): "/index.html", "/styles.css", "/i18n.js", "/main.js".
extern const EmbeddedFile kPageFiles[];
// The script injected into the page at document start: "/bridge.js".
extern const EmbeddedFile kShellScripts[];
// The window icons: "/16.png" ... "/256.png".
extern const EmbeddedFile kIconFiles[];

}  // namespace vornix::shell
