// The game server's login played by a scripted caller: the field's editing,
// the cursor reports that tell UTF-8 from code page 437, the dialogue's
// ways to a player (log in, enrol) and to the end of the call.
#include "game/login.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace game {
namespace {

// Type takes one key and returns the bytes to send back, so the whole echo of a line is compared
// at once. Typing "alixe", then \b and \x7f, then "ce" leaves "alice": either key takes back one
// character and echoes "\b \b", while \b on an empty field echoes nothing. A character past the
// maximum is neither kept nor echoed. Escape sequences such as ESC [15~ or ESC x are swallowed
// whole, so none of their letters end up in the text.
TEST(LoginFieldTest, Editing) {
  const struct {
    std::string typed;
    size_t maximum;
    // When set, Text still holds the real characters and the echo has one star for each of them.
    bool secret;
    std::string text, echo;
    bool done;
  } cases[] = {
      {"alice\r", 25, false, "alice", "alice", true},
      {"alice\n", 25, false, "alice", "alice", true},
      {"alixe\b\x7f"
       "ce\r",
       25, false, "alice", "alixe\b \b\b \bce", true},
      {"\b\b\r", 25, false, "", "", true},
      {"pass\r", 25, true, "pass", "****", true},
      {"abcdef\r", 4, false, "abcd", "abcd", true},
      {"a\x01\x1b[A\x1bOPb\x1b[15~c\x1bxd\r", 25, false, "abcd", "abcd", true},
      {"a\xff"
       "b\x82\r",
       25, false, "ab\x82", "ab\x82", true},
      {"ab", 25, false, "ab", "ab", false},
      {"ab\rcd", 25, false, "ab", "ab", true},  // nothing after Enter
  };
  for (const auto& c : cases) {
    LoginField field(c.maximum, c.secret);
    std::string echo;
    for (char k : c.typed) echo += field.Type(k);
    EXPECT_EQ(field.Text(), c.text) << c.typed;
    EXPECT_EQ(echo, c.echo) << c.typed;
    EXPECT_EQ(field.Done(), c.done) << c.typed;
  }
}

// CursorReports splits the incoming bytes three ways: finished reports are returned, an unfinished
// sequence waits in partial, and everything else goes to rest as keys. The pieces "ESC [12;", "1Rx
// ESC [1" and "2;4R" give (12,1), then the key x, then (12,4). A sequence counts as a report only
// with exactly two numbers before the R.
TEST(CursorReportsTest, ReportsAndKeys) {
  const struct {
    std::vector<std::string> pieces;
    std::vector<std::pair<int, int>> reports;
    std::string rest, partial;
  } cases[] = {
      {{"\x1b[12;1R\x1b[12;2R"}, {{12, 1}, {12, 2}}, "", ""},
      {{"\x1b[12;", "1Rx\x1b[1", "2;4R"}, {{12, 1}, {12, 4}}, "x", ""},
      {{"ab\x1b[A"}, {}, "ab\x1b[A", ""},  // a cursor key is a key
      {{"\x1b[5R"}, {}, "\x1b[5R", ""},    // no column
      {{"\x1b[1;2;3R"}, {}, "\x1b[1;2;3R", ""},
      {{"\x1bx"}, {}, "\x1bx", ""},
      {{"\x1b[3"}, {}, "", "\x1b[3"},
  };
  for (const auto& c : cases) {
    // These outlive the loop over the pieces because each call continues from them: partial holds
    // the start of a sequence cut in two, and rest collects the keys of all the pieces.
    std::string partial, rest;
    std::vector<std::pair<int, int>> got;
    for (const std::string& p : c.pieces)
      for (auto r : CursorReports(p, partial, rest)) got.push_back(r);
    EXPECT_EQ(got, c.reports) << c.pieces[0];
    EXPECT_EQ(rest, c.rest) << c.pieces[0];
    EXPECT_EQ(partial, c.partial) << c.pieces[0];
  }
  // A three-byte UTF-8 character moves the cursor by one column on a UTF-8 terminal, 1 to 2, and
  // by three on a code page 437 one, 1 to 4. A cursor that stood still or went back tells nothing,
  // hence kUnknown.
  EXPECT_EQ(CharsetFromColumns(1, 2), LineCharset::kUtf8);
  EXPECT_EQ(CharsetFromColumns(1, 4), LineCharset::kCp437);
  EXPECT_EQ(CharsetFromColumns(1, 1), LineCharset::kUnknown);
  EXPECT_EQ(CharsetFromColumns(5, 2), LineCharset::kUnknown);
}

// A caller's terminal: keys typed at given moments (seconds after the
// start), answers to ESC [6n from a cursor that moves one column for each
// UTF-8 character (a UTF-8 terminal) or for each byte (a code page 437
// one), or no answers at all.
class ScriptedTerminal : public LoginTerminal {
 public:
  enum class Kind { kUtf8, kCp437, kSilent };
  explicit ScriptedTerminal(Kind kind) : kind_(kind) {}

