// Calls without a BBS: RLogin from a calling board through
// systemd-socket-activate (as a socket unit with Accept=yes starts one
// cardix a connection), and an ssh player on standard I/O; the node pool
// beside CARDIX.DAT, the log's lines, and nothing of the drop file read or
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

// The yescrypt hash of "secret", made once with `cardix --hash-password`.
constexpr char kSecretHash[] =
    "$y$j9T$Ry47eq5eju7n/JviGkptw1$hMOYhSLs6BIyNJYS8h.m9/s8OjcdTBTat1OqSRTtDZC";

// One game a day, one day a visit. Line 1 names a BBS's drop file, which a
// call without a drop file must leave alone.
constexpr char kConfig[] =
    "door.sys\nCardix Test BBS\nJane\nSysop\n0\n1\n1\nBULLETIN.TXT\nBULLETIN.ANS\n";

std::string Hosts() {
  return "# tag, password hash, board\nDEMO " + std::string(kSecretHash) +
         " Demo Board BBS\nOTHER $y$j9T$notarealhashnotarealhash$notarealhash Other BBS\n";
}

// The handshake of RFC 1282: a zero byte, then client user (the calling
// board's password), server user (the caller) and terminal, each ended by
// a zero byte.
std::string Handshake(const std::string& password, const std::string& user,
                      const std::string& terminal = "ansi-bbs/38400") {
  return std::string(1, '\0') + password + '\0' + user + '\0' + terminal + '\0';
}

