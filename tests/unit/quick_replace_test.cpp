// The unflushed replacement of a drop file going back to the BBS.
#include "platform/quick_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class QuickReplaceTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  testing_support::TempDir scratch_{"cardix-replace"};
  const std::string dir_ = scratch_.path();
};

// The new bytes whole under the old name, as a new file with the old one's
// mode and group, and nothing else left in the directory: not the
// temporary, not the old file the exchange moved under its name.
TEST_F(QuickReplaceTest, TheNewFileTakesTheOldOnesPlaceModeAndGroup) {
  Write("door.sys", "old bytes, longer than the new");
  ASSERT_EQ(::chmod(Path("door.sys").c_str(), 0640), 0);
  ASSERT_EQ(::chown(Path("door.sys").c_str(), ::geteuid(), 100), 0);
  struct stat before {};
  ASSERT_EQ(::stat(Path("door.sys").c_str(), &before), 0);
  EXPECT_EQ(ReplaceUnflushed(Path("DOOR.SYS"), "new"), Replaced::kDone);  // any letter case
  EXPECT_EQ(ReadWholeFile(Path("door.sys")).value_or(""), "new");
  struct stat after {};
  ASSERT_EQ(::stat(Path("door.sys").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_gid, 100u);
  EXPECT_EQ(Names(), std::vector<std::string>{"door.sys"});
}

// A temporary file a killed writer left is taken over and gone afterwards.
TEST_F(QuickReplaceTest, ATemporaryLeftByAKilledWriterIsTakenOver) {
  Write("door.sys", "old");
  Write("door.sys.TMP", "left by a killed writer");
  EXPECT_EQ(ReplaceUnflushed(Path("door.sys"), "new"), Replaced::kDone);
  EXPECT_EQ(ReadWholeFile(Path("door.sys")).value_or(""), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"door.sys"});
}

// A BBS may link a node's drop file to one file of its own: the link stays,
// the file it names is replaced, its temporary made beside it.
TEST_F(QuickReplaceTest, ALinkKeepsPointingAtTheReplacedFile) {
  ASSERT_TRUE(fs::create_directory(Path("bbs")));
  Write("bbs/DOOR.SYS", "old");
  ASSERT_EQ(::symlink("bbs/DOOR.SYS", Path("door.sys").c_str()), 0);
  EXPECT_EQ(ReplaceUnflushed(Path("door.sys"), "new"), Replaced::kDone);
  EXPECT_TRUE(fs::is_symlink(Path("door.sys")));
  EXPECT_EQ(ReadWholeFile(Path("bbs/DOOR.SYS")).value_or(""), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"bbs", "door.sys"}));
  EXPECT_EQ(fs::directory_iterator(Path("bbs"))->path().filename(), "DOOR.SYS");
}

// Whatever is not a regular file any more is left as it is, and nothing is
// made in its place: a file that went, a directory, a FIFO (opening it to
// write would wait for a reader for ever), a link to nothing.
TEST_F(QuickReplaceTest, WhatIsNoRegularFileIsLeftAlone) {
  ASSERT_TRUE(fs::create_directory(Path("dir")));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("nowhere", Path("dangling").c_str()), 0);
  Write("file", "x");
  ASSERT_EQ(::symlink("file", Path("link").c_str()), 0);
  const std::vector<std::string> there = Names();
  for (const char* name : {"gone", "dir", "fifo", "dangling"}) {
    EXPECT_EQ(ReplaceUnflushed(Path(name), "new"), Replaced::kGone) << name;
    EXPECT_FALSE(IsRegularFile(Path(name))) << name;
    EXPECT_EQ(Names(), there) << name;
  }
  EXPECT_TRUE(fs::is_directory(Path("dir")));
  EXPECT_EQ(ReplaceUnflushed("", "new"), Replaced::kGone);
  EXPECT_TRUE(IsRegularFile(Path("FILE")));
  EXPECT_TRUE(IsRegularFile(Path("link")));
}

// A directory where the temporary cannot be made: the old file untouched,
// for the caller to rewrite in place.
TEST_F(QuickReplaceTest, NoRoomForTheTemporaryIsAFailure) {
  Write("door.sys", "old");
  ASSERT_TRUE(fs::create_directory(Path("door.sys.TMP")));  // takes the temporary's name
  EXPECT_EQ(ReplaceUnflushed(Path("door.sys"), "new"), Replaced::kFailed);
  EXPECT_EQ(ReadWholeFile(Path("door.sys")).value_or(""), "old");
}

}  // namespace
}  // namespace platform
