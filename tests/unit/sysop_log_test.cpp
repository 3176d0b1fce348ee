// The sysop's log: the line's form, control bytes in names, NONE, rotation
// at the size limit, and several processes appending at once.
#include "door/sysop_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/log_file.h"
#include "tests/support/test_files.h"

namespace door {
namespace {

using testing_support::TempDir;

std::string Contents(const std::string& path) {
  return platform::ReadWholeFile(path).value_or("");
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(Contents(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SysopLog, LineCarriesTimeNodeAndEvent) {
  TempDir dir;
  platform::FakeClock clock(platform::MakeTimestamp(2026, 12, 24, 5, 7, 9));
  SysopLog log(clock);
  log.SetPath(dir / "CARDIX.LOG");
  log.SetErrorEcho(SysopLog::ErrorEcho::kNever);
  log.Log("start: caller JOHN DOE");
  log.SetNode(3);
  log.Error("Could not update ( door.sys )!");
  EXPECT_EQ(Contents(dir / "CARDIX.LOG"),
            "12-24-2026 05:07:09 node -  start: caller JOHN DOE\n"
            "12-24-2026 05:07:09 node 3  error: Could not update ( door.sys )!\n");
}

// Held lines are written together and in order on Release; later lines go
// straight to the file again.
TEST(SysopLog, HeldLinesWaitForRelease) {
  TempDir dir;
  platform::FakeClock clock(platform::MakeTimestamp(2026, 12, 24, 5, 7, 9));
  SysopLog log(clock);
  log.SetPath(dir / "CARDIX.LOG");
  log.Hold();
  log.Log("start: caller JOHN DOE");
  log.Log("second");
  EXPECT_EQ(Contents(dir / "CARDIX.LOG"), "");
  log.Release();
  log.Log("third");
  EXPECT_EQ(Lines(dir / "CARDIX.LOG"),
            (std::vector<std::string>{"12-24-2026 05:07:09 node -  start: caller JOHN DOE",
                                      "12-24-2026 05:07:09 node -  second",
                                      "12-24-2026 05:07:09 node -  third"}));
  log.Release();  // nothing held: nothing more
  EXPECT_EQ(Lines(dir / "CARDIX.LOG").size(), 3u);
}

// The log is UTF-8: control bytes blanks, a name's code page 437 its glyphs
// (an 8-bit CSI, 0x9B, is the cent sign).
TEST(SysopLog, ControlBytesBecomeBlanksAndCodePage437Utf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"JOHN DOE", "JOHN DOE"},
      {"EVIL\nday saved: X", "EVIL day saved: X"},  // no forged second line
      {"\x1b[2JBOSS\r", " [2JBOSS "},
      {std::string("A\0B", 3) + "\x7f", "A B "},
      {"\x81\xe1 CP437", "\u00FC\u00DF CP437"},
      {"\x9B\x32J\x9D\x80", "\u00A22J\u00A5\u00C7"},  // C1 bytes: glyphs, never controls
      {"\xC9\xCD\xBB \xB0\xDB", "\u2554\u2550\u2557 \u2591\u2588"},
      {"\xC3\xA9", "\u251C\u2310"},  // bytes that would be UTF-8 are code page 437 too
      {"\x01\x03\xFF", "  \u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(SysopLog::Printable(c.in), c.out) << c.in;
}

TEST(SysopLog, NoneOrNoPathWritesNothing) {
  TempDir dir;
  platform::FakeClock clock(platform::MakeTimestamp(2026, 12, 24));
  for (std::string path : {"NONE", "none", ""}) {
    SysopLog log(clock);
    log.SetPath(path);
    log.SetErrorEcho(SysopLog::ErrorEcho::kNever);
    log.Log("nothing");
    EXPECT_TRUE(log.Path().empty()) << path;
  }
  SysopLog never_set(clock);
  never_set.Log("nothing");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SysopLog, PathFoundInAnyLetterCase) {
  TempDir dir;
  std::ofstream(dir / "cardix.log") << "old\n";
  platform::FakeClock clock(platform::MakeTimestamp(2026, 12, 24));
  SysopLog log(clock);
  log.SetPath(dir / "CARDIX.LOG");
  log.Log("new");
  EXPECT_EQ(Lines(dir / "cardix.log").size(), 2u);
}

TEST(LogFile, RotatesAtTheLimitKeepingOneOldFile) {
  TempDir dir;
  const std::string path = dir / "CARDIX.LOG";
  const std::string line(40, 'x');
  // 100 bytes: the third line finds 80 bytes, the fourth 120 and rotates.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(platform::AppendLogLine(path, line + "\n", 100));
  EXPECT_EQ(Contents(path).size(), 123u);
  ASSERT_TRUE(platform::AppendLogLine(path, "after\n", 100));
  EXPECT_EQ(Contents(path), "after\n");
  EXPECT_EQ(Contents(platform::RotatedLogPath(path)).size(), 123u);
  // The next rotation replaces the old file: never more than two files.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(platform::AppendLogLine(path, line + "\n", 100));
  EXPECT_EQ(Contents(path), line + "\n");
  EXPECT_EQ(Lines(platform::RotatedLogPath(path)).size(), 4u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// A log kept open follows its name: after another node rotated the file
// (or the sysop removed it) the next line goes to the file the name now
// gives, never to the old one; its own rotation works as the one-line form.
TEST(LogFile, KeptOpenFollowsTheName) {
  TempDir dir;
  const std::string path = dir / "CARDIX.LOG";
  const std::string old_path = platform::RotatedLogPath(path);
  platform::LogAppender log;
  ASSERT_TRUE(log.Append(path, "one\n", 1000));
  ASSERT_TRUE(log.Append(path, "two\n", 1000));
  EXPECT_EQ(Contents(path), "one\ntwo\n");
  // Another node rotates and writes the new file's first line.
  std::filesystem::rename(path, old_path);
  ASSERT_TRUE(platform::AppendLogLine(path, "other node\n", 1000));
  ASSERT_TRUE(log.Append(path, "three\n", 1000));
  EXPECT_EQ(Contents(path), "other node\nthree\n");
  EXPECT_EQ(Contents(old_path), "one\ntwo\n");
  std::filesystem::remove(path);
  ASSERT_TRUE(log.Append(path, "four\n", 1000));
  EXPECT_EQ(Contents(path), "four\n");
  // Its own rotation: the file has reached the limit of 5 bytes.
  ASSERT_TRUE(log.Append(path, "five\n", 5));
  EXPECT_EQ(Contents(path), "five\n");
  EXPECT_EQ(Contents(old_path), "four\n");
  ASSERT_TRUE(log.Append(path, "six\n", 1000));
  EXPECT_EQ(Contents(path), "five\nsix\n");
  // Another name is another file.
  const std::string other = dir / "OTHER.LOG";
  ASSERT_TRUE(log.Append(other, "seven\n", 1000));
  EXPECT_EQ(Contents(other), "seven\n");
  EXPECT_EQ(Contents(path), "five\nsix\n");
  EXPECT_FALSE(log.Append("/nonexistent-dir/CARDIX.LOG", "x\n", 100));
}

TEST(LogFile, UnwritablePlaceIsReported) {
  EXPECT_FALSE(platform::AppendLogLine("/nonexistent-dir/CARDIX.LOG", "x\n", 100));
}

// Several nodes at once: every line arrives whole, none mixed with another,
// and none is lost while the file is rotated under them (the limit is high
// enough for one rotation only, so every line is in one of the two files).
void NodesAppendAtOnce(bool kept_open) {
  TempDir dir;
  const std::string path = dir / "CARDIX.LOG";
  constexpr int kNodes = 6, kLines = 400;
  constexpr int64_t kLimit = 100000;  // about 0.6 of the 170 kB written
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      platform::LogAppender log;
      for (int i = 0; i < kLines; ++i) {
        std::string line = "node " + std::to_string(node) + " line " + std::to_string(i) + " " +
                           std::string(50, static_cast<char>('a' + node)) + "\n";
        ok = (kept_open ? log.Append(path, line, kLimit)
                        : platform::AppendLogLine(path, line, kLimit)) &&
             ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> all = Lines(platform::RotatedLogPath(path));
  for (const std::string& line : Lines(path)) all.push_back(line);
  std::vector<int> seen(kNodes, 0);
  for (const std::string& line : all) {
    int node = -1, n = -1;
    char fill[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "node %d line %d %63s", &node, &n, fill), 3) << line;
    ASSERT_TRUE(node >= 0 && node < kNodes) << line;
    EXPECT_EQ(std::string(fill), std::string(50, static_cast<char>('a' + node))) << line;
    ++seen[node];
  }
  EXPECT_GT(Contents(platform::RotatedLogPath(path)).size(), 0u);
  // One rotation: lines written after it by a node that opened the old file
  // just before still land in the old file, so nothing is missing.
  for (int node = 0; node < kNodes; ++node) EXPECT_EQ(seen[node], kLines) << node;
}

// Each node either opens the file for every line or keeps it open (as the
// door's log does) and follows the name when another node rotates it.
TEST(LogFile, NodesAppendingAtOnceKeepLinesWhole) {
  for (bool kept_open : {false, true}) {
    SCOPED_TRACE(kept_open ? "kept open" : "opened per line");
    NodesAppendAtOnce(kept_open);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace door
