// Target matching, artifact extensions and path relations.
#include <gtest/gtest.h>

#include "scanner/catalogue.h"
#include "scanner/paths.h"

namespace vornix {
namespace {

TEST(CatalogueTest, DefaultTargetsInCatalogueOrder) {
  const std::vector<std::string> t = DefaultTargets();
  // A wrong size ends the test here, so the indexing below, up to t[20], can't run past the end of
  // the vector.
  ASSERT_EQ(t.size(), 21u);
  EXPECT_EQ(t[0], "node_modules");
  EXPECT_EQ(t[1], "target");
  EXPECT_EQ(t[2], "__pycache__");
  EXPECT_EQ(t[20], ".angular");
}

TEST(CatalogueTest, TargetMatchIsExactBytes) {
  const std::vector<std::string> defaults = DefaultTargets();
  for (const char* yes : {"venv", ".venv", "node_modules", "build"}) {
    EXPECT_TRUE(IsTarget(yes, defaults)) << yes;
  }
  // Each entry misses a default by little: a dropped dot, another case, an added letter or a
  // trailing space. The empty string must match nothing either.
  for (const char* no : {"env", "Venv", "builds", "Node_Modules", "", "node_modules "}) {
    EXPECT_FALSE(IsTarget(no, defaults)) << no;
  }
  // The list passed in decides alone: "build" matched among the defaults above, yet fails against
  // a list that holds just "Build".
  const std::vector<std::string> only_build = {"Build"};
  EXPECT_TRUE(IsTarget("Build", only_build));
  EXPECT_FALSE(IsTarget("build", only_build));
}

TEST(CatalogueTest, ArtifactExtensions) {
  // The bytes E2 84 AA are U+212A, the Kelvin sign, which Unicode case folding turns into a plain
  // k. So "ap.AP" plus that sign has to count as .apk, which ASCII-only lowercasing would miss.
  for (const char* yes : {"app-release.APK", "Setup.Msi", "tool.AppImage", "archive.tar.deb",
                          "x.AAB", "x.ipa", "x.dmg", "x.rpm", "ap.AP\xE2\x84\xAA"}) {
    EXPECT_TRUE(HasArtifactExtension(yes)) << yes;
  }
  // Only the last extension counts, and ".apk" fails because no name precedes the dot. The literal
  // with \xFF is split in two because a hex escape would otherwise swallow the "a" of "apk" as
  // another digit.
  for (const char* no :
       {"notes.apk.txt", ".apk", "x.zip", "x.exe", "x.apks", "x", "x.", "app.apk.bak",
        "x.\xFF"
        "apk"}) {
    EXPECT_FALSE(HasArtifactExtension(no)) << no;
  }
}

TEST(PathsTest, Join) {
  EXPECT_EQ(JoinPath("/code", "a"), "/code/a");
  EXPECT_EQ(JoinPath("/code/", "a"), "/code/a");
  EXPECT_EQ(JoinPath("/", "a"), "/a");
  // A slash is added only where the root doesn't end in one; doubled slashes already there stay as
  // they are.
  EXPECT_EQ(JoinPath("code//", "a"), "code//a");
}

TEST(PathsTest, LiesUnderComparesComponents) {
  const struct {
    const char* path;
    const char* root;
    bool under;
    const char* rel;
  } cases[] = {
      {"/code/shop", "/code", true, "shop"},
      {"/code//shop/web", "/code/", true, "shop/web"},
      {"/code", "/code", true, ""},
      {"/code", "/code/", true, ""},
      {"/code2/x", "/code", false, ""},
      {"/cod", "/code", false, ""},
      {"/", "/code", false, ""},
      {"/code/x", "/", true, "code/x"},
      {"/", "/", true, ""},
      {"code/x", "code", true, "x"},
      {"code/x", "/code", false, ""},
      {"./a/b", ".", true, "a/b"},
      {"/code/./shop", "/code/.", true, "shop"},
      {"/code/shop", "/code/./", true, "shop"},
      {"/code/./shop/./web", "/code", true, "shop/./web"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiesUnder(c.path, c.root), c.under) << c.path << " under " << c.root;
    // For paths outside the root, rel is just a filler, so RelativePath is checked only where
    // LiesUnder should hold.
    if (c.under) {
      EXPECT_EQ(RelativePath(c.path, c.root), c.rel) << c.path;
    }
  }
}

TEST(PathsTest, FolderNameIgnoresDotComponents) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/code", "code"}, {"/code/", "code"}, {"/code/.", "code"}, {"/code/./", "code"}, {"/", ""},
      {".", ""},         {"./", ""},         {"/code/..", ""},    {"a//b", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderName(c.path), c.name) << c.path;
}

TEST(PathsTest, ParentAndLastComponent) {
  const struct {
    const char* path;
    const char* parent;  // nullptr: none
    const char* last;
  } cases[] = {
      {"/a/b", "/a", "b"}, {"/a", "/", "a"},   {"/", nullptr, ""}, {"a", nullptr, "a"},
      {"a/b/", "a", "b"},  {"a//b", "a", "b"}, {"//a", "/", "a"},
  };
  for (const auto& c : cases) {
    const auto parent = ParentPath(c.path);
    if (c.parent) {
      // Stops the test before an empty result is dereferenced on the next line.
      ASSERT_TRUE(parent) << c.path;
      EXPECT_EQ(*parent, c.parent) << c.path;
    } else {
      EXPECT_FALSE(parent) << c.path;
    }
    EXPECT_EQ(LastComponent(c.path), c.last) << c.path;
  }
}

}  // namespace
}  // namespace vornix
