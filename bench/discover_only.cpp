// Runs only the discovery walk of a scan and prints the folders it finds, one
// a line, like `fdfind --prune` does: the first phase measured on its own.
#include <cstdio>

#include "scanner/catalogue.h"
#include "scanner/discover.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: discover_only ROOT\n", stderr);
    return 2;
  }
  vornix::NullSink sink;
  vornix::Discover(argv[1], vornix::DefaultTargets(), &sink, [](const std::string& path, const vornix::platform::Identity&) {
    std::fwrite(path.data(), 1, path.size(), stdout);
    std::fputc('\n', stdout);
  });
  return 0;
}
