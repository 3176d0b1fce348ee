// The score file on a bad night, through the built program: another node
// rolling the month over while a caller plays, a node stopped while it
// holds the lock, names and special files where the data and drop files
// should be, temporary files left by killed nodes, a clock set back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_session.h"
#include "tests/support/test_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string Config(int games, int days) {
  return "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n" + std::to_string(games) + "\n" +
         std::to_string(days) + "\nBULLETIN.TXT\nBULLETIN.ANS\n";
}

// A visit on standard I/O in `dir` on `date` ("MM-DD-YYYY") for the caller
// `name` with three games a day and one day a visit.
struct Visit {
  Visit(const std::string& dir, const std::string& date, const std::string& name,
        const std::string& door_sys = "", const std::string& time = "10:00:00") {
    Options o;
    o.line = Line::kStdio;
    o.work_dir = dir;
    o.files["cardix.cfg"] = Config(3, 1);
    o.files["DOOR.SYS"] = door_sys.empty() ? DoorSysFor(name) : door_sys;
    o.faketime = "@" + date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) + " " +
                 time + kFastClock;
    session = Session::Start({"cardix.cfg"}, o);
    EXPECT_TRUE(session->Started());
    player = std::make_unique<Player>(*session, std::stoi(date.substr(3, 2)),
                                      std::stoi(date.substr(0, 2)));
  }
  Session& s() { return *session; }
  Player& p() { return *player; }
  std::unique_ptr<Session> session;
  std::unique_ptr<Player> player;
};

// From the menu: one game, one group scored, quit; its points.
int PlayOneGroupAndQuit(Visit& v) {
  if (!v.p().Expect("Your Choice ?") || !v.p().Key("3") || !v.p().Dealt()) return -1;
  int points = v.p().ScoreGroup();
  if (points <= 0) return -1;
  if (!v.p().Key("Q") || !v.p().Expect(" QUIT GAME !  YOU SURE? (Y/N) ") || !v.p().Key("Y"))
    return -1;
  return points;
}

bool LeaveWithoutScores(Visit& v) {
  return v.p().Expect("DO YOU WANT TO SEE THE SCORES?") && v.p().Key("N") && v.s().WaitExit() == 0;
}

DataRecord Row(const std::string& name, const std::string& last_on, float total,
               const std::string& start, const std::string& marks) {
  return {Padded25(name), last_on, total, total, start, marks};
}

// April 2026's table: an empty champion record, the leader with `leader`
// points, and Alice with 50.
std::string AprilFile(float leader) {
  std::vector<DataRecord> r(51);
  r[1] = Row("No One Yet", "04-01-2026", 0, "04-01-2026", std::string(31, '0'));
  r[2] = Row(StoredName("LEO LEADER"), "04-20-2026", leader, "04-02-2026", DayMarks(30, {20}));
  r[3] = Row(StoredName("ALICE ADAMS"), "04-29-2026", 50, "04-03-2026", DayMarks(30, {29}));
  for (int k = 4; k <= 50; ++k)
    r[k] = Row("No One Yet", "04-01-2026", 0, "04-01-2026", std::string(31, '0'));
  return DataFileBytes(r);
}

