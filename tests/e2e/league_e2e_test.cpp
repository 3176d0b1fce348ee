// The league between boards on this machine: each board has its own door
// directory, CARDIX.DAT, key pair (cardix --league-keygen), inbound,
// outbound and binkd listening on its own loopback port, with session
// passwords between the coordinator and each member. Callers play in ptys
// under faketime; binkd sessions carry the packets (members poll the
// coordinator with `binkd -p -P`); the import runs as cron would run it.
// Afterwards every board's league table is the same and is the boards'
// standings merged; a member offline for a day loses nothing; a tampered
// packet, one from a board off the roster, a member's forgery of another's
// standings and a lock-out by a huge sequence are refused and logged; the
// new month crowns one champion on every board, also with clocks 20
// minutes apart; a newcomer joins by one edit at the coordinator and a
// board that leaves is dropped everywhere; a copy of a packet and a stale
// busy flag are told in the log.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "game/league_keys.h"
#include "game/league_packet.h"
#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const char kBinkd[] = "/usr/sbin/binkd";

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a program to its end with output to `log`; its exit code.
int RunProgram(const std::vector<std::string>& argv, const std::string& log, double timeout = 30) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Board {
  std::string name, address, dir;
  int port = 0;
  pid_t server = -1;
  std::string Door() const { return dir + "/door"; }
  std::string Inbound() const { return dir + "/in"; }
  std::string Outbound() const { return dir + "/outb"; }
  std::string BinkdConfig() const { return dir + "/binkd.cfg"; }
  std::string LeagueBulletin() const { return Door() + "/LEAGUE.TXT"; }
  std::string Log() const { return Door() + "/CARDIX.LOG"; }
  std::string public_key;  // as --league-keygen printed it
  bool member = true;      // on the coordinator's roster
};

const char kPassword[] = "s3cret";

