// The check that a save can work, as the door's user meets it: the data
// file's directory and its lock file, owned by another user. The tests run
// as root, which no mode bit stops, so each check runs in a child process
// that has become the user nobody.
#include "door/write_check.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace door {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

using Lines = std::vector<std::string>;

// `check` as the user nobody (group nogroup, no other groups); its lines.
Lines AsNobody(const std::function<Lines()>& check) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      ::_exit(2);
    std::string out;
    for (const std::string& line : check()) out += line + "\n";
    ssize_t written = ::write(pipe_fds[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become nobody";
  Lines lines;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  return lines;
}

class WriteCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/cardix-write-check-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    ::chmod(dir_.c_str(), 0755);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Make(const std::string& leaf, mode_t mode, gid_t group = 0) {
    std::string path = dir_ + "/" + leaf;
    std::ofstream(path) << "x";
    EXPECT_EQ(::chown(path.c_str(), 0, group), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  void Directory(mode_t mode, gid_t group = 0) {
    ASSERT_EQ(::chown(dir_.c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), mode), 0);
  }
  Lines Check() const { return DataFileProblems(dir_ + "/CARDIX.DAT", dir_ + "/CARDIX.LCK"); }
  // The probe leaves nothing behind.
  void ExpectOnly(const std::vector<std::string>& names) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, names);
  }

  std::string dir_;
};

TEST_F(WriteCheckTest, TheBbsUsersOwnDirectoryIsFine) {
  EXPECT_EQ(Check(), Lines{});
  Make("CARDIX.DAT", 0644);
  Make("CARDIX.LCK", 0644);
  EXPECT_EQ(Check(), Lines{});
  ExpectOnly({"CARDIX.DAT", "CARDIX.LCK"});
}

TEST_F(WriteCheckTest, AnotherUsersFilesAreNamedWithOwnerModeAndWhatToDo) {
  const std::string fix = ": run the door as the BBS's user or give its group write access";
  const std::string dir_line =
      "Scores cannot be saved: the score file " + dir_ +
      "/CARDIX.DAT cannot be written: no file can be made or replaced in " + dir_;
  const std::string lock_line =
      "Scores cannot be saved: the lock file " + dir_ + "/CARDIX.LCK cannot be opened for writing";

  // The usual fault: the BBS's files 0644 in its 0755 directory.
  Make("CARDIX.DAT", 0644);
  Make("CARDIX.LCK", 0644);
  EXPECT_EQ(AsNobody([&] { return Check(); }),
            (Lines{dir_line + " (Permission denied; owned by root:root, mode 0755)" + fix,
                   lock_line + " (Permission denied; owned by root:root, mode 0644)" + fix}));

  // A directory anyone may write in, but the lock file is still the BBS's.
  Directory(0777);
  EXPECT_EQ(AsNobody([&] { return Check(); }),
            (Lines{lock_line + " (Permission denied; owned by root:root, mode 0644)" + fix}));

  // A sticky directory keeps another user's data file from being replaced.
  Directory(01777);
  Make("CARDIX.LCK", 0666);
  EXPECT_EQ(AsNobody([&] { return Check(); }),
            (Lines{dir_line + " (Operation not permitted; owned by root:root, mode 1777)" + fix}));

  // What the message says to do, done: the group may write.
  Directory(0775, kNogroup);
  Make("CARDIX.DAT", 0664, kNogroup);
  Make("CARDIX.LCK", 0664, kNogroup);
  EXPECT_EQ(AsNobody([&] { return Check(); }), Lines{});
  ExpectOnly({"CARDIX.DAT", "CARDIX.LCK"});
}

TEST_F(WriteCheckTest, AMissingDirectoryIsNamed) {
  const std::string missing = dir_ + "/gone";
  EXPECT_EQ(
      DataFileProblems(missing + "/CARDIX.DAT", missing + "/CARDIX.LCK"),
      Lines{"Scores cannot be saved: the score file " + missing +
            "/CARDIX.DAT cannot be written: its directory " + missing +
            " is missing (No such file or directory): make the directory or correct the path"});
}

TEST_F(WriteCheckTest, FilesWrittenInPlaceOrAppended) {
  // A bulletin that exists and may be written stays writable in place in a
  // directory that takes no new file; the log is appended to.
  Make("cardix.ans", 0666);
  Make("CARDIX.LOG", 0644);
  EXPECT_EQ(AsNobody([&] {
              return Lines{WriteProblem(dir_ + "/cardix.ans", "the colour bulletin"),
                           WriteProblem(dir_ + "/new.ans", "the ANSI bulletin"),
                           AppendProblem(dir_ + "/CARDIX.LOG", "the log")};
            }),
            (Lines{"",
                   "the ANSI bulletin " + dir_ +
                       "/new.ans cannot be written: no file can be made "
                       "or replaced in " +
                       dir_ +
                       " (Permission denied; owned by root:root, mode 0755): run the door as the "
                       "BBS's user or give its group write access",
                   "the log " + dir_ +
                       "/CARDIX.LOG cannot be written (Permission denied; owned by root:root, mode "
                       "0644): run the door as the BBS's user or give its group write access"}));
}

}  // namespace
}  // namespace door
