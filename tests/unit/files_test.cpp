// Files found as on a case-insensitive file system, text lines, atomic writes.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "door/host.h"
#include "text/text_helpers.h"

namespace platform {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cardix-files-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string dir_;
};

TEST_F(FilesTest, FindsNamesRegardlessOfLetterCase) {
  ::mkdir((dir_ + "/Doors").c_str(), 0755);
  Write("Doors/door.sys", "x");
  EXPECT_EQ(ResolvePath(dir_ + "/DOORS/DOOR.SYS"), dir_ + "/Doors/door.sys");
  EXPECT_EQ(ResolvePath(dir_ + "/Doors/door.sys"), dir_ + "/Doors/door.sys");
  EXPECT_EQ(ResolvePath(dir_ + "/NEW.DAT"), dir_ + "/NEW.DAT");  // created as written
  EXPECT_EQ(door::FileExists(dir_ + "/doors/DOOR.sys"), -1);
  EXPECT_EQ(door::FileExists(dir_ + "/doors/missing"), 0);
  EXPECT_EQ(door::FileExists(""), 0);
  EXPECT_EQ(door::FileExists(dir_), 0);  // a directory is not a file
}

TEST_F(FilesTest, TextLinesWithCrLfOrLf) {
  Write("a.txt", "one\r\ntwo\nthree");
  auto lines = ReadTextLines(dir_ + "/A.TXT");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_FALSE(ReadTextLines(dir_ + "/none.txt"));
}

TEST_F(FilesTest, AtomicReplaceAndInPlaceOverwrite) {
  Write("f.bin", "0123456789");
  ASSERT_TRUE(ReplaceFileAtomically(dir_ + "/F.BIN", "new"));
  EXPECT_EQ(*ReadWholeFile(dir_ + "/f.bin"), "new");
  ASSERT_TRUE(OverwriteInPlace(dir_ + "/f.bin", "N"));
  EXPECT_EQ(*ReadWholeFile(dir_ + "/f.bin"), "New");
  EXPECT_FALSE(ReplaceFileAtomically(dir_ + "/no-such-dir/x", "y"));
  EXPECT_FALSE(OverwriteInPlace(dir_ + "/absent", "y"));
}

}  // namespace
}  // namespace platform
