// The accounts file: names as CARDIX.DAT stores them, the names no direct
// player may take, yescrypt hashes, enrolments that survive each other.
#include "game/accounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/password_hash.h"

namespace game {
namespace {

// Exercises the accounts store from the shaping of a typed name up to two processes enrolling at
// once. The plain tests run tables of names and passwords through the checking functions. The
// tests on this fixture each get a directory of their own and build Accounts on a path inside it,
// where no file stands until Write or a successful Enrol makes one. Results are then asked for
// through Verify and Exists, while FileText shows the raw bytes, so the line format of name, colon
// and hash is held to as well.
class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/cardix-accounts-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/accounts";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Binary mode keeps CR and LF as they stand. A missing file gives an empty string here, not an
  // error.
  std::string FileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream truncates what was there and closes at the end of the statement, so the
  // bytes are in the file before the next call reads it.
  void Write(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }

  std::string dir_, path_;
};

TEST(AccountNameTest, TrimsRunsTogetherAndUpperCases) {
  const struct {
    const char* typed;
    const char* name;
  } cases[] = {
      {"alice", "ALICE"},
      {"  Alice   Adams  ", "ALICE ADAMS"},
      {"ALICE ADAMS", "ALICE ADAMS"},
      {"", ""},
      {"     ", ""},
      {"j\x82r\x94me", "J\x82R\x94ME"},  // code page 437 letters kept as they are
  };
  // "  Alice   Adams  " loses its outer blanks, and the three inner ones become one, giving "ALICE
  // ADAMS". A name of blanks alone ends up empty, which NameProblem then refuses.
  for (const auto& c : cases) EXPECT_EQ(AccountName(c.typed), c.name) << '"' << c.typed << '"';
}

TEST(AccountNameTest, NamesAPlayerCannotTake) {
  const struct {
    // A std::string, since one case holds a NUL in the middle: its length of 5 is passed along,
    // where a char pointer would end the name at "AL".
    std::string name;
    bool refused;
  } cases[] = {
      {"ALICE ADAMS", false},
      {std::string(25, 'A'), false},
      {std::string(26, 'A'), true},
      {"", true},
      {"ALICE\x1b[2J", true},
      {std::string("AL\0CE", 5), true},
      {"ALICE\x7f", true},
      {"ALICE\xff", true},
      {"JOHN SMITH [XBBS]", true},  // a BBS caller's stored form
      {"[XBBS] JOHN", true},
      {"JOHN]", true},
      {"JOHN:SMITH", true},
      {"NO ONE YET", true},  // reads as an empty row
      {"NO ONER", true},
      {"NOONE", false},
      {"J\x82R\x94ME", false},
  };
  // An empty answer from NameProblem means the name may be taken. The table puts the longest name
  // at 25 characters, and "NO ONER" against "NOONE" shows that the beginning "NO ONE", blank
  // included, is what counts.
  for (const auto& c : cases)
    EXPECT_EQ(!NameProblem(c.name).empty(), c.refused) << '"' << c.name << '"';
}

TEST(AccountNameTest, PasswordLength) {
  EXPECT_FALSE(PasswordProblem("").empty());
  // Both limits are themselves allowed lengths; one character less than the minimum or more than
  // the maximum gives a problem text.
  EXPECT_FALSE(PasswordProblem(std::string(kMinPasswordLength - 1, 'x')).empty());
  EXPECT_EQ(PasswordProblem(std::string(kMinPasswordLength, 'x')), "");
  EXPECT_EQ(PasswordProblem(std::string(kMaxPasswordLength, 'x')), "");
  EXPECT_FALSE(PasswordProblem(std::string(kMaxPasswordLength + 1, 'x')).empty());
}

// What the accounts rely on from the hashes: salted, and a hash the sysop
// locks with "!" matches nothing.
TEST(PasswordHashTest, SaltedAndLockable) {
  std::string a = platform::HashPassword("correct horse");
  EXPECT_EQ(a.rfind("$y$", 0), 0u) << a;
  // The same password hashes differently each time because of the salt, so two hashes cannot be
  // compared as strings; PasswordMatches has to do it.
  EXPECT_NE(a, platform::HashPassword("correct horse"));
  EXPECT_TRUE(platform::PasswordMatches("correct horse", a));
  EXPECT_FALSE(platform::PasswordMatches("correct horse", "!" + a));
}

TEST_F(AccountsTest, EnrolThenVerify) {
  Accounts accounts(path_);
  // A missing file counts as one without players: kUnknown, not kFailed, or the first player could
  // not be told from a broken file.
  EXPECT_EQ(accounts.Verify("ALICE", "password1"), Accounts::Check::kUnknown);  // no file yet
  EXPECT_FALSE(accounts.Exists("ALICE"));
  ASSERT_EQ(accounts.Enrol("ALICE", "password1"), Accounts::Enrolment::kDone);
  ASSERT_EQ(accounts.Enrol("BOB BROWN", "hunter2hunter2"), Accounts::Enrolment::kDone);
  EXPECT_EQ(accounts.Verify("ALICE", "password1"), Accounts::Check::kGood);
  EXPECT_EQ(accounts.Verify("ALICE", "password2"), Accounts::Check::kWrong);
  EXPECT_EQ(accounts.Verify("BOB BROWN", "hunter2hunter2"), Accounts::Check::kGood);
  // "BOB" is the beginning of a stored name and must not match it: the whole name up to the colon
  // counts.
  EXPECT_EQ(accounts.Verify("BOB", "hunter2hunter2"), Accounts::Check::kUnknown);
  EXPECT_TRUE(accounts.Exists("BOB BROWN"));
  EXPECT_EQ(accounts.Enrol("ALICE", "otherpassword"), Accounts::Enrolment::kTaken);
  // The refused enrolment has not replaced the first password.
  EXPECT_EQ(accounts.Verify("ALICE", "password1"), Accounts::Check::kGood);

  std::string text = FileText();
  EXPECT_EQ(text.find("password1"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.rfind("ALICE:$y$", 0), 0u) << text;
  // The LF in front shows that the second entry begins a line of its own.
  EXPECT_NE(text.find("\nBOB BROWN:$y$"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The mask drops the file type bits. The exact mode matters: under a umask of 022, a plain open
  // asking for 0660 would leave 0640.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(AccountsTest, KeepsOtherLinesAndTheSysopsMode) {
  // Without a last LF, a line simply appended would run into DAVE's hash; Enrol has to end that
  // line first.
  Write("# the board's players\nCAROL:!$y$locked\n\nDAVE:$y$j9T$broken");  // no last LF
  ::chmod(path_.c_str(), 0600);
  Accounts accounts(path_);
  // A locked or unreadable hash still belongs to a known name, so the answer is kWrong and not
  // kUnknown.
  EXPECT_EQ(accounts.Verify("CAROL", "anything"), Accounts::Check::kWrong);
  EXPECT_EQ(accounts.Verify("DAVE", "anything"), Accounts::Check::kWrong);
  ASSERT_EQ(accounts.Enrol("ERIN", "password1"), Accounts::Enrolment::kDone);
  std::string text = FileText();
  // Compared as far as the new hash's "$y$", since the salt makes the rest differ from run to run.
  EXPECT_EQ(
      text.rfind("# the board's players\nCAROL:!$y$locked\n\nDAVE:$y$j9T$broken\nERIN:$y$", 0), 0u)
      << text;
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // CR LF line ends as a DOS editor leaves them.
  Write("FRANK:" + platform::HashPassword("password1") + "\r\n");
  // The CR must not be taken as part of the hash. The object was built before this Write, so it
  // also has to answer from the file as it is now.
  EXPECT_EQ(accounts.Verify("FRANK", "password1"), Accounts::Check::kGood);
}

TEST_F(AccountsTest, AFileThatCannotBeReadIsLeftAlone) {
  // A directory fails to read even for root, whom permission bits would not stop.
  std::filesystem::create_directory(path_);  // a directory where the file should be
  Accounts accounts(path_);
  EXPECT_EQ(accounts.Verify("ALICE", "password1"), Accounts::Check::kFailed);
  EXPECT_EQ(accounts.Enrol("ALICE", "password1"), Accounts::Enrolment::kFailed);
  EXPECT_TRUE(std::filesystem::is_directory(path_));
}

TEST_F(AccountsTest, RefusesWhatItMustNotStore) {
  Accounts accounts(path_);
  EXPECT_EQ(accounts.Enrol("JOHN [XBBS]", "password1"), Accounts::Enrolment::kFailed);
  EXPECT_EQ(accounts.Enrol("ALICE", "short"), Accounts::Enrolment::kFailed);
  // Enrol checks name and password itself, and a refusal does not even create the file.
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(AccountsTest, NameFoundAsOnADosFileSystem) {
  Accounts(path_).Enrol("ALICE", "password1");
  EXPECT_EQ(Accounts(dir_ + "/ACCOUNTS").Verify("ALICE", "password1"), Accounts::Check::kGood);
}

// Two processes (the lock is a process's) enrolling at the same moment:
// every name of both is in the file afterwards.
TEST_F(AccountsTest, TwoEnrolmentsAtOnceBothSurvive) {
  constexpr int kEach = 6;
  // Enrol stands before "&& ok", so a failure does not cut the remaining enrolments short.
  auto enrol_all = [&](const std::string& prefix) {
    Accounts accounts(path_);
    bool ok = true;
    for (int i = 0; i < kEach; ++i)
      ok = accounts.Enrol(prefix + std::to_string(i), "password1") == Accounts::Enrolment::kDone &&
           ok;
    return ok;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves at once; returning through the test would run TearDown in the child and remove
  // the directory the parent is still using.
  if (child == 0) ::_exit(enrol_all("CHILD ") ? 0 : 1);
  bool parent_ok = enrol_all("PARENT ");
  int status = 0;
  // Waiting comes before the checks below, so that all the child's enrolments are over when the
  // file is read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(parent_ok);
  Accounts accounts(path_);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(accounts.Verify("CHILD " + std::to_string(i), "password1"), Accounts::Check::kGood);
    EXPECT_EQ(accounts.Verify("PARENT " + std::to_string(i), "password1"), Accounts::Check::kGood);
  }
  std::string text = FileText();
  // 2 * 6 = 12 lines: none lost and none written twice.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * kEach);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".TMP"));
}

}  // namespace
}  // namespace game