  // Keys typed `after` seconds after the previous keys (or the start).
  ScriptedTerminal& Types(const std::string& keys, double after = 0.5) {
    // Every key of one call gets the same moment. The moments add up over the calls, so two calls
    // with the default gap type at 0.5 and 1.0 seconds, whatever the dialogue does in between.
    at_ += after;
    for (char k : keys) keys_.push_back({at_, k});
    return *this;
  }

  // Follows the cursor's column through what the dialogue sends, since the reports are made from
  // it. Line feeds and other control bytes leave the column alone.
  void Send(const std::string& bytes) override {
    sent_ += bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == '\r') {
        column_ = 1;
      } else if (b == 0x1b) {
        size_t end = bytes.find_first_of("ABCDHJKRmn", i);
        if (bytes.compare(i, 4, "\x1b[6n") == 0 && kind_ != Kind::kSilent) Answer();
        // Going on from the sequence's last letter keeps its digits and letters from being counted
        // as columns.
        i = end;
      } else if (b >= 32 && (kind_ != Kind::kUtf8 || (b & 0xC0) != 0x80)) {
        // UTF-8 continuation bytes have the top bits 10 and take no column of their own on a UTF-8
        // terminal. The bytes E2 94 80 sent from column 1 therefore end at column 2 there, and at
        // column 4 on the other kinds.
        ++column_;
      }
    }
  }
  // Time is simulated: it moves only here, to the moment of the key or to the deadline, so a
  // minute's wait costs the test nothing. A key due exactly at the deadline is still delivered.
  std::optional<char> Key(double deadline) override {
    if (keys_.empty() || keys_.front().first > deadline) {
      now_ = std::max(now_, deadline);
      return std::nullopt;
    }
    // A key may have been due before the present moment, when the dialogue was waiting for
    // something else; max keeps the clock from running backwards.
    now_ = std::max(now_, keys_.front().first);
    char k = keys_.front().second;
    keys_.pop_front();
    return k;
  }
  double Seconds() override { return now_; }
  // Every switch is kept, so a test can tell one switch from several.
  void SetUtf8(bool on) override { switches_.push_back(on); }

  const std::string& Sent() const { return sent_; }
  const std::vector<bool>& Switches() const { return switches_; }

 private:
  // The terminal answers at once: the report comes before the keys typed
  // later, after those typed (or answered) before.
  void Answer() {
    // The first key later than now marks the place, so a second report given at the same moment
    // lands behind the first.
    auto at = std::find_if(keys_.begin(), keys_.end(), [&](auto& k) { return k.first > now_; });
    std::string report = "\x1b[3;" + std::to_string(column_) + "R";
    // An insertion invalidates a deque's iterators, so each byte goes in after the one that insert
    // has just returned. This also keeps the report's bytes in order.
    for (char c : report) at = std::next(keys_.insert(at, {now_, c}));
  }

  Kind kind_;
  // Sorted by moment, which Key relies on when it looks only at the front. Types appends at rising
  // times and Answer inserts at the fitting place.
  std::deque<std::pair<double, char>> keys_;
  double at_ = 0, now_ = 0;
  int column_ = 1;
  std::string sent_;
  std::vector<bool> switches_;
};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the directory's name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/cardix-login-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/accounts";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Each call opens the accounts anew from path_, so a second visit knows a player only through
  // what the first one stored. The logs are emptied first and describe the latest call alone.
  LoginResult Play(ScriptedTerminal& t) {
    Accounts accounts(path_);
    log_.clear();
    problems_.clear();
    return LoginDialogue(t, accounts, "The Test Board", [&](const std::string& line, bool problem) {
      (problem ? problems_ : log_) += line + "\n";
    });
  }
  // Counts occurrences that do not overlap. The text looked for must not be empty, as the search
  // moves on by its length.
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  }

  std::string dir_, path_, log_, problems_;
};

