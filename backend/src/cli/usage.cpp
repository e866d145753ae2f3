#include "cli/usage.h"

#include <cstdio>

namespace vornix::cli {

const char kUsage[] =
    "usage:\n"
    "  vornix-cli scan ROOT [--targets a,b,...] [--older-than DAYS] [--min-size SIZE] [--json]\n"
    "      Find regenerable folders below ROOT; a table grouped by project,\n"
    "      largest first, with when each project was last worked on and which\n"
    "      folders git tracks or only their name suggests (--json: the scan\n"
    "      report as JSON). --older-than keeps folders whose project is untouched\n"
    "      for at least DAYS days; --min-size keeps those of at least SIZE (500M, 2G).\n"
    "  vornix-cli clean [--permanent] [--yes] [--force] [--] PATH...\n"
    "      Move the folders to the Trash (--permanent: delete them for good).\n"
    "      Asks first on a terminal; without a terminal --yes is required.\n"
    "      Refuses, before anything moves, a folder git tracks files in or whose\n"
    "      name is not one a scan looks for, unless --force is given.\n"
    "  vornix-cli targets\n"
    "      The folder names a scan looks for by default.\n"
    "  vornix-cli invoke COMMAND [ARGS_JSON] [--events]\n"
    "      Run a window command (scan, delete_dirs, default_targets, reveal) with\n"
    "      the JSON object ARGS_JSON (default {}); the result JSON is the last line\n"
    "      of stdout, an error text goes to stderr (exit 1). --events writes each\n"
    "      progress event as a line {\"event\":NAME,\"payload\":PROGRESS}.\n"
    "  vornix-cli --help | --version\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vornix-cli: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace vornix::cli
