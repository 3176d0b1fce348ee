// Setting the door up: one configuration for every node (DROP=, NODE=), the
// inactivity limit (IDLE=), the lines that cannot open saying why, the
// set-up check (cardix --check), and a door whose scores cannot be saved
// because another user owns the data file's directory.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

const std::string kSettings = "0\n5\n3\nNONE\nNONE\n";

// Line n (from 1) of a text of LF or CR LF lines.
std::string LineOf(const std::string& text, int n) {
  // For "a\r\nb\r\n" and n = 2, the search finds the LF at 2, so the line starts at 3; "b\r" is
  // cut out there and loses its CR.
  size_t at = 0;
  for (int i = 1; i < n && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  // Too few line ends give this text, which then shows up in the failed comparison. A text ending
  // in LF still has one empty line after it: "a\n" gives "" for n = 2 and "(no line)" for n = 3.
  if (at == std::string::npos) return "(no line)";
  // A last line without LF works too: find gives npos, the count becomes huge and substr stops at
  // the end of the text.
  std::string line = text.substr(at, text.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(Setup, LinesThatCannotOpenSayWhy) {
  // The first case needs a port where nobody listens, as only that gives "Connection refused". The
  // second names a descriptor that must not be open in the door, so that it gets "Bad file
  // descriptor".
  const int port = FreeLoopbackPort();
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"cardix.cfg", "CONNECT=" + std::to_string(port)},
       "Error -9 opening comm port\nThe caller's line 127.0.0.1:" + std::to_string(port) +
           ": Connection refused. Nothing listens there: CONNECT= must name the port the BBS "
           "gives the door for this call.\n"},
      {{"cardix.cfg", "SOCKET=99"},
       "Error -9 opening comm port\nThe caller's line socket 99: Bad file descriptor. SOCKET= (or "
       "DOOR32.SYS line 2) must name the connection the BBS hands the door open.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Options o;
    o.line = Line::kStdio;
    o.files["cardix.cfg"] = "door.sys\nCardix Test BBS\nJane\nSysop\n" + kSettings;
    // The drop file is a good one in both cases, so the line itself is the one thing that can
    // fail.
    o.files["door.sys"] = DoorSysFor("ALICE ADAMS");
    auto s = Session::Start(c.args, o);
    ASSERT_TRUE(s->Started());
    // A line that cannot be opened still ends with exit code 0; the failure shows only in the
    // texts. This differs from --check, where a fault gives 1.
    EXPECT_EQ(s->WaitExit(), 0);
    // Stderr must be these two lines and nothing more. The log holds other entries as well, so it
    // is searched for each of the two lines, the first with "error: " before it and the second
    // without.
    EXPECT_EQ(s->Stderr(), c.said);
    const std::string log = s->FileText("CARDIX.LOG").value_or("");
    EXPECT_NE(log.find("  error: Error -9 opening comm port\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  " + LineOf(c.said, 2) + "\n"), std::string::npos) << log;
  }
}

// The configuration names no drop file at all: DROP= and NODE= on the
// command line give the node's. The drop file keeps its own node when it
// is written back.
TEST(Setup, OneConfigurationServesEveryNode) {
  // Two different nodes, both unlike the 1 inside the drop file, so neither a fixed number nor the
  // drop file's own node could pass for the value of NODE=.
  for (int node : {3, 7}) {
    SCOPED_TRACE(node);
    Options o;
    o.line = Line::kStdio;
    o.files["cardix.cfg"] = "\nCardix Test BBS\nJane\nSysop\n" + kSettings;
    const std::string drop = "Node" + std::to_string(node) + "/door.sys";
    o.files[drop] = DoorSysFor("ALICE ADAMS");
    o.faketime += kFastClock;
    auto s = Session::Start({"cardix.cfg", "DROP=" + drop, "NODE=" + std::to_string(node)}, o);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
    ASSERT_TRUE(s->Settle());
    s->Type("4");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Stderr(), "");
    const std::string log = s->FileText("CARDIX.LOG").value_or("");
    // For node 3 the log line carries the number twice, in its prefix and in the start text, and
    // both must come from NODE=. DOORSYS is expected without a keyword, since the file's name
    // chooses the type.
    EXPECT_NE(
        log.find("node " + std::to_string(node) + "  start: caller ALICE ADAMS, node " +
                 std::to_string(node) + ", line standard I/O, drop file " + drop + " (DOORSYS)\n"),
        std::string::npos)
        << log;
    const std::string back = s->FileText(drop).value_or("");
    EXPECT_EQ(LineOf(back, 4), " 1 ") << back;  // the drop file's own node
    EXPECT_EQ(LineOf(back, 10), "ALICE ADAMS") << back;
  }
}