TEST_F(LoginTest, ANewPlayerEnrolsAndLogsInAgain) {
  ScriptedTerminal first(ScriptedTerminal::Kind::kUtf8);
  // The name comes out in capitals, with the outer blanks dropped and the inner run of three
  // reduced to one.
  first.Types("  alice   adams \r").Types("y").Types("sesame123\r").Types("sesame123\r");
  LoginResult r = Play(first);
  EXPECT_EQ(r.kind, LoginResult::Kind::kEnrolled);
  EXPECT_EQ(r.name, "ALICE ADAMS");
  EXPECT_TRUE(r.utf8);
  EXPECT_EQ(first.Switches(), std::vector<bool>{true});
  EXPECT_NE(first.Sent().find("Welcome to The Test Board."), std::string::npos);
  EXPECT_NE(
      first.Sent().find("There is no player called ALICE ADAMS. Join as a new player (Y/N)? "),
      std::string::npos);
  EXPECT_EQ(first.Sent().find("sesame"), std::string::npos) << first.Sent();
  // The password has nine characters and is asked for twice, so two lines of nine stars are
  // echoed.
  EXPECT_EQ(Count(first.Sent(), "*********\r\n"), 2);
  EXPECT_NE(log_.find("login: ALICE ADAMS enrolled as a new player"), std::string::npos) << log_;
  EXPECT_NE(log_.find("the terminal reports UTF-8"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("sesame"), std::string::npos);

  // The second visit, on a code page 437 terminal, with the name in another case
  // and Enter as CR LF.
  ScriptedTerminal second(ScriptedTerminal::Kind::kCp437);
  // \n ends a field as well as \r does, so the one left over from the name must not be taken as an
  // empty password.
  second.Types("Alice Adams\r\n").Types("sesame123\r\n");
  r = Play(second);
  EXPECT_EQ(r.kind, LoginResult::Kind::kLoggedIn);
  EXPECT_EQ(r.name, "ALICE ADAMS");
  EXPECT_FALSE(r.utf8);
  EXPECT_EQ(second.Switches(), std::vector<bool>{false});
  EXPECT_NE(second.Sent().find("Welcome back, ALICE ADAMS."), std::string::npos);
  EXPECT_NE(log_.find("login: ALICE ADAMS logged in"), std::string::npos) << log_;
  EXPECT_EQ(problems_, "");
}

TEST_F(LoginTest, ATerminalThatDoesNotAnswerIsAsked) {
  const struct {
    std::string answer;
    bool utf8;
  } cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"\rx", false}};
  for (const auto& c : cases) {
    ScriptedTerminal t(ScriptedTerminal::Kind::kSilent);
    // The answer comes at 2.0 seconds, after the wait for cursor reports has been given up.
    // Declining to join leads back to the name, where the silence lasts until the limit.
    t.Types(c.answer, 2.0).Types("bob\r").Types("n");  // and then nothing
    LoginResult r = Play(t);
    EXPECT_EQ(r.utf8, c.utf8) << c.answer;
    EXPECT_NE(t.Sent().find("Is there one straight line between these brackets: [\xe2\x94\x80]"),
              std::string::npos);
    EXPECT_EQ(r.kind, LoginResult::Kind::kTimedOut);  // declining is no failure
    EXPECT_EQ(Count(log_, "login failed"), 0) << log_;
  }
}

// Every way to three failures ends the call after the third; the log says
// why each time and never holds a password.
TEST_F(LoginTest, ThreeFailuresEndTheCall) {
  {
    ScriptedTerminal enrol(ScriptedTerminal::Kind::kUtf8);
    enrol.Types("carol\r").Types("y").Types("rightpass\r").Types("rightpass\r");
    ASSERT_EQ(Play(enrol).kind, LoginResult::Kind::kEnrolled);
  }
  // Passwords are compared exactly: one letter short, a blank at the end or a capital H is enough
  // to differ. The second case mixes the causes, a refused name, a short password and two that
  // differ, and they add up to the same three.
  const struct {
    const char* what;
    std::vector<std::string> keys;
    std::vector<std::string> logged;
  } cases[] = {
      {"wrong passwords",
       {"carol\r", "wrongpass\r", "CAROL\r", "rightpas\r", "carol\r", "rightpass \r"},
       {"wrong password for CAROL"}},
      {"names, short and differing passwords",
       {"john [xbbs]\r", "dave\r", "y", "short\r", "dave\r", "y", "longenough\r", "longenougH\r"},
       {"cannot be taken", "the password is too short", "the two passwords differ"}},
  };
  for (const auto& c : cases) {
    ScriptedTerminal t(ScriptedTerminal::Kind::kUtf8);
    for (const std::string& k : c.keys) t.Types(k);
    t.Types("carol\r").Types("rightpass\r");  // too late: the call has ended
    LoginResult r = Play(t);
    EXPECT_EQ(r.kind, LoginResult::Kind::kFailed) << c.what;
    EXPECT_EQ(Count(log_, "login failed: "), 3) << c.what << "\n" << log_;
    for (const std::string& l : c.logged) EXPECT_NE(log_.find(l), std::string::npos) << l;
    // Both searches return the first match, so they agree only if the first "pass" in the log
    // begins the word "password". A logged "wrongpass" ahead of it would part them.
    EXPECT_EQ(log_.find("pass"), log_.find("password")) << log_;  // no password itself
    EXPECT_NE(t.Sent().find("Too many failed attempts. Goodbye."), std::string::npos);
    EXPECT_EQ(t.Sent().find("Welcome back"), std::string::npos);
  }
  EXPECT_FALSE(Accounts(path_).Exists("DAVE"));
}

