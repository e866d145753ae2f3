// The OS layer: text conversion, error texts, listing and metadata.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "core/status.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "test_util.h"

namespace vornix {
namespace {

using platform::ToUtf8Lossy;
// U+FFFD in UTF-8 takes three bytes, so one bad input byte can grow the text by two.
constexpr char kFffd[] = "\xEF\xBF\xBD";

// Replacements are counted per sequence that could still have become valid, not per byte. E4 B8
// begins a 3-byte character, so cut short by "x" it gives one U+FFFD. A0 may not follow ED, so ED,
// A0 and 80 each fail alone and give three. An embedded NUL is ordinary text and must not end the
// string.
TEST(TextTest, LossyConversionReplacesEachMaximalInvalidSequence) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"中文 ünï", "中文 ünï"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // 4-byte sequence
      {"a\xFF"
       "b",
       std::string("a") + kFffd + "b"},  // stray byte
      {"\xC3", kFffd},                   // truncated at end
      {"\xE4\xB8"
       "x",
       std::string(kFffd) + "x"},                            // truncated 3-byte: one U+FFFD
      {"\xF0\x9F\x98", kFffd},                               // truncated 4-byte
      {"\xED\xA0\x80", std::string(kFffd) + kFffd + kFffd},  // encoded surrogate
      {"\xC0\xAF", std::string(kFffd) + kFffd},              // overlong
      {"\xF4\x90\x80\x80", std::string(kFffd) + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\x80\x80", std::string(kFffd) + kFffd},                          // lone continuations
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8Lossy(c.in), c.out) << c.in;
}

TEST(TextTest, LowerCaseIsFullUnicode) {
  EXPECT_EQ(platform::LowerCase("APK"), "apk");
  EXPECT_EQ(platform::LowerCase("ÄÖÜ"), "äöü");
  // The result may be shorter than the input: here 5 bytes go in and 3 come out.
  EXPECT_EQ(platform::LowerCase("AP\xE2\x84\xAA"), "apk");  // KELVIN SIGN lowers to 'k'
}

TEST(TextTest, OsErrorText) {
  EXPECT_EQ(platform::OsErrorText(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::OsErrorText(ENOTDIR), "Not a directory (os error 20)");
  // The status keeps the raw errno beside the mapped kind, so callers can branch on either without
  // parsing the message.
  const Status st = platform::OsStatus(EACCES);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.os_detail(), EACCES);
  EXPECT_EQ(st.kind(), ErrorKind::kPermission);
  EXPECT_EQ(st.message(), "Permission denied (os error 13)");
}

TEST(FsTest, ListingGivesKindsAndSizesWithoutFollowingOrOpening) {
  testing::TempTree t;
  t.File("f", 1234);
  t.Dir("d");
  t.Link("f", "lf");
  t.Link("d", "ld");
  t.Link("missing", "dangling");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // listing that opened its entries would hang.
  ASSERT_EQ(mkfifo(t.Path("fifo").c_str(), 0644), 0);

  platform::DirReader r = platform::DirReader::Open(t.root(), true);
  ASSERT_TRUE(r.valid());
  std::map<std::string, platform::EntryKind> kinds;
  platform::DirEntry e;
  while (r.Next(&e)) kinds[std::string(e.name)] = e.kind;
  using K = platform::EntryKind;
  // The whole map is compared, so an extra entry such as "." or ".." fails too. Regular files and
  // FIFOs share kOther.
  const std::map<std::string, K> want = {{"f", K::kOther},          {"d", K::kDirectory},
                                         {"lf", K::kSymlink},       {"ld", K::kSymlink},
                                         {"dangling", K::kSymlink}, {"fifo", K::kOther}};
  EXPECT_EQ(kinds, want);

  K kind;
  uint64_t size = 0;
  ASSERT_TRUE(r.Stat("f", &kind, &size));
  EXPECT_EQ(size, 1234u);
  // The entry itself is examined: a link stays a link even though its target is a regular file.
  ASSERT_TRUE(r.Stat("lf", &kind, &size));
  EXPECT_EQ(kind, K::kSymlink);
  EXPECT_FALSE(r.Stat("nope", &kind, &size));
}

TEST(FsTest, OpenChildNeverFollowsALink) {
  testing::TempTree t;
  t.Dir("d");
  t.Link("d", "ld");
  platform::DirReader r = platform::DirReader::Open(t.root(), true);
  EXPECT_TRUE(r.OpenChild("d").valid());
  // The link's target is a real folder, so only its being a link can make this fail.
  EXPECT_FALSE(r.OpenChild("ld").valid());
  // A link given as the path itself is followed only when asked.
  EXPECT_TRUE(platform::DirReader::Open(t.Path("ld"), true).valid());
  EXPECT_FALSE(platform::DirReader::Open(t.Path("ld"), false).valid());
}

// Opening below a folder by relative path goes through no link and into no
// other mount, anywhere on the path; nor up or out.
TEST(FsTest, OpenBeneathStaysInsideThroughNoLinkOrMount) {
  testing::TempTree t;
  t.Dir("in/a/b");
  t.Dir("out/b");
  t.Link(t.Path("out"), "in/la");       // a link partway
  t.Link(t.Path("in/a/b"), "in/a/lb");  // a link at the end, to a folder inside
  t.Dir("in/m/under");
  const int status = testing::WithFreshMount(t.Path("in/m"), "tmpfs", "size=1m", [&] {
    // Made once the mount is in place, so it lies on the tmpfs; "under", made earlier, is hidden
    // beneath it. "m/inside" therefore exists and is refused for crossing the mount.
    t.Dir("in/m/inside");
    const platform::DirReader in = platform::DirReader::Open(t.Path("in"), false);
    struct Case {
      const char* path;
      bool opens;
    };
    // "a/lb" leads to a folder inside and is still refused, since the link itself counts.
    // "a/../../out" climbs from a to in, then out of it. The empty path is refused, while "."
    // reopens the folder.
    for (const Case c : {Case{".", true}, Case{"a", true}, Case{"a/b", true}, Case{"la/b", false},
                         Case{"a/lb", false}, Case{"m", false}, Case{"m/inside", false},
                         Case{"..", false}, Case{"a/../../out", false}, Case{"", false}}) {
      if (in.OpenBeneath(c.path).valid() != c.opens) return 1;
    }
    if (in.OpenBeneath(t.Path("out")).valid()) return 2;  // absolute
    return 0;
  });
  if (status == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(status, 0);
}

TEST(FsTest, StatFollowAndExists) {
  testing::TempTree t;
  t.File("f", 7);
  t.Link("f", "lf");
  t.Link("missing", "dangling");
  // The size is that of the 7-byte file, not of the link.
  const auto info = platform::StatFollow(t.Path("lf"));
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->is_directory);
  EXPECT_EQ(info->size, 7u);
  EXPECT_TRUE(platform::StatFollow(t.root())->is_directory);
  EXPECT_TRUE(platform::Exists(t.Path("f")));
  // The link is there but its target is not, so existence is judged after following.
  EXPECT_FALSE(platform::Exists(t.Path("dangling")));
  EXPECT_FALSE(platform::Exists(t.Path("nope")));
}

TEST(FsTest, PathsLongerThanPathMaxStillOpen) {
  testing::TempTree t;
  std::string rel;
  // 300 names of 20 letters and 299 slashes make 6299 characters, while each name alone stays well
  // within the usual 255-byte limit.
  for (int i = 0; i < 300; ++i) rel += (i ? "/" : "") + std::string(20, 'a' + i % 26);
  ASSERT_EQ(mkdir(t.root().c_str(), 0755) == 0 || errno == EEXIST, true);
  // Build it relative, since the full path is too long for one call.
  std::string made = t.root();
  int fd = open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 300; ++i) {
    const std::string name(20, 'a' + i % 26);
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    // The child is opened through its parent's descriptor before that is closed, so each call sees
    // one short name and one level stays open at a time.
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  close(fd);
  const std::string deep = t.root() + "/" + rel;
  // Guards the test's premise: a path within Linux's PATH_MAX of 4096 would prove nothing below.
  ASSERT_GT(deep.size(), 4096u);
  EXPECT_TRUE(platform::DirReader::Open(deep, false).valid());
  EXPECT_TRUE(platform::StatFollow(deep)->is_directory);
}

}  // namespace
}  // namespace vornix