// IDLE=seconds in place of the 300 seconds without a key; a refused value
// keeps 300 and is logged.
TEST(Setup, IdleSetsTheInactivityLimit) {
  Options o;
  o.line = Line::kStdio;
  o.files["cardix.cfg"] = "door.sys\nCardix Test BBS\nJane\nSysop\n" + kSettings;
  o.files["door.sys"] = DoorSysFor("ALICE ADAMS");
  o.faketime += kFastClock;  // 40 seconds pass in 4
  auto s = Session::Start({"cardix.cfg", "IDLE=40"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  // No key is typed, so the exit has to come from the limit. At this clock 40 seconds take about 4
  // and the usual 300 would take about 30, so a door that ignored IDLE=40 would outlast the wait
  // of 20.
  EXPECT_EQ(s->WaitExit(20), 0);
  std::string log = s->FileText("CARDIX.LOG").value_or("");
  EXPECT_NE(log.find("no key for 40"), std::string::npos) << log;

  // Both bad words go on one command line, so one visit shows that each is logged and that neither
  // keeps the door from opening. The fast clock still runs here: the 300 seconds kept leave about
  // 30 real ones to reach the menu and type.
  Options refused = o;
  auto r = Session::Start({"cardix.cfg", "IDLE=0", "UTF-8"}, refused);
  ASSERT_TRUE(r->Started());
  ASSERT_TRUE(r->WaitForText(Side::kCaller, "Your Choice ?")) << r->ScreenDump(Side::kCaller);
  ASSERT_TRUE(r->Settle());
  r->Type("4");
  EXPECT_EQ(r->WaitExit(), 0);
  log = r->FileText("CARDIX.LOG").value_or("");
  EXPECT_NE(log.find("  IDLE=0 is refused: the limit is a whole number of seconds from 1 to "
                     "86400; 300 is used\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("  \"UTF-8\" on the command line is no keyword of cardix (see cardix "
                     "--help); it is ignored\n"),
            std::string::npos)
      << log;
  // Refused words are a matter for the log alone; the visit counts as a normal one and stderr
  // stays empty.
  EXPECT_EQ(r->Stderr(), "");
}

// ---- cardix --check ----

class SetUpCheckTest : public testing::Test {
 protected:
  // Writes the good configuration and drop file. EachFaultIsOneLine also calls this directly after
  // each case, so it must be able to run again over files that exist.
  void SetUp() override {
    Write("cardix.cfg",
          "door.sys\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nSCORES.TXT\nSCORES.ANS\n");
    Write("door.sys", DoorSysFor("ALICE ADAMS"));
  }
  void Write(const std::string& name, const std::string& bytes) {
    // Lets a name contain a directory, as in "node2/door.sys"; a directory that exists already is
    // left as it is.
    std::filesystem::create_directories(
        std::filesystem::path(dir_.path() + "/" + name).parent_path());
    // Opening for output empties an existing file first, so a shorter text leaves no tail of the
    // old one. The stream is a temporary, closed at the end of this statement, so the bytes are in
    // the file before the program is run.
    std::ofstream(dir_.path() + "/" + name, std::ios::binary) << bytes;
  }
  // Runs the check from inside the directory, so that relative names such as cardix.cfg resolve
  // there. The words are not quoted: the shell splits them into separate arguments, and a word
  // with a blank or a shell character would need its own quotes. Stderr is joined to stdout, so
  // the text returned holds both.
  std::string Check(const std::string& words, int& status, const std::string& as = "") {
    return RunCommand("cd " + Quoted(dir_.path()) + " && " + as + Quoted(CARDIX_PROGRAM) +
                          " --check " + words + " 2>&1",
                      status);
  }
  // The check prints the score file and the log with their full path, even when the configuration
  // is named relatively.
  std::string At(const std::string& name) const { return dir_.path() + "/" + name; }

  // GoogleTest builds a new fixture for each test, so every test has its own directory and no
  // files carry over.
  SharedDir dir_{"check"};
};

TEST_F(SetUpCheckTest, AGoodSetUpIsToldLineByLineAndExitsZero) {
  int status = -1;
  // The whole text is compared, so the order of the lines counts and one extra line fails the
  // test. A new message in the check has to be added here.
  EXPECT_EQ(Check("cardix.cfg", status),
            "ok: cardix.cfg line 1: the drop file door.sys\n"
            "ok: cardix.cfg line 2: the board's name \"Cardix Test BBS\"\n"
            "ok: cardix.cfg line 3: the sysop's first name \"Jane\"\n"
            "ok: cardix.cfg line 4: the sysop's last name \"Sysop\"\n"
            "ok: cardix.cfg line 5 is reserved and not read\n"
            "ok: cardix.cfg line 6: 5 games a day\n"
            "ok: cardix.cfg line 7: 3 days a visit\n"
            "ok: cardix.cfg line 8: the plain bulletin is written to SCORES.TXT\n"
            "ok: cardix.cfg line 9: the colour bulletin is written to SCORES.ANS\n"
            "ok: the drop file's name chooses DOOR.SYS (keyword DOORSYS)\n"
            "ok: the drop file door.sys reads as DOOR.SYS (DOORSYS): \"ALICE ADAMS\", a caller at "
            "38400 bit/s, node 1, 60 minutes\n"
            "ok: the score file " +
                At("CARDIX.DAT") +
                ": files can be made and replaced there, and its lock opens\n"
                "ok: the score file " +
                At("CARDIX.DAT") + " is not made yet: the first visit makes it\n" + "ok: the log " +
                At("CARDIX.LOG") + " can be written\n");
  EXPECT_EQ(status, 0);
  // Nothing is made by the check.
  std::vector<std::string> names;
  // The iterator gives names in no fixed order, hence the sort before comparing. A lock file or
  // log left behind by trying whether they can be made would appear as a third name.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cardix.cfg", "door.sys"}));
}

// Each set-up fault is one line, and the exit code is 1.
TEST_F(SetUpCheckTest, EachFaultIsOneLine) {
  // An empty config means the good one from SetUp. The lines are those that must appear, not the
  // full output, so a case need not repeat the "ok" lines it does not care about.
  struct Case {
    std::string words;
    std::string config;  // cardix.cfg, when not the good one
    std::vector<std::string> lines;
  } cases[] = {
      {"cardix.cfg UTF-8 SOCKT=5 NODE=x",
       "",
       {"warning: \"UTF-8\" on the command line is no keyword of cardix (see cardix --help); it "
        "is ignored",
        "warning: \"SOCKT=5\" on the command line is no keyword of cardix (see cardix --help); "
        "it is ignored",
        "warning: NODE=X is refused: the node is a whole number from 1 to 65535; the drop file's "
        "node is used"}},
      {"nodeX.cfg",
       "",
       {"error: the configuration file nodeX.cfg cannot be read (No such file or directory): "
        "name the door's configuration file"}},
      {"cardix.cfg",
       "nope.sys\nBBS\nJane\nSysop\n0\nfive\n3\n\nNONE\nANSBULLETIN=NONE\nCOLOURS=4\n",
       {"ok: cardix.cfg line 1: the drop file nope.sys",
        "warning: cardix.cfg line 6 (games a day): \"five\" is not a number, 0 used",
        "warning: cardix.cfg line 8 (plain bulletin) is empty: that bulletin cannot be written "
        "(NONE for no bulletin)",
        "ok: cardix.cfg line 9: no colour bulletin", "ok: cardix.cfg line 10: no ANSI bulletin",
        "warning: cardix.cfg line 11: COLOURS= is no setting of cardix: the line is ignored",
        "error: the drop file nope.sys cannot be read: No such file or directory"}},
      {"cardix.cfg DROP=node2/dorinfo1.def NODE=2 IDLE=120",
       "",
       {"ok: cardix.cfg line 1 is not read: DROP= names the drop file",
        "ok: keyword NODE=2: the door is node 2, whatever the drop file says",
        "ok: keyword IDLE=120: a call ends after 120 seconds without a key",
        "ok: the drop file's name chooses DORINFOx.DEF (keyword RBBS)",
        "error: the drop file node2/dorinfo1.def cannot be read: No such file or directory"}},
      {"cardix.cfg LEAGUE=league.cfg", "", {"error: the league file: league.cfg: cannot be read"}},
      // The keyword chooses a type the file is not: the door would refuse it.
      {"cardix.cfg PCB121",
       "",
       {"ok: keyword PCB121: the drop file is read as PCBOARD.SYS of PCBoard 12",
        "error: the drop file door.sys is refused as PCBOARD.SYS of PCBoard 12 (PCB121): door.sys "
        "looks like DOOR.SYS: use DOORSYS"}},
      {"cardix.cfg CONNECT=0",
       "",
       {"error: keyword CONNECT= names no port from 1 to 65535: the line cannot be opened"}},
      {"cardix.cfg LOG=/nonexistent/cardix.log",
       "",
       {"error: the log /nonexistent/cardix.log cannot be written: its directory /nonexistent is "
        "missing (No such file or directory): make the directory or correct the path"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    if (!c.config.empty()) Write("cardix.cfg", c.config);
    int status = -1;
    const std::string out = Check(c.words, status);
    // The added line end makes sure the message stops where expected; text before it on the same
    // line would not be noticed.
    for (const std::string& line : c.lines)
      EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n---\n" << out;
    // Warnings are enough for exit code 1: the first case lists no error at all.
    EXPECT_EQ(status, 1) << out;
    // Puts the good configuration back. Otherwise the case after the one with nope.sys would run
    // on that file and report its faults too.
    SetUp();
  }
}

// ---- Scores that cannot be saved ----

// The BBS's user owns the door's directory and files (0755 and 0644); the
// door is run as another user (nobody). The check at start-up tells the
// sysop which file, why, the owner and mode and what to do, and --check
// says the same; the caller is told on the first screen, and still plays.
TEST(Setup, AnotherUsersDirectoryIsFoundBeforeTheCallerPlays) {
  SharedDir dir("unsaveable");
  const std::string d = dir.path();
  // Set by chmod, since a mode given when a directory or file is made is cut by the umask. The
  // modes appear word for word in the expected messages.
  ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
  auto write = [&](const std::string& name, const std::string& bytes, mode_t mode) {
    std::ofstream(d + "/" + name, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod((d + "/" + name).c_str(), mode), 0);
  };
  // Players stand in rows 1 to 50, so the vector has 51 elements and element 0 keeps its default
  // values.
  std::vector<DataRecord> rows(51);
  for (int k = 1; k <= 50; ++k)
    rows[k] = {Padded25("No One Yet"), "12-01-2026", 0, 0, "12-01-2026", DayMarks(31)};
  // The score file and the lock can be read by the other user but not written, which gives the two
  // expected messages. The log and the drop file are open to everyone, so the door can still
  // record the trouble in the log.
  write("CARDIX.DAT", DataFileBytes(rows), 0644);
  write("CARDIX.LCK", "", 0644);
  write("CARDIX.LOG", "", 0666);
  write("door.sys", DoorSysFor("ALICE ADAMS"), 0666);
  write("cardix.cfg", "door.sys\nCardix Test BBS\nJane\nSysop\n" + kSettings, 0644);
  // The program where nobody may run it, started as nobody.
  std::filesystem::copy_file(CARDIX_PROGRAM, d + "/cardix-under-test");
  // libfaketime is preloaded only into the door itself: a copy in setpriv
  // would share its clock with the door through memory only root may open.
  write("as-nobody",
        "#!/bin/sh\nfake=\"$LD_PRELOAD\"\nunset LD_PRELOAD FAKETIME_SHARED\n"
        "exec setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/env "
        "LD_PRELOAD=\"$fake\" " +
            Quoted(d + "/cardix-under-test") + " \"$@\"\n",
        0755);
  const std::string fix = ": run the door as the BBS's user or give its group write access";
  // One wording serves three places below: bare on stderr, after "  error: " in the log and after
  // "error: " in the output of --check.
  const std::string told[] = {
      "Scores cannot be saved: the score file " + d +
          "/CARDIX.DAT cannot be written: no file can be made or replaced in " + d +
          " (Permission denied; owned by root:root, mode 0755)" + fix,
      "Scores cannot be saved: the lock file " + d +
          "/CARDIX.LCK cannot be opened for writing (Permission denied; owned by root:root, mode "
          "0644)" +
          fix,
  };

  Options o;
  o.line = Line::kStdio;
  o.work_dir = d;
  // The script replaces itself by setpriv, then env, then the door, all in one process, so the
  // exit code that WaitExit sees is the door's own.
  o.program = d + "/as-nobody";
  o.faketime += kFastClock;
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  // The message has 61 characters from column 10; the three blanks make up the 64 that are read
  // and show that nothing follows it. The colour check below covers only the 61.
  EXPECT_EQ(s->TextAt(Side::kCaller, 23, 10, 64),
            "Sorry, your scores cannot be saved today. You can still play.   ");
  EXPECT_TRUE(s->SpanHasColours(Side::kCaller, 23, 10, 61, 12, 0)) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
  for (const std::string& line : told) {
    EXPECT_NE(s->Stderr().find(line + "\n"), std::string::npos) << s->Stderr();
    EXPECT_NE(dir.Read("CARDIX.LOG").find("  error: " + line + "\n"), std::string::npos)
        << dir.Read("CARDIX.LOG");
  }

  int status = -1;
  // The script calls the program by its full path, but cardix.cfg is a relative name, so the cd is
  // still needed. The visit before returned 0 for the same trouble, while the check returns 1.
  const std::string out = RunCommand(
      "cd " + Quoted(d) + " && " + Quoted(d + "/as-nobody") + " --check cardix.cfg 2>&1", status);
  for (const std::string& line : told)
    EXPECT_NE(out.find("error: " + line + "\n"), std::string::npos) << out;
  EXPECT_EQ(status, 1);
}

// A data file the door's user cannot make or read ends the visit as before,
// and the sysop's line after "could not be ..." says why and what to do.
TEST(Setup, AScoreFileThatCannotBeMadeOrReadSaysWhy) {
  // In "create" the directory is closed to the door's user and there is no score file, so making
  // one fails. In "read" the directory is open to everyone but the file is 0600 of root, so only
  // reading it fails.
  struct Case {
    const char* name;
    mode_t dir_mode;
    bool data_file;  // CARDIX.DAT of the BBS's user, 0600
    std::string first;
    std::string why;  // with DIR for the directory
  } cases[] = {
      {"create", 0755, false, "The score file ( CARDIX.DAT ) could not be created",
       "Scores cannot be saved: the score file DIR/CARDIX.DAT cannot be written: no file can be "
       "made or replaced in DIR (Permission denied; owned by root:root, mode 0755): run the door "
       "as the BBS's user or give its group write access"},
      {"read", 0777, true, "The score file ( CARDIX.DAT ) could not be read",
       "the score file DIR/CARDIX.DAT cannot be read (Permission denied; owned by root:root, mode "
       "0600): run the door as the BBS's user or give its group read and write access"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDir dir(std::string("trouble-") + c.name);
    const std::string d = dir.path();
    ASSERT_EQ(::chmod(d.c_str(), c.dir_mode), 0);
    auto write = [&](const std::string& name, const std::string& bytes, mode_t mode) {
      std::ofstream(d + "/" + name, std::ios::binary) << bytes;
      ASSERT_EQ(::chmod((d + "/" + name).c_str(), mode), 0);
    };
    // The zero bytes are never judged as scores: the door's user is refused before it can read
    // them.
    if (c.data_file) write("CARDIX.DAT", std::string(4283, '\0'), 0600);
    // Made beforehand because in the "create" case the door's user cannot make any file in the
    // directory, not even its log.
    write("CARDIX.LOG", "", 0666);
    write("door.sys", DoorSysFor("ALICE ADAMS"), 0666);
    write("cardix.cfg", "door.sys\nCardix Test BBS\nJane\nSysop\n" + kSettings, 0644);
    std::filesystem::copy_file(CARDIX_PROGRAM, d + "/cardix-under-test");
    write("as-nobody",
          "#!/bin/sh\nfake=\"$LD_PRELOAD\"\nunset LD_PRELOAD FAKETIME_SHARED\n"
          "exec setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/env "
          "LD_PRELOAD=\"$fake\" " +
              Quoted(d + "/cardix-under-test") + " \"$@\"\n",
          0755);
    std::string why = c.why;
    // Each pass replaces the first DIR left; the "create" text has two. The search starts from the
    // front again each time, so the loop ends only as long as the directory's path does not
    // contain DIR itself.
    for (size_t at; (at = why.find("DIR")) != std::string::npos;) why.replace(at, 3, d);

    Options o;
    o.line = Line::kStdio;
    o.work_dir = d;
    o.program = d + "/as-nobody";
    o.faketime += kFastClock;
    auto s = Session::Start({"cardix.cfg"}, o);
    ASSERT_TRUE(s->Started());
    // No key is sent: the visit has to end by itself, without reaching the menu's choice.
    EXPECT_EQ(s->WaitExit(), 0);
    const std::string err = s->Stderr();
    size_t first = err.find(c.first + "\n");
    ASSERT_NE(first, std::string::npos) << err;
    // The reason must be the very next line. The text is taken from just after the first message
    // and its line end, and is one character longer than the reason, so that its own line end is
    // compared too.
    EXPECT_EQ(err.substr(first + c.first.size() + 1, why.size() + 1), why + "\n") << err;
    EXPECT_NE(s->Output(Side::kCaller).find("Sorry, the score file"), std::string::npos);
  }
}

// The same visit as the BBS's own user: no word of it anywhere.
TEST(Setup, TheBbsUsersOwnDirectoryTellsNothing) {
  Options o;
  o.line = Line::kStdio;
  o.files["cardix.cfg"] = "door.sys\nCardix Test BBS\nJane\nSysop\n" + kSettings;
  o.files["door.sys"] = DoorSysFor("ALICE ADAMS");
  o.faketime += kFastClock;
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  // Row 23 is where the warning stands in the test with another user's directory. It is read after
  // the same menu text has appeared, so the row would already show the warning.
  EXPECT_EQ(s->RowText(Side::kCaller, 23).find("cannot be saved"), std::string::npos);
  ASSERT_TRUE(s->Settle());
  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->Stderr(), "");
}

}  // namespace
}  // namespace e2e
