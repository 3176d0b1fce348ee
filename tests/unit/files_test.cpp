// Files found as on a case-insensitive file system, text lines, atomic writes.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/poller.h"
#include "tests/support/test_files.h"

namespace platform {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  testing_support::TempDir scratch_{"cardix-files"};
  const std::string dir_ = scratch_.path();
};

TEST_F(FilesTest, FindsNamesRegardlessOfLetterCase) {
  ::mkdir((dir_ + "/Doors").c_str(), 0755);
  Write("Doors/door.sys", "x");
  EXPECT_EQ(ResolvePath(dir_ + "/DOORS/DOOR.SYS"), dir_ + "/Doors/door.sys");
  EXPECT_EQ(ResolvePath(dir_ + "/Doors/door.sys"), dir_ + "/Doors/door.sys");
  EXPECT_EQ(ResolvePath(dir_ + "/NEW.DAT"), dir_ + "/NEW.DAT");  // created as written
  EXPECT_TRUE(CanOpenForReading(dir_ + "/doors/DOOR.sys"));
  EXPECT_FALSE(CanOpenForReading(dir_ + "/doors/missing"));
  EXPECT_FALSE(CanOpenForReading(""));
  EXPECT_FALSE(CanOpenForReading(dir_));  // a directory is not a file
}