TEST_F(LoginTest, TheLoginHasSixtySeconds) {
  const struct {
    const char* what;
    ScriptedTerminal::Kind kind;
    std::vector<std::pair<std::string, double>> keys;
  } cases[] = {
      {"nothing typed", ScriptedTerminal::Kind::kUtf8, {}},
      {"nothing typed, no terminal", ScriptedTerminal::Kind::kSilent, {}},
      {"a name, no Enter", ScriptedTerminal::Kind::kUtf8, {{"ev", 30}, {"e", 29}}},
      {"slow but busy",
       ScriptedTerminal::Kind::kUtf8,
       {{"eve\r", 10}, {"y", 10}, {"longenough\r", 10}, {"longenough", 35}}},
  };
  for (const auto& c : cases) {
    ScriptedTerminal t(c.kind);
    for (const auto& [k, after] : c.keys) t.Types(k, after);
    // After "ev" at 30 and "e" at 59 seconds this Enter comes at 60.5. In the cases without keys
    // it comes at 1.5 seconds as an empty name, and the call still runs on to the limit.
    t.Types("\r", 1.5);  // after the limit
    LoginResult r = Play(t);
    EXPECT_EQ(r.kind, LoginResult::Kind::kTimedOut) << c.what;
    EXPECT_DOUBLE_EQ(t.Seconds(), kLoginSeconds) << c.what;
    EXPECT_NE(t.Sent().find("The time to log in is up. Goodbye."), std::string::npos) << c.what;
    EXPECT_NE(log_.find("not finished within 60 seconds"), std::string::npos) << log_;
  }
  // An enrolment cut off before the second password is finished leaves no account behind.
  EXPECT_FALSE(Accounts(path_).Exists("EVE"));
  // In time, just.
  ScriptedTerminal t(ScriptedTerminal::Kind::kUtf8);
  // The last Enter comes at 10 + 10 + 10 + 29 = 59 seconds.
  t.Types("eve\r", 10).Types("y", 10).Types("longenough\r", 10).Types("longenough\r", 29);
  EXPECT_EQ(Play(t).kind, LoginResult::Kind::kEnrolled);
}

TEST_F(LoginTest, AccountsThatCannotBeUsedEndTheCall) {
  // A directory in the file's place makes reading fail even for root, whom permission bits would
  // not stop.
  std::filesystem::create_directory(path_);
  ScriptedTerminal t(ScriptedTerminal::Kind::kUtf8);
  t.Types("frank\r").Types("y");
  LoginResult r = Play(t);
  EXPECT_EQ(r.kind, LoginResult::Kind::kNoAccounts);
  EXPECT_NE(problems_.find("the accounts file " + path_ + " cannot be read"), std::string::npos)
      << problems_;
  EXPECT_NE(t.Sent().find("cannot be used just now"), std::string::npos);
}

TEST_F(LoginTest, KeysTypedBeforeTheQuestionDoNotAnswerIt) {
  // Typed while the door waited for cursor reports that never came: the
  // caller had not seen the question yet.
  ScriptedTerminal t(ScriptedTerminal::Kind::kSilent);
  // The first "gina" comes at 0.1 seconds and is dropped, the "y" at 2.1 answers the question
  // about the line, and the name has to be typed again at 2.6.
  t.Types("gina\r", 0.1).Types("y", 2.0).Types("gina\r").Types("n");
  LoginResult r = Play(t);
  EXPECT_TRUE(r.utf8);
  EXPECT_EQ(r.kind, LoginResult::Kind::kTimedOut);
  EXPECT_NE(t.Sent().find("There is no player called GINA."), std::string::npos) << t.Sent();
}

}  // namespace
}  // namespace game
