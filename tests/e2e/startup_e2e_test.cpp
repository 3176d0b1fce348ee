// Start-up of the built program: the messages for a bad command line, and a
// local visit from the log-on questions to "Quit to BBS" on the sysop's
// terminal.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

const std::string kExamples =
    "Example: cardix DOORCONF.CFG        (for local or remote use)\n"
    "         cardix DOORCONF.CFG LOCAL  (for local mode use)\n";

struct StartupCase {
  std::vector<std::string> args;
  std::string message;         // all of standard error
  std::string config = "";     // cardix.cfg in the working directory, when not empty
  bool sub_directory = false;  // a directory named sub in the working directory
};

// The line after "Configuration file ( ... ) not found!" for a missing file.
std::string NotFound(const std::string& typed) {
  return typed +
         ": No such file or directory. The first word after cardix must be the door's "
         "configuration file (cardix --help).\n";
}

TEST(Startup, BadCommandLinesTellTheSysopAndEndWithZero) {
  const StartupCase cases[] = {
      {{}, "No configuration file given!\n" + kExamples},
      {{"LOCAL"}, "Must still include a configuration file for local mode use!\n" + kExamples},
      {{"local"}, "Must still include a configuration file for local mode use!\n" + kExamples},
      // LOCAL X.CFG looks for a file named LOCAL; the space after the name
      // stays in the message.
      {{"LOCAL", "X.CFG"}, "Configuration file ( LOCAL  ) not found!\n" + NotFound("LOCAL")},
      {{"MISSING.CFG"},
       "Configuration file ( MISSING.CFG ) not found!\n" + NotFound("MISSING.CFG")},
      // The first line shows the name in capitals, as the door looks it
      // up; the second the path as typed.
      {{"missing.cfg", "local"},
       "Configuration file ( MISSING.CFG  ) not found!\n" + NotFound("missing.cfg")},
      {{"/opt/bbs/doors/cardix/nodeX.cfg"},
       "Configuration file ( /OPT/BBS/DOORS/CARDIX/NODEX.CFG ) not found!\n" +
           NotFound("/opt/bbs/doors/cardix/nodeX.cfg")},
      // Found, but no file to read.
      {{"sub"},
       "Configuration file ( SUB ) not found!\nsub: a directory, not a file. The first word after "
       "cardix must be the door's configuration file (cardix --help).\n",
       "",
       true},
      // A configuration whose drop file is not there.
      {{"cardix.cfg"},
       "Could not find ( NOPE.SYS )!\nNOPE.SYS: No such file or directory. Line 1 of cardix.cfg "
       "(or DROP=path) must name the drop file the BBS writes for this call.\n",
       "NOPE.SYS\nBBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n"},
      // DROP= in place of line 1, the path as typed.
      {{"cardix.cfg", "DROP=/bbs/Node7/door.sys"},
       "Could not find ( /bbs/Node7/door.sys )!\n/bbs/Node7/door.sys: No such file or directory. "
       "DROP= on the command line must name the drop file the BBS writes for this call.\n",
       "NOPE.SYS\nBBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n"},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Options o;
    if (!c.config.empty()) o.files["cardix.cfg"] = c.config;
    if (c.sub_directory) o.files["sub/x"] = "";
    auto s = Session::Start(c.args, o);
    ASSERT_TRUE(s->Started());
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Stderr(), c.message);
    EXPECT_EQ(s->ModesNow(), s->ModesBefore());
  }
}

Options LocalOptions(const std::string& faketime = "@2026-12-22 10:00:00") {
  Options o;
  o.line = Line::kLocal;
  o.files["cardix.cfg"] = SourceFile("examples/cardix.cfg");
  o.faketime = faketime + kFastClock;
  return o;
}

// Answers the two log-on questions and waits for the main menu.
void LogOnLocally(Session& s) {
  ASSERT_TRUE(s.WaitForText(Side::kSysop, "Please enter your full complete name"))
      << s.ScreenDump(Side::kSysop);
  s.Type("jane doe\r");
  ASSERT_TRUE(s.WaitForText(Side::kSysop, "Do you want ANSI graphics (Y/N)"))
      << s.ScreenDump(Side::kSysop);
  s.Type("Y\r");
  ASSERT_TRUE(s.WaitForText(Side::kSysop, "Your Choice ?")) << s.ScreenDump(Side::kSysop);
  ASSERT_TRUE(s.Settle()) << s.ScreenDump(Side::kSysop);
}