// Three boards and one outsider (a mail link of the coordinator that is not
// in the league). The coordinator knows every other board with a password;
// each member knows the coordinator.
class League : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBinkd)) << "binkd is needed: scripts/install-deps.sh installs it";
    const char* names[] = {"Hub", "Beta", "Gamma", "Outsider", "Delta"};
    const char* addresses[] = {"2:250/1", "2:250/2", "2:250/3", "2:250/99", "2:250/4"};
    for (int i = 0; i < 5; ++i) {
      Board b;
      b.name = names[i];
      b.address = addresses[i];
      b.dir = shared_.path() + "/" + b.name;
      b.port = FreeLoopbackPort();
      b.member = i < 3;
      for (const char* sub : {"/door", "/in", "/in-insecure", "/tmp", "/outb"})
        fs::create_directories(b.dir + sub);
      boards_.push_back(b);
    }
    // Each board's key pair, as its sysop makes it: the league file first
    // (without the coordinator's key, which comes from the coordinator).
    for (int i : {0, 1, 2, 4}) {
      Board& b = boards_[i];
      WriteFile(b.Door() + "/league.cfg", "address " + b.address + "\nboard " + b.name + "\n");
      const std::string out = b.dir + "/keygen.out";
      ASSERT_EQ(RunProgram({CARDIX_PROGRAM, "--league-keygen", b.Door() + "/league.cfg"}, out), 0)
          << ReadFile(out);
      const std::string text = ReadFile(out);
      const size_t at = text.find("public key ");
      ASSERT_NE(at, std::string::npos) << text;
      b.public_key = text.substr(at + 11, 64);
      EXPECT_EQ(fs::status(b.Door() + "/CARDIX.KEY").permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
      // The secret key is in no output.
      const std::string secret = ReadFile(b.Door() + "/CARDIX.KEY");
      EXPECT_EQ(text.find(secret.substr(secret.find('\n') + 1, 64)), std::string::npos);
    }
    for (Board& b : boards_) WriteBinkdConfig(b);
    for (int i : {0, 1, 2, 4}) WriteLeagueConfig(boards_[i]);
    for (int i = 0; i < 3; ++i) StartServer(boards_[i]);
  }

  void TearDown() override {
    for (Board& b : boards_) StopServer(b);
  }

  Board& hub() { return boards_[0]; }
  Board& beta() { return boards_[1]; }
  Board& gamma() { return boards_[2]; }
  Board& outsider() { return boards_[3]; }
  Board& delta() { return boards_[4]; }

  void WriteBinkdConfig(const Board& b) {
    std::ostringstream c;
    c << "domain fidonet " << b.Outbound() << " 2\n"
      << "address " << b.address << "@fidonet\n"
      << "sysname \"" << b.name << "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
      << "nodeinfo 115200,TCP,BINKP\n"
      << "bindaddr 127.0.0.1\niport " << b.port << "\n"
      << "log " << b.dir << "/binkd.log\nloglevel 4\nconlog 0\n"
      << "pid-file " << b.dir << "/binkd.pid\n"
      << "call-delay 1\nrescan-delay 1\ntry 0\nhold 0\n"
      << "inbound " << b.Inbound() << "\ninbound-nonsecure " << b.dir << "/in-insecure\n"
      << "temp-inbound " << b.dir << "/tmp\nminfree 0\nminfree-nonsecure 0\n";
    if (exec_hook_ && &b != &boards_[3])
      c << "exec \"" << CARDIX_PROGRAM << " --league-import " << b.Door()
        << "/league.cfg\" *.cxl\n";
    if (&b == &boards_[0]) {
      for (size_t i = 1; i < boards_.size(); ++i)
        c << "node " << boards_[i].address << "@fidonet 127.0.0.1:" << boards_[i].port << " "
          << kPassword << "\n";
    } else {
      c << "node " << boards_[0].address << "@fidonet 127.0.0.1:" << boards_[0].port << " "
        << kPassword << "\n";
    }
    WriteFile(b.BinkdConfig(), c.str());
  }

  // The coordinator's file lists the members with their keys; a member's
  // names only the coordinator and its key.
  void WriteLeagueConfig(const Board& b) {
    std::ostringstream c;
    c << "address " << b.address << "\nboard " << b.name << " BBS\nleague Loopback League\n"
      << "coordinator " << hub().address << "\n";
    if (&b == &hub()) {
      for (const Board& m : boards_)
        if (m.member && &m != &hub())
          c << "member " << m.address << " " << m.public_key << " " << m.name << " BBS\n";
    } else {
      c << "coordinator-key " << hub().public_key << "\n";
    }
    c << "inbound " << b.Inbound() << "\noutbound " << b.Outbound() << "\n"
      << "bulletin LEAGUE.TXT\ncolour-bulletin LEAGUE.ANS\n"
      << "ans-bulletin league-esc.ans\nhtml-bulletin league.html\n";
    WriteFile(b.Door() + "/league.cfg", c.str());
  }

  void StartServer(Board& b) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open((b.dir + "/server.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execl(kBinkd, kBinkd, "-s", "-q", b.BinkdConfig().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    b.server = pid;
    for (int i = 0; i < 250 && !LoopbackAccepts(b.port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(LoopbackAccepts(b.port)) << ReadFile(b.dir + "/binkd.log");
  }

  void StopServer(Board& b) {
    if (b.server <= 0) return;
    ::kill(b.server, SIGTERM);
    int status;
    for (int i = 0; i < 100 && ::waitpid(b.server, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(b.server, &status, WNOHANG) == 0) {
      ::kill(b.server, SIGKILL);
      ::waitpid(b.server, &status, 0);
    }
    b.server = -1;
  }

  // One binkd session: the board calls the coordinator, sends what it has
  // for it and takes what the coordinator has for it.
  void Poll(const Board& b) {
    ++sessions_;
    EXPECT_EQ(
        RunProgram({kBinkd, "-p", "-q", "-P", hub().address, b.BinkdConfig()}, b.dir + "/poll.out"),
        0)
        << ReadFile(b.dir + "/binkd.log");
  }

  // The import as cron runs it, on the day of the test; its standard error.
  std::string Import(const Board& b, const std::string& date,
                     const std::string& time = "12:00:00") {
    Options o;
    o.line = Line::kLocal;
    o.work_dir = b.Door();
    o.faketime = "@" + date + " " + time;
    auto s = Session::Start({"--league-import", b.Door() + "/league.cfg"}, o);
    EXPECT_TRUE(s->Started());
    EXPECT_EQ(s->WaitExit(30), 0) << s->Stderr();
    return s->Stderr();
  }

  // A caller plays one game on the board and scores `groups` groups; the
  // day is saved. `date` as "2026-03-10".
  int Visit(const Board& b, const std::string& date, const std::string& caller, int groups,
            const std::string& time = "10:00:00") {
    SCOPED_TRACE(b.name + " " + date + " " + time + " " + caller);
    Options o;
    o.line = Line::kStdio;
    o.work_dir = b.Door();
    o.files["cardix.cfg"] =
        "DOOR.SYS\n" + b.name + " BBS\nJane\nSysop\n0\n3\n1\nBULLETIN.TXT\nBULLETIN.ANS\n";
    o.files["DOOR.SYS"] = DoorSysFor(caller);
    o.faketime = "@" + date + " " + time + " x10";
    auto s = Session::Start({"cardix.cfg", "LEAGUE=league.cfg"}, o);
    EXPECT_TRUE(s->Started());
    Player p(*s, std::stoi(date.substr(8, 2)), std::stoi(date.substr(5, 2)));
    int points = 0;
    EXPECT_TRUE(p.Expect("Your Choice ?"));
    EXPECT_TRUE(p.Expect("5 -  League Standings"));
    EXPECT_TRUE(p.Key("3") && p.Dealt());
    for (int i = 0; i < groups; ++i) {
      int got = p.ScoreGroup();
      EXPECT_GT(got, 0);
      points += std::max(got, 0);
    }
    EXPECT_TRUE(p.Key("Q") && p.Expect(" QUIT GAME !  YOU SURE? (Y/N) ") && p.Key("Y"));
    EXPECT_TRUE(p.Expect("DO YOU WANT TO SEE THE SCORES?") && p.Key("N"));
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Stderr(), "");
    return points;
  }

  // A caller looks at the league's standings from the main menu and leaves.
  void LookAtLeague(const Board& b, const std::string& date,
                    const std::vector<std::string>& shown) {
    Options o;
    o.line = Line::kStdio;
    o.work_dir = b.Door();
    o.files["DOOR.SYS"] = DoorSysFor("VERA VIEW");
    o.faketime = "@" + date + " 10:00:00 x10";
    auto s = Session::Start({"cardix.cfg", "LEAGUE=league.cfg"}, o);
    Player p(*s, std::stoi(date.substr(8, 2)), std::stoi(date.substr(5, 2)));
    ASSERT_TRUE(p.Expect("5 -  League Standings"));
    ASSERT_TRUE(p.Key("5"));
    ASSERT_TRUE(p.Expect("Press [ANY KEY] to continue:"));
    EXPECT_TRUE(s->WaitForText(Side::kCaller, "CARDIX LEAGUE - Loopback League"));
    EXPECT_TRUE(s->WaitForText(Side::kCaller, b.name + " BBS is No."));
    for (const std::string& text : shown)
      EXPECT_TRUE(s->WaitForText(Side::kCaller, text, 1)) << text << s->ScreenDump(Side::kCaller);
    ASSERT_TRUE(p.Key(" "));
    ExpectMenu(*s, Side::kCaller);
    ASSERT_TRUE(p.Expect("5 -  League Standings"));
    ASSERT_TRUE(p.Key("4"));
    EXPECT_EQ(s->WaitExit(), 0);
  }

  // Player rows of the league bulletin (lines 7 to 21), the same on every
  // board when the league has settled.
  std::vector<std::string> LeagueRows(const Board& b) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(b.LeagueBulletin()));
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    if (lines.size() != 22) {
      ADD_FAILURE() << b.name << ": league bulletin of " << lines.size() << " lines";
      return {};
    }
    return {lines.begin() + 6, lines.begin() + 21};
  }

  // "NAME@Board total" of every player of the three data files, merged.
  std::multiset<std::string> ExpectedPlayers() {
    std::multiset<std::string> all;
    for (const Board* b : InLeague()) {
      auto records = ParseDataFile(ReadFile(b->Door() + "/CARDIX.DAT"));
      for (int k = 2; k <= 50; ++k) {
        if (records[k].name.rfind("No One", 0) == 0) continue;
        std::string name = records[k].name;
        name.erase(name.find_last_not_of(' ') + 1);
        all.insert(name + "@" + b->name + " " + std::to_string(static_cast<int>(records[k].total)));
      }
    }
    return all;
  }
  std::multiset<std::string> ShownPlayers(const Board& b) {
    std::multiset<std::string> shown;
    for (const std::string& row : LeagueRows(b)) {
      if (row.find_first_not_of(" \xb3", 4) == std::string::npos) continue;  // an empty row
      std::string name = row.substr(11, 25), board = row.substr(39, 16), total = row.substr(57, 8);
      auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
      };
      std::string board_name = trim(board);
      board_name = board_name.substr(0, board_name.find(' '));
      shown.insert(trim(name) + "@" + board_name + " " + trim(total));
    }
    return shown;
  }

  void ExpectSettled(const std::string& when) {
    SCOPED_TRACE(when);
    std::multiset<std::string> want = ExpectedPlayers();
    for (const Board* b : InLeague()) {
      EXPECT_EQ(ShownPlayers(*b), want) << b->name;
      EXPECT_EQ(LeagueRows(*b), LeagueRows(hub())) << b->name;
    }
  }

  // Every member polls, the hub imports and sends, every member polls and imports.
  void Round(const std::string& date, const std::vector<Board*>& members) {
    for (Board* m : members) Poll(*m);
    Import(hub(), date);
    for (Board* m : members) Poll(*m);
    for (Board* m : members) Import(*m, date);
  }

  int Packets() {
    int n = 0;
    for (const Board& b : boards_)
      if (fs::exists(b.Inbound() + "/done"))
        for (auto& e : fs::directory_iterator(b.Inbound() + "/done")) n += e.is_regular_file();
    return n;
  }

  // Polls `done` until it holds a file (binkd runs its exec hook after the
  // session, in its own time).
  bool Arrives(const std::string& done) {
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(done) && !fs::is_empty(done)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Polls `file` until it holds `text` (the exec hook's import ends in its
  // own time, after the packet is in done/).
  bool Shows(const std::string& file, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      if (ReadFile(file).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::vector<const Board*> InLeague() const {
    std::vector<const Board*> out;
    for (const Board& b : boards_)
      if (b.member) out.push_back(&b);
    return out;
  }

  game::SecretKey KeyOf(const Board& b) {
    std::string error;
    auto key = game::ReadKeyFile(b.Door() + "/CARDIX.KEY", error);
    EXPECT_TRUE(key) << error;
    return key.value_or(game::SecretKey{});
  }

  // Standings as `sender` would write them for `board` (its own, unless a
  // forgery), the section signed by `section_signer`, the packet by
  // `packet_signer`.
  std::string StandingsPacket(const Board& board, uint32_t sequence, const std::string& player,
                              int32_t total, const Board& signer, int year, int month) {
    game::LeaguePacket p;
    p.league = "Loopback League";
    p.sender = *game::FtnAddress::Parse(board.address);
    p.number = sequence;
    game::BoardSection s;
    s.board = p.sender;
    s.year = static_cast<uint16_t>(year);
    s.month = static_cast<uint8_t>(month);
    s.sequence = sequence;
    s.rows = {{player, total, 1, total}};
    const game::SecretKey key = KeyOf(signer);
    game::SignSection(p.league, s, key);
    p.sections = {s};
    return game::EncodePacket(p, key);
  }

  // A file `from` attaches for the hub by hand, as binkd sends any file.
  void AttachForHub(const Board& from, const std::string& name, const std::string& bytes) {
    const std::string file = from.dir + "/" + name;
    WriteFile(file, bytes);
    std::ofstream(from.Outbound() + "/00fa0001.flo", std::ios::app) << "^" << file << "\n";
  }

  int Count(const std::string& dir) {
    return fs::exists(dir) ? static_cast<int>(std::distance(fs::directory_iterator(dir), {})) : 0;
  }

  SharedDir shared_{"league"};
  std::vector<Board> boards_;
  int sessions_ = 0;
  bool exec_hook_ = false;  // binkd runs --league-import for every *.cxl it receives
};

// The set-up docs/league.md gives: binkd's exec hook takes each packet as it
// arrives, on the coordinator and on the member, with the real clock.
class LeagueExecHook : public League {
 protected:
  void SetUp() override {
    exec_hook_ = true;
    League::SetUp();
  }
};

TEST_F(LeagueExecHook, BinkdRunsTheImportForEveryPacket) {
  time_t now = ::time(nullptr);
  struct tm utc;
  ::gmtime_r(&now, &utc);
  AttachForHub(beta(), "cx-by-hand.cxl",
               StandingsPacket(beta(), static_cast<uint32_t>(now), "KIM KANE", 42, beta(),
                               utc.tm_year + 1900, utc.tm_mon + 1));

  Poll(beta());
  ASSERT_TRUE(Arrives(hub().Inbound() + "/done")) << ReadFile(hub().dir + "/binkd.log");
  // The import moves the packet to done/ and then writes the bulletins.
  EXPECT_TRUE(Shows(hub().LeagueBulletin(), "KIM KANE")) << ReadFile(hub().LeagueBulletin());
  // The hub's table for Beta waits in its outbound until Beta calls again.
  Poll(beta());
  ASSERT_TRUE(Arrives(beta().Inbound() + "/done")) << ReadFile(beta().dir + "/binkd.log");
  EXPECT_FALSE(fs::exists(beta().Inbound() + "/bad"));
  EXPECT_FALSE(fs::exists(hub().Inbound() + "/bad"));
}

TEST_F(League, ThreeBoardsShareOneTableThroughBinkd) {
  // ---- Day one: a caller on each board; two rounds of sessions. ----
  const std::string day1 = "2026-03-10";
  Visit(hub(), day1, "ALICE ADAMS", 2);
  Visit(beta(), day1, "BOB BAKER", 1);
  Visit(gamma(), day1, "CAROL CHEN", 3);
  auto saved = std::chrono::steady_clock::now();  // Carol's day was saved just before
  Round(day1, {&beta(), &gamma()});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
  ExpectSettled("day one");
  EXPECT_EQ(ShownPlayers(gamma()).size(), 3u);
  LookAtLeague(beta(), day1, {"ALICE   ADAMS", "CAROL   CHEN", "Gamma BBS", "Hub BBS"});
  std::cout << "[ league ] day one: save to standings on every board in " << seconds << " s ("
            << sessions_ << " sessions, " << Packets() << " packets)\n";

  // ---- Day two: Gamma is offline; its caller plays and a packet waits. ----
  const std::string day2 = "2026-03-11";
  StopServer(gamma());
  Visit(beta(), day2, "DAVE DUNN", 2);
  Visit(gamma(), day2, "ERIN EAST", 1);
  Poll(beta());
  Import(hub(), day2);
  Poll(beta());
  Import(beta(), day2);
  EXPECT_EQ(ShownPlayers(beta()).size(), 4u);  // Gamma's new caller not there yet
  // ---- Day three: Gamma is back; nothing of its day offline is lost. ----
  const std::string day3 = "2026-03-12";
  StartServer(gamma());
  Round(day3, {&beta(), &gamma()});
  ExpectSettled("Gamma back after a day offline");
  EXPECT_EQ(ShownPlayers(hub()).size(), 5u);

  // ---- A packet changed in transit, and one from a board off the roster. ----
  Visit(gamma(), day3, "FRED FOX", 1);
  // The attach list names the packet binkd will send; a byte of it changes.
  std::string flo;
  for (auto& e : fs::directory_iterator(gamma().Outbound()))
    if (e.path().extension() == ".flo") flo = ReadFile(e.path());
  ASSERT_FALSE(flo.empty());
  std::string packet = flo.substr(flo.rfind('^') + 1);
  packet.erase(packet.find('\n'));
  std::string bytes = ReadFile(packet);
  ASSERT_GT(bytes.size(), 60u);
  bytes[bytes.size() - 10] ^= 0x20;
  WriteFile(packet, bytes);
  // The outsider has a password with the hub, but is not in the league.
  AttachForHub(outsider(), "cx-forged.cxl",
               StandingsPacket(outsider(), 1, "MALLORY", 99999, hub(), 2026, 3));
  Poll(gamma());
  Poll(outsider());
  std::string log = Import(hub(), day3);
  EXPECT_NE(log.find("bad checksum"), std::string::npos) << log;
  EXPECT_NE(log.find("2:250/99, not on the roster"), std::string::npos) << log;
  EXPECT_EQ(fs::exists(hub().Inbound() + "/bad")
                ? std::distance(fs::directory_iterator(hub().Inbound() + "/bad"), {})
                : 0,
            2);
  EXPECT_EQ(ReadFile(hub().LeagueBulletin()).find("MALLORY"), std::string::npos);
  // Fred's day is still in Gamma's own table and goes with its next packet.
  Visit(gamma(), day3, "GINA GRAY", 1);
  Round(day3, {&beta(), &gamma()});
  ExpectSettled("after the refusals");
  EXPECT_EQ(ShownPlayers(hub()).size(), 7u);

  // ---- April: each board rolls over; one champion on all three. ----
  const std::string march_leader = [&] {
    std::string top = LeagueRows(hub())[0];
    std::string name = top.substr(11, 25);
    return name.substr(0, name.find_last_not_of(' ') + 1);
  }();
  const std::string april = "2026-04-01";
  Visit(hub(), april, "HANK HILL", 1);
  Visit(beta(), april, "IRIS IVES", 1);
  Visit(gamma(), april, "JACK JONES", 1);
  Round(april, {&beta(), &gamma()});
  ExpectSettled("April");
  for (int i = 0; i < 3; ++i) {
    std::istringstream in(ReadFile(boards_[i].LeagueBulletin()));
    std::string l;
    std::getline(in, l);
    std::getline(in, l);
    EXPECT_NE(l.find("Last Month Champ : " + march_leader + " of "), std::string::npos)
        << boards_[i].name << ": " << l;
  }
  // The escape-file and web forms carry the same champion.
  const std::string html = ReadFile(beta().Door() + "/league.html");
  EXPECT_NE(html.find(march_leader), std::string::npos);
  EXPECT_NE(html.find("Loopback League"), std::string::npos);
  const std::string esc = ReadFile(gamma().Door() + "/league-esc.ans");
  EXPECT_NE(esc.find("Last Month Champ : " + march_leader), std::string::npos);
  EXPECT_EQ(esc.find("@X"), std::string::npos);
  // The operator's view: every member's last standings are April's.
  {
    Options o;
    o.work_dir = hub().Door();
    o.faketime = "@2026-04-01 12:30:00";
    auto st = Session::Start({"--league-status", hub().Door() + "/league.cfg"}, o);
    EXPECT_EQ(st->WaitExit(), 0);
    const std::string& out = st->Output(Side::kSysop);
    for (int i = 0; i < 3; ++i) {
      size_t at = out.find(boards_[i].address + " ");
      ASSERT_NE(at, std::string::npos) << out;
      EXPECT_EQ(out.find("month 04-2026  sequence", at),
                out.find(boards_[i].name + " BBS", at) + 25)
          << out;
    }
    EXPECT_NE(out.find("age 0d 0"), std::string::npos) << out;  // written this morning
  }
  std::cout << "[ league ] in all: " << sessions_ << " binkd sessions, " << Packets()
            << " packets taken\n";
}

// A member holds a session password and its own key: it signs a packet
// claiming another member's address, tries to lock that member and itself
// out with the largest sequence, and a copy of a packet and a stale busy
// flag show up. None of it changes a table; each is told in the log.
TEST_F(League, ForgeryLockOutCopiesAndStaleFlags) {
  const std::string day = "2026-03-10";
  Visit(hub(), day, "ALICE ADAMS", 1);
  Visit(beta(), day, "BOB BAKER", 1);
  Visit(gamma(), day, "CAROL CHEN", 1);
  Round(day, {&beta(), &gamma()});
  ExpectSettled("before the attempts");

  // Beta's forgeries: Gamma's address with Beta's key, then the sequence
  // that no later packet could pass, for Gamma and for itself.
  AttachForHub(beta(), "cx-forged-1.cxl",
               StandingsPacket(gamma(), 1773200000, "MALLORY", 9999999, beta(), 2026, 3));
  AttachForHub(beta(), "cx-forged-2.cxl",
               StandingsPacket(gamma(), 4294967295u, "MALLORY", 9999999, beta(), 2026, 3));
  AttachForHub(beta(), "cx-forged-3.cxl",
               StandingsPacket(beta(), 4294967295u, "MALLORY", 9999999, beta(), 2026, 3));
  Poll(beta());
  std::string log = Import(hub(), day);
  EXPECT_NE(log.find("cx-forged-1.cxl: from 2:250/3 but not signed with its key"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("cx-forged-2.cxl: from 2:250/3 but not signed with its key"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("cx-forged-3.cxl: from 2:250/2: standings of 2:250/2 with sequence "
                     "4294967295, more than a day ahead"),
            std::string::npos)
      << log;
  EXPECT_EQ(Count(hub().Inbound() + "/bad"), 3);
  EXPECT_NE(ReadFile(hub().Log()).find("not signed with its key"), std::string::npos);

  // The real Gamma and Beta go on as before, the next day too.
  Visit(gamma(), "2026-03-11", "DAVE DUNN", 1);
  Visit(beta(), "2026-03-11", "ERIN EAST", 1);
  Round("2026-03-11", {&beta(), &gamma()});
  ExpectSettled("after the forgeries");
  for (const Board* b : InLeague())
    EXPECT_EQ(ReadFile(b->LeagueBulletin()).find("MALLORY"), std::string::npos) << b->name;

  // binkd brings a packet the hub took before once more.
  std::string again;
  for (auto& e : fs::directory_iterator(hub().Inbound() + "/done")) again = e.path();
  ASSERT_FALSE(again.empty());
  fs::copy_file(again, hub().Inbound() + "/" + fs::path(again).filename().string());
  log = Import(hub(), "2026-03-11");
  EXPECT_NE(log.find("is a copy of a packet taken before"), std::string::npos) << log;
  EXPECT_EQ(Count(hub().Inbound() + "/bad"), 3);

  // A busy flag left by a mailer killed in a session with Beta, at the hub.
  Visit(beta(), "2026-03-11", "FRED FOX", 1);
  Poll(beta());
  const std::string bsy = hub().Outbound() + "/00fa0002.bsy";
  WriteFile(bsy, "12345\n");
  fs::last_write_time(bsy, fs::file_time_type::clock::now() - std::chrono::minutes(15));
  log = Import(hub(), "2026-03-11");
  EXPECT_NE(log.find("busy flag " + bsy + " is 15 minutes old"), std::string::npos) << log;
  EXPECT_NE(ReadFile(hub().Log()).find("kill-old-bsy"), std::string::npos);
  log = Import(hub(), "2026-03-11");
  EXPECT_EQ(log.find("busy flag"), std::string::npos) << log;  // told once
  fs::remove(bsy);                                             // what binkd's kill-old-bsy does
  Import(hub(), "2026-03-11");
  Poll(beta());
  Poll(gamma());
  Import(beta(), "2026-03-11");
  Import(gamma(), "2026-03-11");
  ExpectSettled("after the stale flag");
}

// Beta's clock is 20 minutes fast, Gamma's 20 minutes slow. Beta's April
// starts while the hub is still in March, and Gamma's March ends after the
// hub's April began: no standings are lost, and one champion is crowned.
TEST_F(League, ClocksTwentyMinutesApartAtTheMonthChange) {
  const std::string march = "2026-03-31", april = "2026-04-01";
  Visit(hub(), march, "ALICE ADAMS", 1);
  Visit(beta(), march, "BOB BAKER", 1);
  Visit(gamma(), march, "CAROL CHEN", 1);
  Round(march, {&beta(), &gamma()});
  ExpectSettled("March");

  // 23:45 at the hub: Beta's April has begun.
  Visit(beta(), april, "IRIS IVES", 1, "00:05:00");
  Poll(beta());
  std::string log = Import(hub(), march, "23:46:00");
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
  Poll(gamma());
  Import(gamma(), march, "23:27:00");
  // Gamma's last March caller, as the hub's April begins.
  Visit(gamma(), march, "GINA GRAY", 1, "23:50:00");
  Visit(hub(), april, "HANK HILL", 1, "00:10:00");
  Poll(gamma());
  log = Import(hub(), april, "00:12:00");
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
  Poll(beta());
  Poll(gamma());
  Import(beta(), april, "00:33:00");
  Import(gamma(), march, "23:53:00");
  // Gamma's April.
  Visit(gamma(), april, "JACK JONES", 1, "00:05:00");
  Poll(gamma());
  Import(hub(), april, "00:26:00");
  Poll(beta());
  Poll(gamma());
  Import(beta(), april, "00:47:00");
  Import(gamma(), april, "00:07:00");
  ExpectSettled("April");
  // March's champion is the same on every board, and it is Gina's or
  // another of March's players: nobody's March was lost.
  std::string champion;
  for (const Board* b : InLeague()) {
    std::istringstream in(ReadFile(b->LeagueBulletin()));
    std::string l;
    std::getline(in, l);
    std::getline(in, l);
    if (champion.empty()) champion = l;
    EXPECT_EQ(l, champion) << b->name;
  }
  EXPECT_NE(champion.find("Last Month Champ : "), std::string::npos);
  EXPECT_EQ(champion.find("No One Yet"), std::string::npos);
  for (const Board* b : InLeague())
    EXPECT_EQ(ReadFile(b->Log()).find("refused"), std::string::npos) << b->name;
}

// Delta joins by one edit of the coordinator's league file; later Gamma
// leaves the same way. Every board follows the coordinator's signed roster.
TEST_F(League, ANewcomerJoinsAndABoardLeavesThroughTheCoordinatorsRoster) {
  const std::string day = "2026-03-10";
  Visit(hub(), day, "ALICE ADAMS", 1);
  Visit(beta(), day, "BOB BAKER", 1);
  Visit(gamma(), day, "CAROL CHEN", 1);
  Round(day, {&beta(), &gamma()});
  ExpectSettled("three boards");

  delta().member = true;
  WriteLeagueConfig(hub());  // the only edit
  StartServer(delta());
  Visit(delta(), "2026-03-11", "DORA DELL", 2);
  Round("2026-03-11", {&beta(), &gamma(), &delta()});
  ExpectSettled("Delta joined");
  EXPECT_EQ(ShownPlayers(delta()).size(), 4u);
  for (const Board* b : InLeague())
    EXPECT_NE(ReadFile(b->LeagueBulletin()).find(" of 4 Boards"), std::string::npos) << b->name;

  // Gamma leaves in the middle of the month.
  gamma().member = false;
  WriteLeagueConfig(hub());
  Visit(beta(), "2026-03-12", "ERIN EAST", 1);
  Round("2026-03-12", {&beta(), &delta()});
  ExpectSettled("Gamma left");
  EXPECT_NE(ReadFile(hub().Log()).find("2:250/3 is no longer on the roster"), std::string::npos);
  for (const Board* b : InLeague()) {
    EXPECT_EQ(ReadFile(b->LeagueBulletin()).find("CAROL"), std::string::npos) << b->name;
    EXPECT_NE(ReadFile(b->LeagueBulletin()).find(" of 3 Boards"), std::string::npos) << b->name;
  }
  // What Gamma sends now is refused.
  Visit(gamma(), "2026-03-12", "GINA GRAY", 1);
  Poll(gamma());
  std::string log = Import(hub(), "2026-03-12");
  EXPECT_NE(log.find("from 2:250/3, not on the roster"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