// A name found as written is kept between two waits; a wait, or a removal
// through this layer, looks again, and a file of another letter case made
// meanwhile (by another node) is then found.
TEST_F(FilesTest, ANameFoundAsWrittenIsLookedForAgainAfterAWaitOrARemoval) {
  struct Case {
    const char* how;
    void (*forget)(const std::string& path);
  };
  const Case cases[] = {
      {"a wait",
       [](const std::string&) {
         std::vector<Watch> none;
         Poll(none, 1);
       }},
      {"a removal of another file",
       [](const std::string& path) {
         std::ofstream(path + ".old") << "z";
         EXPECT_TRUE(RemoveFile(path + ".old"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Write("kept.dat", "x");
    const std::string path = dir_ + "/kept.dat";
    EXPECT_EQ(ResolvePath(path), path);
    ::unlink(path.c_str());  // another node's doing
    Write("KEPT.DAT", "y");
    c.forget(path);
    EXPECT_EQ(ResolvePath(path), dir_ + "/KEPT.DAT");
    ::unlink((dir_ + "/KEPT.DAT").c_str());
  }
}

// The entries seen while looking for a name not there as written are kept
// until the next wait; a lock is the point where what other nodes did must
// be seen, so the lock file is looked for afresh, and so is everything
// under the lock.
TEST_F(FilesTest, ALockSeesFilesOfAnotherLetterCaseMadeSinceTheLastLook) {
  const std::string data = dir_ + "/scores.dat", lock = dir_ + "/scores.lck";
  EXPECT_EQ(ResolvePath(data), data);  // not there: the directory looked through
  // Another node, whose configuration spells the names in capitals, makes
  // both files meanwhile.
  Write("SCORES.LCK", "");
  Write("SCORES.DAT", "table");
  FileLock held(lock, SleepingLockPause, data);
  ASSERT_TRUE(held.held());
  EXPECT_FALSE(std::filesystem::exists(lock)) << "a second lock file beside the other node's";
  EXPECT_EQ(ResolvePath(data), dir_ + "/SCORES.DAT");
  EXPECT_EQ(*ReadWholeFile(data), "table");
}

TEST_F(FilesTest, TextLinesWithCrLfOrLf) {
  Write("a.txt", "one\r\ntwo\nthree");
  auto lines = ReadTextLines(dir_ + "/A.TXT");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_FALSE(ReadTextLines(dir_ + "/none.txt"));
}

TEST_F(FilesTest, AtomicReplaceAndInPlaceOverwrite) {
  // Flushed to the disk or not (a drop file), the replacement is the same:
  // the new bytes whole, the old file's mode, no temporary file left.
  for (Durability durability : {Durability::kNoSync, Durability::kSynced}) {
    Write("g.bin", "old bytes");
    ASSERT_EQ(::chmod((dir_ + "/g.bin").c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFileAtomically(dir_ + "/G.BIN", "new", "", durability));
    EXPECT_EQ(*ReadWholeFile(dir_ + "/g.bin"), "new");
    struct stat st;
    ASSERT_EQ(::stat((dir_ + "/g.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/g.bin.TMP"));
    EXPECT_FALSE(ReplaceFileAtomically(dir_ + "/no-such-dir/x", "y", "", durability));
  }
  Write("f.bin", "0123456789");
  ForgetLookups();  // as at the door's next wait: f.bin was made by someone else
  ASSERT_TRUE(ReplaceFileAtomically(dir_ + "/F.BIN", "new"));
  EXPECT_EQ(*ReadWholeFile(dir_ + "/f.bin"), "new");
  ASSERT_TRUE(OverwriteInPlace(dir_ + "/f.bin", "N"));
  EXPECT_EQ(*ReadWholeFile(dir_ + "/f.bin"), "New");
  EXPECT_FALSE(ReplaceFileAtomically(dir_ + "/no-such-dir/x", "y"));
  EXPECT_FALSE(OverwriteInPlace(dir_ + "/absent", "y"));
}

// Names a BBS or a sysop may point at something that is not a file: a FIFO
// (open() would wait for a writer for ever), a device that never ends, a
// file too large to be a drop file. None is read; each is no file.
TEST_F(FilesTest, OnlyRegularFilesOfASaneSizeAreRead) {
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  Write("big", std::string(kMaxReadBytes + 1, 'x'));
  Write("just", std::string(kMaxReadBytes, 'x'));
  for (const std::string& name : {dir_ + "/fifo", std::string("/dev/zero"), dir_ + "/big", dir_})
    EXPECT_FALSE(ReadWholeFile(name)) << name;
  EXPECT_FALSE(ReadTextLines(dir_ + "/fifo"));
  EXPECT_EQ(ReadWholeFile(dir_ + "/just").value_or("").size(), kMaxReadBytes);
  EXPECT_EQ(ReadWholeFile(dir_ + "/big", 2 * kMaxReadBytes).value_or("").size(), kMaxReadBytes + 1);
}

// A replacement writes the target's own ".TMP" file, the same name each
// time: one a killed writer left is taken over and gone afterwards.
TEST_F(FilesTest, ReplacementUsesOneFixedTemporaryFile) {
  Write("bull.asc", "old");
  Write("bull.asc.TMP", "left by a killed writer");
  EXPECT_EQ(TemporaryPathFor(dir_ + "/bull.asc"), dir_ + "/bull.asc.TMP");
  ASSERT_TRUE(ReplaceFileAtomically(dir_ + "/bull.asc", "new"));
  EXPECT_EQ(*ReadWholeFile(dir_ + "/bull.asc"), "new");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"bull.asc"});

  // Removed on purpose by a writer that knows the target is not written now;
  // a link of that name is left alone.
  Write("door.sys", "COM1:");
  Write("door.sys.TMP", "stale");
  RemoveStaleTemporary(dir_ + "/DOOR.SYS");  // found regardless of letter case
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/door.sys.TMP"));
  ASSERT_EQ(::symlink("/etc/passwd", (dir_ + "/x.TMP").c_str()), 0);
  RemoveStaleTemporary(dir_ + "/x");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/x.TMP"));
  EXPECT_FALSE(ReplaceFileAtomically(dir_ + "/x", "y"))
      << "a link as the temporary is not followed";
}

// A file made anew by a replacement takes the mode and group of the file it
// is told to be like (a pending file beside the data file).
TEST_F(FilesTest, ANewFileTakesTheModeAndGroupOfItsLike) {
  Write("CARDIX.DAT", "x");
  ASSERT_EQ(::chmod((dir_ + "/CARDIX.DAT").c_str(), 0660), 0);
  ASSERT_EQ(::chown((dir_ + "/CARDIX.DAT").c_str(), ::geteuid(), 100), 0);
  ASSERT_TRUE(ReplaceFileAtomically(dir_ + "/NEW.PND", "y", dir_ + "/CARDIX.DAT"));
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/NEW.PND").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_gid, 100u);
}

// Another process holds the lock (a node stopped while saving): the lock is
// only ever tried, and between tries the pause given waits and decides.
TEST_F(FilesTest, ALockHeldElsewhereIsTriedBetweenPauses) {
  const std::string lock = dir_ + "/CARDIX.LCK";
  testing_support::LockHolder holder(lock);
  ASSERT_TRUE(holder.held());
  {
    std::vector<int> pauses;
    FileLock busy(lock, [&](const LockWaitState& wait) {
      pauses.push_back(wait.tries);
      EXPECT_EQ(wait.step, wait.tries) << "one holder all along";
      return wait.tries < 3;
    });
    EXPECT_FALSE(busy.held());
    EXPECT_TRUE(busy.busy());
    EXPECT_EQ(pauses, (std::vector<int>{1, 2, 3}));
  }
  {
    // The holder goes during the second pause: the next try takes the lock.
    FileLock got(lock, [&](const LockWaitState& wait) {
      if (wait.tries == 2) holder.Release();
      return true;
    });
    EXPECT_TRUE(got.held());
    EXPECT_FALSE(got.busy());
  }
}

// The lock file has the data file's read and write bits and group, so that
// every user of the group who may write the data file can lock it.
TEST_F(FilesTest, TheLockFileTakesTheDataFilesModeAndGroup) {
  const std::string data = dir_ + "/CARDIX.DAT", lock = dir_ + "/CARDIX.LCK";
  Write("CARDIX.DAT", "x");
  ASSERT_EQ(::chmod(data.c_str(), 0664), 0);
  ASSERT_EQ(::chown(data.c_str(), ::geteuid(), 100), 0);
  mode_t old_mask = ::umask(022);
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "a lock file made 0644 before" : "a new lock file");
    if (existed) {
      ::unlink(lock.c_str());
      Write("CARDIX.LCK", "");
      ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    }
    FileLock held(lock, SleepingLockPause, data);
    EXPECT_TRUE(held.held());
    struct stat st;
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(st.st_gid, 100u);
  }
  ::umask(old_mask);
}

}  // namespace
}  // namespace platform
