// Players who come straight to the game server, with real clients on the
// loopback address: telnet through systemd-socket-activate (as a socket
// unit with Accept=yes starts one Cardix per connection), and ssh through
// an sshd the test starts on a high port with its own host key and
// configuration (the shipped example's Match block) and ForceCommand.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game/accounts.h"
#include "platform/files.h"
#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

constexpr char kDate[] = "2026-04-15";  // day 15 of month 4, for the player's decks
constexpr int kDay = 15, kMonth = 4;

std::string GameConfig() {
  return "dropfiles/door.sys\nCardix Test BBS\nJane\nSysop\n0\n3\n1\nBULLETIN.TXT\nBULLETIN.ANS\n";
}

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The environment the door gets wherever it is started: its date from
// libfaketime, UTC, and the sanitizer's options.
std::vector<std::string> DoorEnvironment() {
  std::vector<std::string> env = {
      std::string("LD_PRELOAD=") + CARDIX_FAKETIME_LIB,
      std::string("FAKETIME=@") + kDate + " 10:00:00" + kFastClock,
      "FAKETIME_DONT_FAKE_MONOTONIC=1",
      "FAKETIME_NO_CACHE=1",
      "TZ=UTC",
  };
  std::string asan = "verify_asan_link_order=0";
  if (const char* outer = std::getenv("ASAN_OPTIONS")) asan = std::string(outer) + ":" + asan;
  env.push_back("ASAN_OPTIONS=" + asan);
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
    env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  return env;
}

