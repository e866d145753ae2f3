/*
 * Finds files embedded in the executable by key, unpacks them into strings and names their content
 * type from the key's extension. Callers look an entry up first and then pass it on for its
 * content.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

namespace vornix::shell {

const EmbeddedFile* FindFile(const EmbeddedFile* table, std::string_view key) {
  for (const EmbeddedFile* f = table; f->key != nullptr; ++f) {
    if (key == f->key) return f;
  }
  // The null key that ends the table stops the scan, so a table without one would be read past its
  // end.
  return nullptr;
}

std::optional<std::string> Contents(const EmbeddedFile& file) {
  if (!file.brotli) return std::string(reinterpret_cast<const char*>(file.data), file.stored_size);
  std::string out(file.size, '\0');
  size_t size = out.size();
  // `size` goes in as the room in `out` and comes back as the bytes written, so output that is too
  // long or too short both end in nullopt.
  if (BrotliDecoderDecompress(file.stored_size, file.data, &size,
                              reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.size) {
    return std::nullopt;
  }
  return out;
}

const char* ContentTypeFor(std::string_view key) {
  const auto ends = [&](std::string_view ext) {
    return key.size() >= ext.size() && key.substr(key.size() - ext.size()) == ext;
  };
  // The page's text files are UTF-8, said so rather than left to sniffing.
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace vornix::shell