std::vector<std::string> MainRows(Session& s) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 23; ++row) rows.push_back(s.RowText(Side::kSysop, row));
  return rows;
}

TEST(Startup, LocalVisitAsksTheLogOnQuestionsInTheirColours) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  const std::string name_question = "Please enter your full complete name";
  ASSERT_TRUE(s->WaitForText(Side::kSysop, name_question)) << s->ScreenDump(Side::kSysop);
  EXPECT_EQ(s->TextAt(Side::kSysop, 1, 1, name_question.size()), name_question);
  EXPECT_TRUE(s->SpanHasColours(Side::kSysop, 1, 1, name_question.size(), 14, 0))
      << s->ScreenDump(Side::kSysop);

  s->Type("jane doe");
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "jane doe")) << s->ScreenDump(Side::kSysop);
  s->Type("\r");
  const std::string ansi_question = "Do you want ANSI graphics (Y/N)";
  ASSERT_TRUE(s->WaitForText(Side::kSysop, ansi_question)) << s->ScreenDump(Side::kSysop);
  EXPECT_EQ(s->TextAt(Side::kSysop, 3, 1, ansi_question.size()), ansi_question);
  EXPECT_TRUE(s->SpanHasColours(Side::kSysop, 3, 1, ansi_question.size(), 10, 0))
      << s->ScreenDump(Side::kSysop);
  s->Type("Y\r");
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Your Choice ?")) << s->ScreenDump(Side::kSysop);
  ASSERT_TRUE(s->Settle());  // the menu throws away keys typed before it
  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST(Startup, LocalMenuStandsAtItsPlacesAndQuitRestoresTheTerminal) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;

  ExpectMenu(*s, Side::kSysop);
  EXPECT_EQ(s->Cursor(Side::kSysop), std::make_pair(17, 48));

  // Keys other than 1 to 4 change nothing.
  std::vector<std::string> before = MainRows(*s);
  for (const char* key : {"x", "9", "0", "5", " ", "\r", "\x1b[A"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(key)));
    s->Type(key);
    ASSERT_TRUE(s->Settle());
    EXPECT_EQ(MainRows(*s), before);
    EXPECT_EQ(s->Cursor(Side::kSysop), std::make_pair(17, 48));
  }

  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
  EXPECT_EQ(s->Output(Side::kSysop).find("Merry Christmas"), std::string::npos);
  EXPECT_EQ(s->Stderr(), "");
}

TEST(Startup, QuittingOnDecember23ShowsTheGreeting) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions("@2026-12-23 10:00:00"));
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  s->Type("4");
  const std::string greeting = "Tavish and Jane Sysop ,Wish You and Your Family A Merry Christmas";
  ASSERT_TRUE(s->WaitForText(Side::kSysop, greeting)) << s->ScreenDump(Side::kSysop);
  EXPECT_TRUE(s->SpanHasColours(Side::kSysop, 1, 1, greeting.size(), 9, 0))
      << s->ScreenDump(Side::kSysop);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

// Local mode on a terminal curses cannot drive: at once a message naming
// TERM on standard error, exit code 0, the terminal as it was, no file.
TEST(Startup, LocalModeRefusesATerminalItCannotDrive) {
  const struct {
    const char* env;
    const char* named;
  } cases[] = {
      {"TERM=dumb", "TERM is \"dumb\""},
      {"TERM=", "TERM is not set"},
      {"TERM=no-such-terminal", "TERM is \"no-such-terminal\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    Options o = LocalOptions();
    o.env = {c.env};
    auto s = Session::Start({"cardix.cfg", "LOCAL"}, o);
    ASSERT_TRUE(s->Started());
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Stderr(),
              std::string("Local mode cannot use this terminal: ") + c.named +
                  ".\nSet TERM to the terminal's type (such as xterm or linux) and start again.\n");
    EXPECT_EQ(s->ModesNow(), s->ModesBefore());
    EXPECT_FALSE(s->FileText("CARDIX.DAT").has_value());
  }
}