// What systemd-socket-activate hands on to the door: it starts it with
// only the variables named here.
std::vector<std::string> PassedOn() {
  std::vector<std::string> words;
  for (const char* name :
       {"LD_PRELOAD", "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC", "FAKETIME_NO_CACHE", "TZ", "LANG",
        "PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    words.push_back("-E");
    words.push_back(name);
  }
  return words;
}

// cardix behind systemd-socket-activate on a loopback port, the caller
// dialling it and sending `first`; `inetd`: the connection on standard
// input and output, else as fd 3 with LISTEN_FDS.
std::unique_ptr<Session> StartRlogin(const std::string& first, bool inetd = true,
                                     std::vector<std::string> keywords = {"RLOGIN=hosts"},
                                     const std::string& start = "@2026-12-22 10:00:00",
                                     bool stderr_on_connection = false) {
  Options o;
  o.line = Line::kSocket;
  o.program = "/usr/bin/systemd-socket-activate";
  o.dial_port = FreeLoopbackPort();
  o.dial_first = first;
  o.caller_telnet = false;
  o.faketime = start + kFastClock;
  o.files["cardix.cfg"] = kConfig;
  o.files["hosts"] = Hosts() + (stderr_on_connection ? "BAD/TAG $y$x Broken\n" : "");
  o.files["door.sys"] = DoorSysFor("SOMEONE ELSE");
  std::vector<std::string> args = {"-l", "127.0.0.1:" + std::to_string(o.dial_port), "-a"};
  if (inetd) args.push_back("--inetd");
  for (const std::string& word : PassedOn()) args.push_back(word);
  // inetd's way: the connection is standard error as well.
  if (stderr_on_connection)
    for (const char* word : {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"}) args.push_back(word);
  args.push_back(CARDIX_PROGRAM);
  args.push_back("cardix.cfg");
  args.insert(args.end(), keywords.begin(), keywords.end());
  return Session::Start(args, o);
}

// Waits until the log holds `text` (the door writes it as it ends).
bool LogHas(Session& s, const std::string& text, double seconds = 15) {
  for (double waited = 0; waited < seconds; waited += 0.05) {
    if (s.FileText("CARDIX.LOG").value_or("").find(text) != std::string::npos) return true;
    s.Settle(0.05, 0.05);
  }
  return false;
}

// Plays the one game of the day: a group scored, quit, no scores.
void PlayTheDay(Session& s, int day, int month) {
  Player p(s, day, month);
  ASSERT_TRUE(p.Expect("Your Choice ?"));
  ASSERT_TRUE(p.Key("3"));
  ASSERT_TRUE(p.Dealt());
  ASSERT_GT(p.ScoreGroup(), 0);
  ASSERT_TRUE(p.Key("Q"));
  ASSERT_TRUE(p.Expect(" QUIT GAME !  YOU SURE? (Y/N) "));
  ASSERT_TRUE(p.Key("Y"));
  ASSERT_TRUE(p.Sent("THANKS FOR PLAYING CARDIX."));
  ASSERT_TRUE(p.Expect("DO YOU WANT TO SEE THE SCORES?"));
  ASSERT_TRUE(p.Key("N"));
}

TEST(RloginCall, AGoodHandshakePlaysADayStoredUnderTheBoardsTag) {
  for (bool inetd : {true, false}) {
    SCOPED_TRACE(inetd ? "on standard input" : "as fd 3");
    auto s = StartRlogin(Handshake("secret", "[DEMO]Alice Adams"), inetd);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->WaitForOutput(Side::kCaller, std::string(1, '\0')));
    // The zero byte that accepts the handshake comes first of all.
    EXPECT_EQ(s->Output(Side::kCaller)[0], '\0');
    PlayTheDay(*s, 22, 12);
    ASSERT_TRUE(LogHas(*s, "end: the caller quit to the BBS"));

    std::string log = s->FileText("CARDIX.LOG").value_or("");
    EXPECT_NE(log.find("start: caller Alice Adams [DEMO], node 1, line socket " +
                       std::string(inetd ? "0" : "3") + ", raw, rlogin from 127.0.0.1:"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("rlogin: Alice Adams [DEMO] from board [DEMO] Demo Board BBS, terminal "
                       "ansi-bbs/38400"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "the password is never logged";
    std::vector<DataRecord> rows = ParseDataFile(s->FileText("CARDIX.DAT").value_or(""));
    ASSERT_EQ(rows.size(), 51u);
    EXPECT_EQ(rows[2].name, Padded25("Alice Adams [DEMO]"));
    EXPECT_GT(rows[2].total, 0);
    // The BBS's drop file of line 1 is neither read nor written.
    EXPECT_EQ(s->FileText("door.sys").value_or(""), DoorSysFor("SOMEONE ELSE"));
    EXPECT_TRUE(s->FileText("CARDIX-NODE1.LCK").has_value());
  }
}

TEST(RloginCall, AUtf8TerminalIsSentUtf8) {
  auto s = StartRlogin(Handshake("secret", "[demo]Bob", "xterm-256color/115200"));
  ASSERT_TRUE(s->Started());
  // The title's box in UTF-8: U+250C, the corner.
  ASSERT_TRUE(s->WaitForOutput(Side::kCaller, "\xe2\x94\x8c"));
  ASSERT_TRUE(LogHas(*s, "start: caller Bob [DEMO], node 1, line socket 0, raw, UTF-8"));
}

TEST(RloginCall, RefusedCallsEndWithOneLineAndTouchNoData) {
  const std::string refused =
      std::string(1, '\0') +
      "This game server does not take calls from your BBS (check its RLogin settings).\r\n";
  struct Case {
    const char* what;
    std::string first;
    std::vector<std::string> keywords;
    std::string to_caller;  // everything the caller receives
    std::string logged;
  } cases[] = {
      {"wrong password",
       Handshake("guess", "[DEMO]Alice"),
       {"RLOGIN=hosts"},
       refused,
       "refused: wrong password for board [DEMO]"},
      {"unknown tag",
       Handshake("secret", "[NOPE]Alice"),
       {"RLOGIN=hosts"},
       refused,
       "refused: unknown board tag [NOPE]"},
      {"no tag, no password of a board",
       Handshake("guess", "Alice"),
       {"RLOGIN=hosts"},
       refused,
       "refused: no [TAG] and no calling board's password matches"},
      {"no name",
       Handshake("secret", "[DEMO]  "),
       {"RLOGIN=hosts"},
       refused,
       "refused: no caller's name in the handshake"},
      {"a name of control bytes",
       Handshake("secret", "[DEMO]\x1b\x07\x7f"),
       {"RLOGIN=hosts"},
       refused,
       "refused: no caller's name in the handshake"},
      {"no hosts file",
       Handshake("secret", "[DEMO]Alice"),
       {"RLOGIN"},
       refused,
       "refused: RLOGIN has no hosts file (RLOGIN=path) to check the calling board"},
      {"missing zero byte",
       Handshake("secret", "[DEMO]Alice").substr(1),
       {"RLOGIN=hosts"},
       "",
       "rlogin: the handshake does not begin with a zero byte"},
      {"too long",
       std::string(1, '\0') + std::string(500, 'x'),
       {"RLOGIN=hosts"},
       "",
       "rlogin: the handshake is longer than 400 bytes"},
      {"a field too long",
       Handshake(std::string(200, 'p'), "[DEMO]Alice"),
       {"RLOGIN=hosts"},
       "",
       "rlogin: a field of the handshake is longer than 128 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = StartRlogin(c.first, true, c.keywords);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(LogHas(*s, "end: call refused"));
    std::string log = s->FileText("CARDIX.LOG").value_or("");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("start:"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "the password is never logged";
    s->Settle(0.2, 2);
    EXPECT_EQ(s->Output(Side::kCaller), c.to_caller);
    EXPECT_FALSE(s->FileText("CARDIX.DAT").has_value());
    EXPECT_FALSE(s->FileText("CARDIX-NODE1.LCK").has_value());
  }
}

TEST(RloginCall, AWrongPasswordIsAnsweredAfterTwoSeconds) {
  auto s = StartRlogin(Handshake("guess", "[DEMO]Alice"));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForOutput(Side::kCaller, "RLogin settings"));
  // The line comes at once; the connection stays for the pause (real
  // seconds: the pause is a wait of the door's clock, made ten times as
  // fast here, so it is at least 0.2 s).
  EXPECT_FALSE(LogHas(*s, "end: call refused", 0.1));
  EXPECT_TRUE(LogHas(*s, "end: call refused", 5));
}

TEST(RloginCall, AClientThatSendsNothingEndsAtTheLimit) {
  auto s = StartRlogin("");
  ASSERT_TRUE(s->Started());
  EXPECT_FALSE(LogHas(*s, "end: call refused", 8));
  ASSERT_TRUE(LogHas(*s, "end: call refused", 6));
  std::string log = s->FileText("CARDIX.LOG").value_or("");
  EXPECT_NE(log.find("rlogin: no whole handshake within 10 seconds"), std::string::npos) << log;
  EXPECT_EQ(s->Output(Side::kCaller), "");
  EXPECT_FALSE(s->FileText("CARDIX.DAT").has_value());
}

// An ssh player (OpenSSH's ForceCommand) on standard I/O.
Options SshOptions() {
  Options o;
  o.line = Line::kStdio;
  o.faketime = std::string("@2026-12-22 10:00:00") + kFastClock;
  o.files["cardix.cfg"] = kConfig;
  o.files["door.sys"] = DoorSysFor("SOMEONE ELSE");
  o.env = {"SSH_CLIENT=192.0.2.7 51234 22"};
  return o;
}

TEST(SshCall, EnrolsAndPlaysADayOnTheFirstFreeNode) {
  SharedDir dir("sshcall");
  Options o = SshOptions();
  o.work_dir = dir.path();
  // Node 1 is held by another call: this one gets node 2.
  std::string lock = dir.path() + "/CARDIX-NODE1.LCK";
  int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto s = Session::Start({"cardix.cfg", "SSH", "NODES=3", "MINUTES=20"}, o);
  ASSERT_TRUE(s->Started());
  // A new player: the name, the offer of an account taken, the password twice.
  ASSERT_TRUE(s->WaitForText("Name: ")) << s->ScreenDump(Side::kCaller);
  s->Type("bob smith\r");
  ASSERT_TRUE(s->WaitForText("Join as a new player (Y/N)?")) << s->ScreenDump(Side::kCaller);
  s->Type("y");
  ASSERT_TRUE(s->WaitForText("Choose a password")) << s->ScreenDump(Side::kCaller);
  s->Type("bobs password\r");
  ASSERT_TRUE(s->WaitForText("Type the password again:")) << s->ScreenDump(Side::kCaller);
  s->Type("bobs password\r");
  PlayTheDay(*s, 22, 12);
  EXPECT_EQ(s->WaitExit(), 0);
  std::string log = dir.Read("CARDIX.LOG");
  EXPECT_NE(log.find("start: node 2, line standard I/O, ssh from 192.0.2.7:51234, 20 minutes"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("node 2  login: BOB SMITH enrolled as a new player"), std::string::npos)
      << log;
  std::vector<DataRecord> rows = ParseDataFile(dir.Read("CARDIX.DAT"));
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows[2].name, Padded25("BOB SMITH"));
  EXPECT_EQ(dir.Read("door.sys"), DoorSysFor("SOMEONE ELSE"));
  ::close(held);
}

TEST(SshCall, EveryNodeBusyIsToldInOneLineWithoutTouchingTheData) {
  SharedDir dir("busy");
  Options o = SshOptions();
  o.work_dir = dir.path();
  std::vector<int> held;
  for (int node = 1; node <= 2; ++node) {
    std::string lock = dir.path() + "/CARDIX-NODE" + std::to_string(node) + ".LCK";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    held.push_back(fd);
  }
  auto s = Session::Start({"cardix.cfg", "SSH", "NODES=2"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText("All 2 nodes of Cardix Test BBS are busy. Please call again later."))
      << s->ScreenDump(Side::kCaller);
  EXPECT_EQ(s->WaitExit(), 0);
  std::string log = dir.Read("CARDIX.LOG");
  EXPECT_NE(log.find("ssh: a call from 192.0.2.7:51234"), std::string::npos) << log;
  EXPECT_NE(log.find("refused: all 2 nodes are busy"), std::string::npos) << log;
  EXPECT_FALSE(s->FileText("CARDIX.DAT").has_value());
  EXPECT_FALSE(s->FileText("CARDIX.LCK").has_value());
  for (int fd : held) ::close(fd);
}

TEST(RloginCall, StandardErrorOnTheConnectionCarriesNothingForTheSysop) {
  auto s = StartRlogin(Handshake("secret", "[DEMO]Dora"), true, {"RLOGIN=hosts"},
                       "@2026-12-22 10:00:00", true);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText("Your Choice ?")) << s->ScreenDump(Side::kCaller);
  std::string log = s->FileText("CARDIX.LOG").value_or("");
  EXPECT_NE(log.find("error: hosts line 4: \"BAD/TAG\" is no tag"), std::string::npos) << log;
  EXPECT_EQ(s->Output(Side::kCaller).find("is no tag"), std::string::npos);
}

TEST(RloginCall, MinutesIsTheCallsTime) {
  // Half a minute before the next whole minute, with one minute to play:
  // the time is up at the menu (the clock runs ten times as fast).
  auto s = StartRlogin(Handshake("secret", "[DEMO]Carl"), true, {"RLOGIN=hosts", "MINUTES=1"},
                       "@2026-12-22 10:00:30");
  ASSERT_TRUE(s->Started());
  Player p(*s, 22, 12);
  ASSERT_TRUE(p.Expect("Your Choice ?"));
  EXPECT_TRUE(p.Sent("Sorry, but your time is up!", 20)) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(LogHas(*s, "end: "));
  EXPECT_NE(s->FileText("CARDIX.LOG").value_or("").find("rlogin from 127.0.0.1:"),
            std::string::npos);
  EXPECT_NE(s->FileText("CARDIX.LOG").value_or("").find(", 1 minute\n"), std::string::npos);
}

}  // namespace
}  // namespace e2e