// A program of our own in the background, its output in a file; ended
// (SIGTERM, then SIGKILL) when the object goes.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::string& dir,
             const std::string& output) {
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (out < 0 || null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
      ::dup2(null, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::setpgid(0, 0);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Background() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// Polls until the file holds `text`.
bool FileSays(const std::string& path, const std::string& text, double timeout = 10) {
  for (double until = Now() + timeout; Now() < until;) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The game's directory and systemd-socket-activate listening in front of
// the door: one Cardix for each connection, the connection on its standard
// input and output.
class TelnetServer {
 public:
  explicit TelnetServer(const std::string& name) : dir_(name) {
    std::ofstream(dir_.path() + "/cardix.cfg") << GameConfig();
    port_ = FreeLoopbackPort();
    std::vector<std::string> argv = {"/usr/bin/systemd-socket-activate",
                                     "--listen=127.0.0.1:" + std::to_string(port_), "--accept",
                                     "--inetd"};
    for (const std::string& e : DoorEnvironment()) argv.push_back("--setenv=" + e);
    for (const char* word : {CARDIX_PROGRAM, "cardix.cfg", "TELNET", "ACCOUNTS=accounts"})
      argv.push_back(word);
    activator_ = std::make_unique<Background>(argv, dir_.path(), dir_.path() + "/activator.out");
    ready_ = FileSays(dir_.path() + "/activator.out", "Listening on");
  }
  bool Ready() const { return ready_; }
  int Port() const { return port_; }
  const std::string& Dir() const { return dir_.path(); }
  std::string Log() const { return dir_.Read("CARDIX.LOG"); }

  // A real telnet client on a terminal of the given kind.
  std::unique_ptr<Session> Telnet(bool utf8_terminal) {
    Options o;
    o.line = Line::kStdio;
    o.program = "/usr/bin/telnet";
    o.faketime = "";
    o.caller_utf8 = utf8_terminal;
    return Session::Start({"127.0.0.1", std::to_string(port_)}, o);
  }

 private:
  SharedDir dir_;
  int port_ = -1;
  std::unique_ptr<Background> activator_;
  bool ready_ = false;
};

// Types a line once the screen shows `prompt`.
bool Answer(Session& s, const std::string& prompt, const std::string& keys) {
  if (!s.WaitForText(prompt)) {
    ADD_FAILURE() << "no \"" << prompt << "\":\n" << s.ScreenDump(Side::kCaller);
    return false;
  }
  s.Settle();
  s.Type(keys);
  return true;
}

// Plays today's turn from the menu on: one game, a group scored, quit,
// no scores. The points scored.
int PlayADay(Session& s) {
  Player p(s, kDay, kMonth);
  if (!p.Expect("Your Choice ?") || !p.Key("3") || !p.Dealt()) return -1;
  int points = p.ScoreGroup();
  if (points <= 0) return -1;
  if (!p.Key("Q") || !p.Expect(" QUIT GAME !  YOU SURE? (Y/N) ") || !p.Key("Y")) return -1;
  if (!p.Expect("DO YOU WANT TO SEE THE SCORES?") || !p.Key("N")) return -1;
  return points;
}

TEST(GameServerTelnet, ANewPlayerEnrolsPlaysADayAndLogsInAgain) {
  TelnetServer server("telnet-day");
  ASSERT_TRUE(server.Ready()) << ReadFile(server.Dir() + "/activator.out");

  // A UTF-8 terminal: the cursor reports tell, and the line speaks UTF-8.
  auto first = server.Telnet(/*utf8_terminal=*/true);
  ASSERT_TRUE(first->Started());
  ASSERT_TRUE(Answer(*first, "Name:", "Alice Adams\r"));
  ASSERT_TRUE(Answer(*first, "Join as a new player (Y/N)?", "y"));
  ASSERT_TRUE(Answer(*first, "Choose a password", "open sesame\r"));
  // Stars, never the password.
  EXPECT_TRUE(first->WaitForText("***********")) << first->ScreenDump(Side::kCaller);
  ASSERT_TRUE(Answer(*first, "Type the password again:", "open sesame\r"));
  const int points = PlayADay(*first);
  ASSERT_GT(points, 0) << first->ScreenDump(Side::kCaller);
  first->WaitExit(30);
  EXPECT_TRUE(first->Exited()) << "the door ended, and telnet with it";
  EXPECT_EQ(first->Output(Side::kCaller).find("open sesame"), std::string::npos);

  std::vector<DataRecord> r = ParseDataFile(ReadFile(server.Dir() + "/CARDIX.DAT"));
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[2].name, Padded25("ALICE ADAMS")) << "stored as a BBS caller of that name";
  EXPECT_EQ(r[2].total, points);
  std::string accounts = ReadFile(server.Dir() + "/accounts");
  EXPECT_EQ(accounts.rfind("ALICE ADAMS:$y$", 0), 0u) << accounts;
  EXPECT_EQ(accounts.find("sesame"), std::string::npos);

  // Again on a code page 437 terminal, the name in another case: the same
  // player, whose turn today is used.
  auto second = server.Telnet(/*utf8_terminal=*/false);
  ASSERT_TRUE(second->Started());
  ASSERT_TRUE(Answer(*second, "Name:", "alice adams\r"));
  ASSERT_TRUE(Answer(*second, "Password:", "open sesame\r"));
  EXPECT_TRUE(second->WaitForText("SORRY, BUT YOU'VE ALREADY USED TODAY'S TURN!", 20))
      << second->ScreenDump(Side::kCaller);
  ASSERT_TRUE(Answer(*second, "DO YOU WANT TO SEE THE SCORES?", "N"));
  second->WaitExit(30);
  EXPECT_TRUE(second->Exited()) << "the door ended, and telnet with it";

  std::string log = server.Log();
  EXPECT_NE(log.find("login: the terminal reports UTF-8"), std::string::npos) << log;
  EXPECT_NE(log.find("login: the terminal reports code page 437"), std::string::npos) << log;
  EXPECT_NE(log.find("login: ALICE ADAMS enrolled as a new player"), std::string::npos) << log;
  EXPECT_NE(log.find("login: ALICE ADAMS logged in"), std::string::npos) << log;
  EXPECT_EQ(log.find("sesame"), std::string::npos);
}

TEST(GameServerTelnet, ThreeWrongPasswordsEndTheCall) {
  TelnetServer server("telnet-wrong");
  ASSERT_TRUE(server.Ready()) << ReadFile(server.Dir() + "/activator.out");
  ASSERT_EQ(game::Accounts(server.Dir() + "/accounts").Enrol("BOB", "the right one"),
            game::Accounts::Enrolment::kDone);
  auto s = server.Telnet(/*utf8_terminal=*/true);
  ASSERT_TRUE(s->Started());
  for (const char* wrong : {"the wrong one\r", "The right one\r", "the right one \r"}) {
    ASSERT_TRUE(Answer(*s, "Name:", "bob\r"));
    ASSERT_TRUE(Answer(*s, "Password:", wrong));
  }
  EXPECT_TRUE(s->WaitForText("Too many failed attempts. Goodbye.")) << s->ScreenDump(Side::kCaller);
  s->WaitExit(30);
  EXPECT_TRUE(s->Exited());
  std::string log = server.Log();
  EXPECT_EQ(Count(log, "login failed: wrong password for BOB"), 3) << log;
  EXPECT_NE(log.find("login: 3 failures, the call ends"), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong one"), std::string::npos);
  EXPECT_EQ(log.find("right one"), std::string::npos);
  EXPECT_EQ(ReadFile(server.Dir() + "/CARDIX.DAT").find("BOB"), std::string::npos);
}

// A client that connects and sends nothing at all (no telnet, no answer to
// the cursor requests) is let go at the login's limit of 60 real seconds,
// with a line saying why.
TEST(GameServerTelnet, ASilentClientEndsAtTheLoginLimit) {
  TelnetServer server("telnet-silent");
  ASSERT_TRUE(server.Ready()) << ReadFile(server.Dir() + "/activator.out");
  int fd = DialLoopback(server.Port());
  ASSERT_GE(fd, 0);
  const double start = Now();
  std::string received;
  double closed = -1;
  while (Now() < start + 100) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      closed = Now() - start;
      break;
    }
    received.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  ASSERT_GE(closed, 0) << "the door never let go of the connection";
  EXPECT_GE(closed, 59.0);
  EXPECT_NE(received.find("The time to log in is up. Goodbye."), std::string::npos) << received;
  EXPECT_NE(received.find("Is there one straight line"), std::string::npos);
  EXPECT_TRUE(FileSays(server.Dir() + "/CARDIX.LOG", "login: not finished within 60 seconds"))
      << server.Log();
  EXPECT_FALSE(std::filesystem::exists(server.Dir() + "/accounts"));
}

// A caller who goes in the middle of the login: the door notices at once,
// ends, and has made no file of the game's.
TEST(GameServerTelnet, AHangUpDuringTheLoginEndsTheCallAtOnce) {
  TelnetServer server("telnet-gone");
  ASSERT_TRUE(server.Ready()) << ReadFile(server.Dir() + "/activator.out");
  int fd = DialLoopback(server.Port());
  ASSERT_GE(fd, 0);
  // No answer to the cursor requests: the door asks, and the caller goes.
  std::string received;
  for (double until = Now() + 10; Now() < until && received.find("(Y/N)? ") == std::string::npos;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    received.append(buf, static_cast<size_t>(n));
  }
  ASSERT_NE(received.find("(Y/N)? "), std::string::npos) << received;
  const double gone = Now();
  ::close(fd);
  ASSERT_TRUE(FileSays(server.Dir() + "/CARDIX.LOG", "end: ", 10)) << server.Log();
  EXPECT_LT(Now() - gone, 5.0) << "noticed at once, not at the login's limit";
  EXPECT_FALSE(std::filesystem::exists(server.Dir() + "/CARDIX.DAT"));
  EXPECT_FALSE(std::filesystem::exists(server.Dir() + "/accounts"));
}

// Another node's enrolment holding the accounts' lock: an enrolment waits
// for it, and gives up (telling the caller, the file untouched) when it is
// held for longer than a few seconds, as by a stopped process.
TEST(GameServerTelnet, AnEnrolmentWaitsForTheAccountsLockInTime) {
  TelnetServer server("telnet-lock");
  ASSERT_TRUE(server.Ready()) << ReadFile(server.Dir() + "/activator.out");
  const std::string accounts = server.Dir() + "/accounts";
  ASSERT_EQ(game::Accounts(accounts).Enrol("ERIN", "erins secret"),
            game::Accounts::Enrolment::kDone);
  const std::string before = ReadFile(accounts);
  auto enrol = [&](const std::string& name) {
    auto s = server.Telnet(/*utf8_terminal=*/true);
    EXPECT_TRUE(Answer(*s, "Name:", name + "\r") &&
                Answer(*s, "Join as a new player (Y/N)?", "y") &&
                Answer(*s, "Choose a password", "a password\r") &&
                Answer(*s, "Type the password again:", "a password\r"));
    return s;
  };
  {
    auto lock = std::make_unique<platform::FileLock>(accounts + ".LCK");
    ASSERT_TRUE(lock->held());
    auto s = enrol("frank");
    const double start = Now();
    EXPECT_TRUE(s->WaitForText("cannot be used just now", 20)) << s->ScreenDump(Side::kCaller);
    EXPECT_GE(Now() - start, 8.0);
    s->WaitExit(10);
    EXPECT_EQ(ReadFile(accounts), before);
    EXPECT_NE(server.Log().find("cannot be written"), std::string::npos) << server.Log();
  }
  {
    auto lock = std::make_unique<platform::FileLock>(accounts + ".LCK");
    ASSERT_TRUE(lock->held());
    auto s = enrol("gina");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(ReadFile(accounts), before);
    lock.reset();
    EXPECT_TRUE(s->WaitForOutput(Side::kCaller, "Welcome, GINA!", 10))
        << s->ScreenDump(Side::kCaller);
  }
  EXPECT_TRUE(game::Accounts(accounts).Exists("GINA"));
  EXPECT_FALSE(game::Accounts(accounts).Exists("FRANK"));
}

// ---- SSH ----

// An sshd of the test's own: 127.0.0.1 on a free high port, its own host
// key, key authentication for the user running the test, the shipped
// example's Match block for that user with its ForceCommand pointed at the
// built door. Run as root, it needs the privilege separation directory
// /run/sshd: it gets one of its own in a private mount namespace (a tmpfs
// on /run seen by sshd only), and the logins it records (utmp in /run,
// wtmp and lastlog in /var/log) go to tmpfs too, so nothing outside the
// test's directory changes.
class SshServer {
 public:
  explicit SshServer(const std::string& name) : dir_(name) {
    const std::string d = dir_.path();
    std::filesystem::create_directories(d + "/game");
    std::ofstream(d + "/game/cardix.cfg") << GameConfig();
    passwd* pw = ::getpwuid(::getuid());
    user_ = pw ? pw->pw_name : "";
    int status = 0;
    RunCommand("ssh-keygen -q -t ed25519 -N '' -f " + Quoted(d + "/host_key") +
                   " && ssh-keygen -q -t ed25519 -N '' -f " + Quoted(d + "/client_key") +
                   " && cp " + Quoted(d + "/client_key.pub") + " " + Quoted(d + "/authorized_keys"),
               status);
    if (status != 0) return;
    std::string host_pub = ReadFile(d + "/host_key.pub");
    port_ = FreeLoopbackPort();
    std::ofstream(d + "/known_hosts") << "[127.0.0.1]:" << port_ << " " << host_pub;

    // The door as ForceCommand runs it: in the game's directory, with the
    // test's date.
    std::string env;
    for (const std::string& e : DoorEnvironment()) env += " " + Quoted(e);
    std::ofstream(d + "/door.sh") << "#!/bin/sh\ncd " << Quoted(d + "/game") << " && exec env"
                                  << env << " " << CARDIX_PROGRAM
                                  << " cardix.cfg SSH ACCOUNTS=accounts\n";
    ::chmod((d + "/door.sh").c_str(), 0755);

    std::string match = SourceFile("examples/ssh/cardix.conf");
    size_t at = match.find("Match User play");
    if (at == std::string::npos) {
      ADD_FAILURE() << "examples/ssh/cardix.conf has no Match User play";
      return;
    }
    match = match.substr(at);
    match.replace(0, std::string("Match User play").size(), "Match User " + user_);
    size_t force = match.find("ForceCommand ");
    size_t end = match.find('\n', force);
    match.replace(force, end - force, "ForceCommand " + d + "/door.sh");
    std::ofstream(d + "/sshd_config")
        << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << d << "/host_key\nPidFile "
        << d << "/sshd.pid\nAuthorizedKeysFile " << d
        << "/authorized_keys\nStrictModes no\nUsePAM no\nPubkeyAuthentication yes\n"
        << "PermitRootLogin prohibit-password\nLogLevel VERBOSE\n"
        << match;
    std::vector<std::string> argv;
    std::string sshd = "/usr/sbin/sshd -D -e -f " + Quoted(d + "/sshd_config");
    if (::getuid() == 0)
      argv = {"/usr/bin/unshare",
              "--mount",
              "--propagation",
              "private",
              "/bin/sh",
              "-c",
              "mount -t tmpfs -o mode=0755 tmpfs /run && mkdir -m 0755 /run/sshd && "
              "mount -t tmpfs -o mode=0755 tmpfs /var/log && exec " +
                  sshd};
    else
      argv = {"/bin/sh", "-c", "exec " + sshd};
    sshd_ = std::make_unique<Background>(argv, d, d + "/sshd.out");
    ready_ = FileSays(d + "/sshd.out", "Server listening on 127.0.0.1 port");
  }
  bool Ready() const { return ready_; }
  std::string Out() const { return dir_.Read("sshd.out"); }
  std::string Game(const std::string& name) const { return dir_.Read("game/" + name); }

  // A real ssh client with a terminal (-tt), the user's key and the
  // server's known host key.
  std::unique_ptr<Session> Ssh() {
    const std::string d = dir_.path();
    Options o;
    o.line = Line::kStdio;
    o.program = "/usr/bin/ssh";
    o.faketime = "";
    o.caller_utf8 = true;
    o.caller_xterm = true;
    return Session::Start(
        {"-F", "/dev/null", "-tt", "-p", std::to_string(port_), "-i", d + "/client_key", "-o",
         "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o",
         "UserKnownHostsFile=" + d + "/known_hosts", "-o", "StrictHostKeyChecking=yes", "-o",
         "LogLevel=ERROR", user_ + "@127.0.0.1"},
        o);
  }

 private:
  SharedDir dir_;
  std::string user_;
  int port_ = -1;
  std::unique_ptr<Background> sshd_;
  bool ready_ = false;
};

TEST(GameServerSsh, APlayerEnrolsAndPlaysADay) {
  SshServer server("ssh-day");
  ASSERT_TRUE(server.Ready()) << server.Out();
  auto s = server.Ssh();
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(Answer(*s, "Name:", "Carol\r")) << server.Out();
  ASSERT_TRUE(Answer(*s, "Join as a new player (Y/N)?", "Y"));
  ASSERT_TRUE(Answer(*s, "Choose a password", "carols secret\r"));
  ASSERT_TRUE(Answer(*s, "Type the password again:", "carols secret\r"));
  const int points = PlayADay(*s);
  ASSERT_GT(points, 0) << s->ScreenDump(Side::kCaller);
  s->WaitExit(30);
  std::vector<DataRecord> r = ParseDataFile(server.Game("CARDIX.DAT"));
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[2].name, Padded25("CAROL"));
  EXPECT_EQ(r[2].total, points);
  std::string log = server.Game("CARDIX.LOG");
  EXPECT_NE(log.find("login: the terminal reports UTF-8"), std::string::npos) << log;
  EXPECT_NE(log.find("login: CAROL enrolled as a new player"), std::string::npos) << log;
  EXPECT_EQ(s->Output(Side::kCaller).find("carols secret"), std::string::npos);
}

}  // namespace
}  // namespace e2e
