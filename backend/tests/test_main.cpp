// Test entry: every test process gets a private data directory, so that the
// Trash the tests use is never the real user's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vornix-xdg-XXXXXX";
  if (!mkdtemp(dir.data())) return 2;
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