// Alice plays on April 30th while Bob's first visit of May rolls the file
// over. Her day counts for April: with it she passes Leo, or not.
TEST(ScoreFile, ADayPlayedAcrossAnotherNodesRolloverCountsForTheMonthThatEnded) {
  struct Case {
    const char* what;
    float leader;
    bool crowned;
  } cases[] = {{"Alice passes Leo", 50, true}, {"Leo stays ahead", 100000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir shared("rollover-mid-visit");
    const std::string& dir = shared.path();
    std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(c.leader);

    Visit alice(dir, "04-30-2026", "ALICE ADAMS");
    ASSERT_TRUE(alice.p().Expect("Your Choice ?"));
    {
      Visit bob(dir, "05-01-2026", "BOB BAKER");
      ASSERT_TRUE(bob.p().Expect("Your Choice ?"));
      ASSERT_TRUE(bob.p().Key("4"));
      EXPECT_EQ(bob.s().WaitExit(), 0);
    }
    std::vector<DataRecord> may = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
    ASSERT_EQ(may[1].name, Padded25(StoredName("LEO LEADER"))) << "Bob's visit rolled over";

    const int points = PlayOneGroupAndQuit(alice);
    ASSERT_GT(points, 0);
    const std::string told =
        c.crowned ? " Month Ended: You Won Last Month !  " : " Month Ended: Day Went To Last Month";
    EXPECT_TRUE(alice.p().Sent(told)) << alice.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(LeaveWithoutScores(alice));

    std::vector<DataRecord> r = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
    const std::string champion = c.crowned ? StoredName("ALICE ADAMS") : StoredName("LEO LEADER");
    const float total = c.crowned ? 50 + points : c.leader;
    EXPECT_EQ(r[1].name, Padded25(champion));
    EXPECT_EQ(r[1].total, total);
    EXPECT_EQ(r[1].last_on, "05-01-2026");
    EXPECT_EQ(r[1].start, "05-01-2026");
    if (c.crowned) {
      EXPECT_EQ(r[1].best, std::max(50, points));
      EXPECT_EQ(r[1].marks, DayMarks(30, {29, 30}));
    }
    for (int k = 2; k <= 50; ++k) EXPECT_EQ(r[k].name, Padded25("No One Yet")) << "May's row " << k;

    // The bulletins are May's, made from the file as it stands.
    const std::string plain = ReadFile(dir + "/BULLETIN.TXT");
    EXPECT_NE(plain.find(Padded25(champion) + " With  " + std::to_string(static_cast<int>(total))),
              std::string::npos)
        << plain;
    EXPECT_EQ(plain.find("ALICE   ADAMS             " + std::string(1, '\xB3') + " 04-30-2026"),
              std::string::npos)
        << "April's table is not put over May's\n"
        << plain;
    EXPECT_NE(plain.find("No One Yet                " + std::string(1, '\xB3') + " 05-01-2026"),
              std::string::npos)
        << plain;
  }
}

// A node stopped while it holds the lock (SIGSTOP, a debugger, a hung NFS):
// the next caller's door waits for it inside its own wait, so the BBS can
// still end it, and the caller is told what it waits for.
TEST(ScoreFile, AStoppedNodeHoldingTheLockCannotHoldUpTheEnd) {
  struct Case {
    const char* what;
    int signal;  // 0: the caller hangs up
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"hang-up", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir shared("stopped-lock");
    const std::string& dir = shared.path();
    std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
    testing_support::LockHolder stopped(dir + "/CARDIX.LCK");
    ASSERT_TRUE(stopped.held());
    Visit v(dir, "04-30-2026", "ALICE ADAMS");
    ASSERT_TRUE(v.s().WaitForText(Side::kCaller, "Waiting For The Score File"))
        << v.s().ScreenDump(Side::kCaller);
    const auto asked = std::chrono::steady_clock::now();
    if (c.signal)
      ASSERT_TRUE(v.s().Signal(c.signal));
    else
      v.s().HangUp();
    EXPECT_EQ(v.s().WaitExit(3), 0);
    std::printf("%s while the lock was held: ended after %.0f ms\n", c.what,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked)
                    .count());
  }
  {  // The caller's time runs out half a minute into the wait.
    SharedDir shared("stopped-lock-time");
    const std::string& dir = shared.path();
    std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
    testing_support::LockHolder stopped(dir + "/CARDIX.LCK");
    ASSERT_TRUE(stopped.held());
    std::string one_minute = DoorSysFor("ALICE ADAMS");
    one_minute.replace(one_minute.find("\n3600\n60\n"), 9, "\n60\n1\n");
    Visit v(dir, "04-30-2026", "ALICE ADAMS", one_minute, "10:00:30");
    EXPECT_TRUE(v.p().Sent("Sorry, but your time is up!", 20)) << v.s().ScreenDump(Side::kCaller);
    EXPECT_EQ(v.s().WaitExit(), 0);
    EXPECT_EQ(v.s().Stderr().find("is held by another node"), std::string::npos)
        << "the visit ended in the wait, not after it gave up\n"
        << v.s().Stderr();
  }
}