// Asked at a shell: the usage with every keyword on a line of its own, and
// the version, on standard output; nothing else happens.
TEST(Startup, HelpAndVersionGoToStandardOutput) {
  {
    auto s = Session::Start({"--help"});
    ASSERT_TRUE(s->Started());
    EXPECT_EQ(s->WaitExit(), 0);
    const std::string& out = s->Output(Side::kSysop);
    EXPECT_EQ(out.rfind("Usage: cardix CONFIGFILE [KEYWORDS...]\r\n", 0), 0u) << out;
    for (const char* keyword :
         {"LOCAL",      "DOORSYS",      "DOOR32", "RBBS",        "WILDCAT",     "PCB121", "PCB122",
          "SOCKET=n",   "CONNECT=port", "SERIAL", "SERIAL=path", "LOCKED:n",    "UTF8",   "IRQ=n",
          "ADDR=&Hhhh", "PS2",          "SHELL",  "LOG=path",    "LEAGUE=path", "NETWORK"})
      EXPECT_NE(out.find("\r\n  " + std::string(keyword) + " "), std::string::npos) << keyword;
    EXPECT_EQ(s->Stderr(), "");
    EXPECT_EQ(s->FileNames(), std::vector<std::string>{});
  }
  {
    auto s = Session::Start({"--version"});
    ASSERT_TRUE(s->Started());
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Output(Side::kSysop), "cardix 5.00\r\n");
    EXPECT_EQ(s->Stderr(), "");
  }
  // Anything else stays a door's command line: a configuration file name.
  auto s = Session::Start({"--help", "LOCAL"});
  ASSERT_TRUE(s->Started());
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->Stderr(), "Configuration file ( --HELP  ) not found!\n" + NotFound("--help"));
}

// Values of the configuration file that cannot mean what the sysop wanted
// keep the meaning the game gives them; the sysop is told which line and
// what is used, on standard error and in the log.
TEST(Startup, BadSettingsAreToldToTheSysop) {
  struct Case {
    std::string settings;  // lines 5 and on
    std::string message;
  } cases[] = {
      {"0\nfive\n3\nNONE\nNONE\n",
       "CARDIX.CFG line 6 (games a day): \"five\" is not a number, 0 used\n"},
      {"0\n12\n3\nNONE\nNONE\n",
       "CARDIX.CFG line 6 (games a day): \"12\" is out of range, 7 used\n"},
      {"0\n5\n3 days\nNONE\n",
       "CARDIX.CFG line 7 (days a visit): \"3 days\" is not a number, 3 used\n"
       "CARDIX.CFG line 9 (colour bulletin) is empty: that bulletin cannot be written (NONE "
       "for no bulletin)\n"},
      {"0\n5\n",
       "CARDIX.CFG line 7 (days a visit): missing, 0 used\n"
       "CARDIX.CFG line 8 (plain bulletin) is empty: that bulletin cannot be written (NONE "
       "for no bulletin)\n"
       "CARDIX.CFG line 9 (colour bulletin) is empty: that bulletin cannot be written (NONE "
       "for no bulletin)\n"},
      {"0\n 5 ,games\n 2,\nNONE\nNONE\n", ""},  // fields end at a comma, blanks skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Options o;
    o.line = Line::kStdio;
    o.files["cardix.cfg"] = "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n" + c.settings;
    o.files["DOOR.SYS"] = DoorSysFor("ALICE ADAMS");
    o.faketime += " x10";  // the title's pause
    auto s = Session::Start({"cardix.cfg"}, o);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
    ASSERT_TRUE(s->Settle());
    s->Type("4");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Stderr(), c.message);
    std::string log = s->FileText("CARDIX.LOG").value_or("");
    for (size_t at = 0, end; (end = c.message.find('\n', at)) != std::string::npos; at = end + 1)
      EXPECT_NE(log.find("  error: " + c.message.substr(at, end - at) + "\n"), std::string::npos)
          << log;
  }
  // An empty configuration file: the sysop learns why the drop file is not found.
  Options o;
  o.line = Line::kStdio;
  o.files["cardix.cfg"] = "";
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->Stderr(),
            "CARDIX.CFG line 1 (the drop file's path) is empty\nCould not find (  )!\n"
            "Line 1 of cardix.cfg (or DROP=path) names no file: it must name the drop file the "
            "BBS writes for this call.\n");
}

}  // namespace
}  // namespace e2e
