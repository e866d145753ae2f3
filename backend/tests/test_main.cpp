// Test entry: every test process gets private data and state directories, so
// that the Trash and the history of cleans the tests use are never the real
// user's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vornix-xdg-XXXXXX";
  if (!mkdtemp(dir.data())) return 2;
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  // For the programs the tests start (vornix-cli): known leaks of the
  // system's libraries are not theirs.
  setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" VORNIX_LSAN_SUPPRESSIONS, 0);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