// After 60 seconds the visit goes on without the file; the day is kept
// beside it and counted by the next node that gets the lock.
TEST(ScoreFile, ADayTheLockKeptOutIsCountedByTheNextNode) {
  SharedDir shared("pending-day");
  const std::string& dir = shared.path();
  std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
  const std::string before = ReadFile(dir + "/CARDIX.DAT");
  int points = 0;
  {
    testing_support::LockHolder stopped(dir + "/CARDIX.LCK");
    ASSERT_TRUE(stopped.held());
    Visit v(dir, "04-30-2026", "ALICE ADAMS");
    ASSERT_TRUE(v.s().WaitForText(Side::kCaller, "Waiting For The Score File"));
    // The table is read without the lock: Alice is found with her 50.
    ASSERT_TRUE(v.p().Expect("Your Choice ?", 40));
    points = PlayOneGroupAndQuit(v);
    ASSERT_GT(points, 0);
    EXPECT_TRUE(v.p().Sent(" File Busy: Your Day Will Be Counted"))
        << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(LeaveWithoutScores(v));
    EXPECT_EQ(ReadFile(dir + "/CARDIX.DAT"), before);
    EXPECT_NE(v.s().Stderr().find("the table was read without it"), std::string::npos)
        << v.s().Stderr();
    int pending = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("CARDIX.PND.", 0) == 0) ++pending;
    EXPECT_EQ(pending, 1);
  }
  {  // The stopped node is gone; Bob's visit merges Alice's day.
    Visit bob(dir, "04-30-2026", "BOB BAKER");
    ASSERT_TRUE(bob.p().Expect("Your Choice ?"));
    ASSERT_TRUE(bob.p().Key("4"));
    EXPECT_EQ(bob.s().WaitExit(), 0);
  }
  std::vector<DataRecord> r = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
  const int at = 50 + points >= 100 ? 2 : 3;
  EXPECT_EQ(r[at].name, Padded25(StoredName("ALICE ADAMS")));
  EXPECT_EQ(r[at].total, 50 + points);
  EXPECT_EQ(r[at].last_on, "04-30-2026");
  EXPECT_EQ(r[at].marks, DayMarks(30, {29, 30}));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind("CARDIX.PND.", 0), 0u) << e.path();
}

// A FIFO (or a device) where the configuration, the drop file or the data
// file should be: refused with the usual message, never waited on.
TEST(ScoreFile, SpecialFilesAreRefusedNotWaitedOn) {
  struct Case {
    const char* what;
    const char* name;  // made a FIFO, or linked to /dev/zero
    bool fifo;
    const char* message;  // on standard error or to the caller
  } cases[] = {
      {"FIFO configuration", "cardix.cfg", true, "Configuration file ( CARDIX.CFG ) not found!"},
      {"endless configuration", "cardix.cfg", false,
       "Configuration file ( CARDIX.CFG ) not found!"},
      {"FIFO drop file", "DOOR.SYS", true, "Could not find ( DOOR.SYS )!"},
      {"endless drop file", "DOOR.SYS", false, "Could not find ( DOOR.SYS )!"},
      {"FIFO data file", "CARDIX.DAT", true, "Sorry, the score file could not be read."},
      {"endless data file", "CARDIX.DAT", false, "Sorry, the score file could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir shared("special-files");
    const std::string& dir = shared.path();
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"cardix.cfg", Config(3, 1)},
          {"DOOR.SYS", DoorSysFor("ALICE ADAMS")}})
      if (name != c.name) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    const std::string path = dir + "/" + c.name;
    if (c.fifo)
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    else
      fs::create_symlink("/dev/zero", path);
    Options o;
    o.line = Line::kStdio;
    o.work_dir = dir;
    o.faketime = std::string("@2026-04-30 10:00:00") + kFastClock;
    auto s = Session::Start({"cardix.cfg"}, o);
    ASSERT_TRUE(s->Started());
    EXPECT_EQ(s->WaitExit(), 0);
    const std::string seen = s->Stderr() + s->Output(Side::kCaller);
    EXPECT_NE(seen.find(c.message), std::string::npos) << seen;
  }
}

// Temporary files killed nodes left (the data file's, the bulletins', the
// drop file's) are removed by the next visit, which takes the lock.
TEST(ScoreFile, AVisitRemovesTemporaryFilesKilledNodesLeft) {
  SharedDir shared("stale-temporaries");
  const std::string& dir = shared.path();
  std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
  const std::vector<std::string> left = {"CARDIX.DAT.TMP", "BULLETIN.TXT.TMP", "BULLETIN.ANS.TMP",
                                         "DOOR.SYS.TMP"};
  for (const std::string& name : left) std::ofstream(dir + "/" + name) << "half written";
  std::ofstream(dir + "/BULLETIN.TXT") << "last visit's";
  std::ofstream(dir + "/BULLETIN.ANS") << "last visit's";
  Visit v(dir, "04-30-2026", "BOB BAKER");
  ASSERT_TRUE(v.p().Expect("Your Choice ?"));
  ASSERT_TRUE(v.p().Key("4"));
  EXPECT_EQ(v.s().WaitExit(), 0);
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
  EXPECT_EQ(ReadFile(dir + "/BULLETIN.TXT"), "last visit's");
}

// A name in DOOR.SYS with an escape sequence that makes a terminal answer
// (ESC [ 6 n), an unterminated title sequence and a bell: never sent to the
// caller, stored and shown as blanks.
TEST(ScoreFile, ControlBytesInADropFileNameNeverReachAScreenOrTheFile) {
  SharedDir shared("hostile-name");
  const std::string& dir = shared.path();
  const std::string name = "EVE\x1b[6n\x07 E\x1b]0;VIL";
  Visit v(dir, "04-30-2026", "", DoorSysFor(name));
  const int points = PlayOneGroupAndQuit(v);
  ASSERT_GT(points, 0);
  ASSERT_TRUE(LeaveWithoutScores(v));
  const std::string& out = v.s().Output(Side::kCaller);
  EXPECT_EQ(out.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(out.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  std::vector<DataRecord> r = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
  EXPECT_EQ(r[2].name, Padded25("EVE [6n    E ]0;VIL"));
  for (const char* bulletin : {"/BULLETIN.TXT", "/BULLETIN.ANS"}) {
    const std::string text = ReadFile(dir + bulletin);
    EXPECT_NE(text.find("EVE [6n    E ]0;VIL"), std::string::npos) << bulletin;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << bulletin;
  }
}

// A clock set back into the month before the file's: the table is kept and
// the sysop is told (standard error, there being no local view on
// standard I/O); a table a year old is rolled over.
TEST(ScoreFile, OnlyALaterMonthRollsTheTableOver) {
  struct Case {
    const char* what;
    const char* date;
    bool rolled;
  } cases[] = {{"the clock set back a month", "03-31-2026", false},
               {"a year later, the same month", "04-10-2027", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir shared("clock-behind");
    const std::string& dir = shared.path();
    std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
    Visit v(dir, c.date, "BOB BAKER");
    ASSERT_TRUE(v.p().Expect("Your Choice ?"));
    ASSERT_TRUE(v.p().Key("4"));
    EXPECT_EQ(v.s().WaitExit(), 0);
    std::vector<DataRecord> r = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
    EXPECT_EQ(r[1].name, Padded25(c.rolled ? StoredName("LEO LEADER") : "No One Yet"));
    const bool told = v.s().Stderr().find("is the clock set right?") != std::string::npos;
    EXPECT_EQ(told, !c.rolled) << v.s().Stderr();
  }
}

// The pending files beside the data file.
int PendingFiles(const std::string& dir) {
  int pending = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("CARDIX.PND.", 0) == 0) ++pending;
  return pending;
}

// Bob's visit of the same day, which merges what is pending beside the file.
void BobVisits(const std::string& dir) {
  Visit bob(dir, "04-30-2026", "BOB BAKER");
  ASSERT_TRUE(bob.p().Expect("Your Choice ?"));
  ASSERT_TRUE(bob.p().Key("4"));
  EXPECT_EQ(bob.s().WaitExit(), 0);
}

// A hang-up in play while another node holds the lock: the door does not
// wait out the lock in its close, and the day it saves as it stands is kept
// beside the file and counted by the next node.
TEST(ScoreFile, AHangUpInPlayWhileTheLockIsHeldKeepsTheDay) {
  SharedDir shared("hangup-in-play");
  const std::string& dir = shared.path();
  std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
  int points = 0;
  {
    Visit v(dir, "04-30-2026", "ALICE ADAMS");
    ASSERT_TRUE(v.p().Expect("Your Choice ?"));
    ASSERT_TRUE(v.p().Key("3"));
    ASSERT_TRUE(v.p().Dealt());
    points = v.p().ScoreGroup();
    ASSERT_GT(points, 0);
    testing_support::LockHolder stopped(dir + "/CARDIX.LCK");
    ASSERT_TRUE(stopped.held());
    v.s().HangUp();
    EXPECT_EQ(v.s().WaitExit(3), 0);
    EXPECT_EQ(PendingFiles(dir), 1);
  }
  BobVisits(dir);
  std::vector<DataRecord> r = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
  const int at = 50 + points >= 100 ? 2 : 3;
  EXPECT_EQ(r[at].name, Padded25(StoredName("ALICE ADAMS")));
  EXPECT_EQ(r[at].total, 50 + points);
  EXPECT_EQ(r[at].marks, DayMarks(30, {29, 30})) << "today is played";
  EXPECT_EQ(r[at].last_on, "04-30-2026");
}

// The caller has ended the day (Q, Y) and the save waits for a node that
// keeps the lock, "Waiting For The Score File ..." on the screen; then the
// call ends (SIGTERM, SIGHUP, a hang-up, the time running out). The day
// goes to a pending file at once, the log says so, and the next node
// counts it.
TEST(ScoreFile, AnEndWhileTheSaveWaitsForTheLockKeepsTheDay) {
  struct Case {
    const char* what;
    int signal;  // 0: the caller hangs up, -1: the time runs out
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"hang-up", 0}, {"time up", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir shared("end-in-save-wait");
    const std::string& dir = shared.path();
    std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
    const std::string before = ReadFile(dir + "/CARDIX.DAT");
    // One minute left from 10:00:00: the time runs out at 10:01:00, in the
    // save's wait, long before the wait would give up on the lock.
    std::string door_sys = DoorSysFor("ALICE ADAMS");
    if (c.signal < 0) door_sys.replace(door_sys.find("\n3600\n60\n"), 9, "\n60\n1\n");
    int points = 0;
    {
      Visit v(dir, "04-30-2026", "ALICE ADAMS", door_sys, "10:00:00");
      ASSERT_TRUE(v.p().Expect("Your Choice ?"));
      ASSERT_TRUE(v.p().Key("3"));
      ASSERT_TRUE(v.p().Dealt());
      points = v.p().ScoreGroup();
      ASSERT_GT(points, 0);
      testing_support::LockHolder stopped(dir + "/CARDIX.LCK");
      ASSERT_TRUE(stopped.held());
      ASSERT_TRUE(v.p().Key("Q"));
      ASSERT_TRUE(v.p().Expect(" QUIT GAME !  YOU SURE? (Y/N) "));
      ASSERT_TRUE(v.p().Key("Y"));
      ASSERT_TRUE(v.s().WaitForText(Side::kCaller, "Waiting For The Score File", 30))
          << v.s().ScreenDump(Side::kCaller);
      const auto asked = std::chrono::steady_clock::now();
      if (c.signal > 0)
        ASSERT_TRUE(v.s().Signal(c.signal));
      else if (c.signal == 0)
        v.s().HangUp();
      else
        EXPECT_TRUE(v.p().Sent("Sorry, but your time is up!", 20))
            << v.s().ScreenDump(Side::kCaller);
      EXPECT_EQ(v.s().WaitExit(3), 0);
      std::printf(
          "%s in the save's wait for the lock: ended after %.0f ms\n", c.what,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked)
              .count());
      EXPECT_EQ(PendingFiles(dir), 1) << "the day is kept beside the file";
      EXPECT_EQ(ReadFile(dir + "/CARDIX.DAT"), before);
      const std::string log = v.s().FileText("CARDIX.LOG").value_or("");
      const std::string kept = "day kept for it: " + StoredName("ALICE ADAMS") + ", day 30, " +
                               std::to_string(points) + " points";
      EXPECT_NE(log.find(kept), std::string::npos) << log;
      EXPECT_EQ(log.find("day saved"), std::string::npos) << log;
      EXPECT_LT(log.find(kept), log.find("end: ")) << "kept before the door closed\n" << log;
    }
    BobVisits(dir);
    std::vector<DataRecord> r = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
    const int at = 50 + points >= 100 ? 2 : 3;
    EXPECT_EQ(r[at].name, Padded25(StoredName("ALICE ADAMS")));
    EXPECT_EQ(r[at].total, 50 + points);
    EXPECT_EQ(r[at].marks, DayMarks(30, {29, 30}));
    EXPECT_EQ(PendingFiles(dir), 0);
  }
}

// A call cut off in the first game of the day with no points leaves the
// file as quitting (Q, Y) at 0 points does: nothing saved, the day open, so
// the caller's next visit today plays it.
TEST(ScoreFile, ACallCutOffWithNoPointsLeavesTheDayOpen) {
  struct Case {
    const char* what;
    int signal;  // 0: the caller hangs up
  } cases[] = {{"hang-up", 0}, {"SIGTERM", SIGTERM}, {"quit, the rule's model", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir shared("cut-off-no-points");
    const std::string& dir = shared.path();
    std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
    const std::string before = ReadFile(dir + "/CARDIX.DAT");
    {
      Visit v(dir, "04-30-2026", "ALICE ADAMS");
      ASSERT_TRUE(v.p().Expect("Your Choice ?"));
      ASSERT_TRUE(v.p().Key("3"));
      ASSERT_TRUE(v.p().Dealt());
      ASSERT_TRUE(v.p().Key("6"));  // the cursor moved, no card marked
      ASSERT_TRUE(v.p().Key("2"));
      if (c.signal > 0) {
        ASSERT_TRUE(v.s().Signal(c.signal));
        EXPECT_EQ(v.s().WaitExit(3), 0);
      } else if (c.signal == 0) {
        v.s().HangUp();
        EXPECT_EQ(v.s().WaitExit(3), 0);
      } else {
        ASSERT_TRUE(v.p().Key("Q"));
        ASSERT_TRUE(v.p().Expect(" QUIT GAME !  YOU SURE? (Y/N) "));
        ASSERT_TRUE(v.p().Key("Y"));
        ASSERT_TRUE(LeaveWithoutScores(v));
      }
      EXPECT_EQ(ReadFile(dir + "/CARDIX.DAT"), before);
      EXPECT_EQ(PendingFiles(dir), 0);
    }
    Visit again(dir, "04-30-2026", "ALICE ADAMS");
    ASSERT_TRUE(again.p().Expect("Your Choice ?")) << again.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(again.p().Key("4"));
    EXPECT_EQ(again.s().WaitExit(), 0);
  }
}

// The call cut off in play while the caller leads, with points on the board
// that lift the month past the top score: the day is saved as it stands,
// and the save draws nothing more in the side panel once the door closes,
// so the goodbye follows where the caller's screen was.
TEST(ScoreFile, TheSaveAtACutOffCallLeavesTheSidePanelAlone) {
  struct Case {
    const char* what;
    int signal;  // -1: the time runs out
  } cases[] = {{"SIGTERM", SIGTERM}, {"time up", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir shared("cut-off-leader");
    const std::string& dir = shared.path();
    std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(10);  // Alice leads
    std::string door_sys = DoorSysFor("ALICE ADAMS");
    if (c.signal < 0) door_sys.replace(door_sys.find("\n3600\n60\n"), 9, "\n60\n1\n");
    Visit v(dir, "04-30-2026", "ALICE ADAMS", door_sys, "10:00:00");
    ASSERT_TRUE(v.p().Expect("Your Choice ?"));
    ASSERT_TRUE(v.p().Key("3"));
    ASSERT_TRUE(v.p().Dealt());
    const int points = v.p().ScoreGroup();
    ASSERT_GT(points, 0);
    ASSERT_TRUE(v.s().Settle());
    const size_t before = v.s().Output(Side::kCaller).size();
    if (c.signal > 0) {
      ASSERT_TRUE(v.s().Signal(c.signal));
    }
    EXPECT_TRUE(v.p().Sent("Closing Door ", 90)) << v.s().ScreenDump(Side::kCaller);
    EXPECT_EQ(v.s().WaitExit(), 0);
    const std::string after = v.s().Output(Side::kCaller).substr(before);
    for (const char* panel : {"\x1b[14;54f", "\x1b[15;54f", "\x1b[16;54f"})
      EXPECT_EQ(after.find(panel), std::string::npos) << "the panel drawn after the end";
    std::vector<DataRecord> r = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
    EXPECT_EQ(r[2].name, Padded25(StoredName("ALICE ADAMS")));
    EXPECT_EQ(r[2].total, 50 + points) << "the day saved as it stands";
  }
}

// A save that cannot be made (the data file's place taken by a directory
// since start-up): the caller is told, at the end of a day and at a call
// cut off in play alike, and the log names the file.
TEST(ScoreFile, ASaveThatFailsIsToldToTheCaller) {
  struct Case {
    const char* what;
    bool cut_off;  // SIGTERM in play, else Q, Y
  } cases[] = {{"the end of the day", false}, {"a call cut off in play", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir shared("save-fails");
    const std::string& dir = shared.path();
    std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
    Visit v(dir, "04-30-2026", "ALICE ADAMS");
    ASSERT_TRUE(v.p().Expect("Your Choice ?"));
    ASSERT_TRUE(v.p().Key("3"));
    ASSERT_TRUE(v.p().Dealt());
    ASSERT_GT(v.p().ScoreGroup(), 0);
    fs::remove(dir + "/CARDIX.DAT");
    fs::create_directory(dir + "/CARDIX.DAT");
    if (c.cut_off) {
      ASSERT_TRUE(v.s().Signal(SIGTERM));
    } else {
      ASSERT_TRUE(v.p().Key("Q"));
      ASSERT_TRUE(v.p().Expect(" QUIT GAME !  YOU SURE? (Y/N) "));
      ASSERT_TRUE(v.p().Key("Y"));
    }
    EXPECT_TRUE(v.p().Sent(" Your Scores Could Not Be Saved !   ", 30))
        << v.s().ScreenDump(Side::kCaller);
    if (!c.cut_off) {
      ASSERT_TRUE(LeaveWithoutScores(v));
    }
    EXPECT_EQ(v.s().WaitExit(), 0);
    EXPECT_NE(v.s().Stderr().find("Could not save the day of " + StoredName("ALICE ADAMS")),
              std::string::npos)
        << v.s().Stderr();
    EXPECT_TRUE(fs::is_directory(dir + "/CARDIX.DAT"));
  }
}

// The same caller on two nodes at once: the day is counted by the node that
// saves it first; the other is told on the message line, and its log says
// the day was counted already, never that it was saved.
TEST(ScoreFile, TheSameCallerOnTwoNodesAtOnceCountsTheDayOnce) {
  SharedDir shared("two-nodes-one-caller");
  const std::string& dir = shared.path();
  std::ofstream(dir + "/CARDIX.DAT", std::ios::binary) << AprilFile(100);
  Visit first(dir, "04-30-2026", "ALICE ADAMS");
  Visit second(dir, "04-30-2026", "ALICE ADAMS");
  ASSERT_TRUE(first.p().Expect("Your Choice ?"));
  ASSERT_TRUE(second.p().Expect("Your Choice ?"));
  const int points = PlayOneGroupAndQuit(first);
  ASSERT_GT(points, 0);
  ASSERT_TRUE(LeaveWithoutScores(first));
  const int again = PlayOneGroupAndQuit(second);
  ASSERT_GT(again, 0);
  EXPECT_TRUE(second.p().Sent(" This Day Was Counted Already !     "))
      << second.s().ScreenDump(Side::kCaller);
  ASSERT_TRUE(LeaveWithoutScores(second));

  std::vector<DataRecord> r = ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
  const int at = 50 + points >= 100 ? 2 : 3;
  EXPECT_EQ(r[at].name, Padded25(StoredName("ALICE ADAMS")));
  EXPECT_EQ(r[at].total, 50 + points) << "counted once";
  EXPECT_EQ(r[at].marks, DayMarks(30, {29, 30}));
  // Both nodes log into the one CARDIX.LOG of the shared directory.
  const std::string log = ReadFile(dir + "/CARDIX.LOG");
  auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  const std::string day = StoredName("ALICE ADAMS") + ", day 30, ";
  const std::string total = ", month total " + std::to_string(50 + points);
  EXPECT_EQ(count("day saved: " + day + std::to_string(points) + " points" + total), 1) << log;
  EXPECT_EQ(count("day saved"), 1) << log;
  EXPECT_EQ(count("day already counted"), 1) << log;
  const size_t counted = log.find("day already counted");
  ASSERT_NE(counted, std::string::npos);
  EXPECT_NE(log.find(day + std::to_string(again) + " points" + total, counted), std::string::npos)
      << "the file's month total\n"
      << log;
}

}  // namespace
}  // namespace e2e
