// The command line: the configuration file name and the keyword table.
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace door {
namespace {

// Splits at white space as operator>> does: runs of blanks count as one, and an empty line gives
// an empty vector, which stands for a door started with no arguments. A word made this way is
// never empty and holds no blank.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The type keyword the line gave, by its name, or empty.
std::string TypeOf(const CommandLine& cl) {
  // PCB121 and PCB122 share the one type kPcb12, so the port goes along to get the right name
  // back. With no type keyword on the line the optional is empty and is not read.
  return cl.bbs_type ? BbsTypeName(cl.bbs_type->type, cl.bbs_type->pcb12_port) : "";
}

TEST(CommandLine, NameIsUpperCasedAndShownWithItsSpace) {
  // The first word is the name whatever it spells: "LOCAL X.CFG" gives the name LOCAL. The shown
  // form gets a trailing space when more words follow, so "x.cfg local" shows "X.CFG " and "x.cfg"
  // alone shows "X.CFG".
  struct Case {
    std::string line, name, shown;
  } cases[] = {
      {"", "", ""},
      {"x.cfg", "X.CFG", "X.CFG"},
      {"x.cfg local", "X.CFG", "X.CFG "},
      {"LOCAL", "LOCAL", "LOCAL"},
      {"LOCAL X.CFG", "LOCAL", "LOCAL "},
  };
  for (const auto& c : cases) {
    CommandLine cl = ParseCommandLine(Words(c.line));
    EXPECT_EQ(cl.config_name, c.name) << c.line;
    EXPECT_EQ(cl.config_shown, c.shown) << c.line;
  }
}

TEST(CommandLine, TypeKeywordsLatestInTheTableWin) {
  // The order of the table decides, not the order on the line: DOORSYS and WILDCAT give WILDCAT
  // whichever comes first. Moving a row of the keyword table can therefore change the type of a
  // line that names two.
  struct Case {
    std::string line, type;
  } cases[] = {
      {"X.CFG", ""},
      {"x.cfg local", "LOCAL"},
      {"X.CFG DOORSYS WILDCAT", "WILDCAT"},
      {"X.CFG WILDCAT DOORSYS", "WILDCAT"},
      {"X.CFG PCB122 RBBS", "RBBS"},
      {"X.CFG DOORSYS DOOR32", "DOOR32"},
      {"X.CFG LOCALX", "LOCAL"},  // a plain substring
  };
  for (const auto& c : cases) EXPECT_EQ(TypeOf(ParseCommandLine(Words(c.line))), c.type) << c.line;
}

TEST(CommandLine, ValuedOptions) {
  // The IRQ and ADDR words are kept as text with the option's name in front, and &H2F8 is not
  // turned into a number. LOCKED is the one of the three that is stored as a number.
  CommandLine a = ParseCommandLine(Words("X.CFG IRQ=5 ADDR=&H2F8 LOCKED:38400"));
  EXPECT_EQ(a.irq_word, "IRQ=5");
  EXPECT_EQ(a.addr_word, "ADDR=&H2F8");
  EXPECT_EQ(a.locked_speed, 38400);

  // ADDR must be found without an IRQ before it, and the option that was not given stays an empty
  // string.
  CommandLine b = ParseCommandLine(Words("X.CFG ADDR=&H2F8"));
  EXPECT_EQ(b.irq_word, "");
  EXPECT_EQ(b.addr_word, "ADDR=&H2F8");

  // The speed is rounded as drop-file numbers are: halves to the even one.
  const struct {
    // 19200.5 and 19201.5 both lie halfway, and go to 19200 and 19202. 99999999999 does not fit 32
    // bits and stops at the largest value, 2147483647, instead of wrapping round.
    const char* option;
    int32_t speed;
  } locked[] = {{"LOCKED:19200.5", 19200},
                {"LOCKED:19201.5", 19202},
                {"LOCKED:2400.4", 2400},
                {"LOCKED:99999999999", 2147483647}};
  for (const auto& l : locked)
    EXPECT_EQ(ParseCommandLine({"X.CFG", l.option}).locked_speed, l.speed) << l.option;

  // "LOCKED:" followed directly by a space gives 0.
  CommandLine c = ParseCommandLine({"X.CFG", "LOCKED:", "PS2"});
  EXPECT_EQ(c.locked_speed, 0);
  // The empty value must not swallow the word that follows: PS2 after "LOCKED:" still counts as a
  // keyword of its own.
  EXPECT_TRUE(c.ps2);
}

TEST(CommandLine, LinuxKeywords) {
  CommandLine a = ParseCommandLine(Words("door.cfg SERIAL=/dev/ttyUSB0 UTF8 SHELL"));
  EXPECT_TRUE(a.serial);
  EXPECT_EQ(a.serial_path, "/dev/ttyUSB0");  // as typed, not upper-cased
  EXPECT_TRUE(a.utf8);
  EXPECT_TRUE(a.shell);
  // -1 means that no socket was given. 0 could not serve as that mark, because it is a valid
  // descriptor.
  EXPECT_EQ(a.socket_fd, -1);

  CommandLine b = ParseCommandLine(Words("door.cfg SOCKET=7 NETWORK"));
  EXPECT_EQ(b.socket_fd, 7);
  EXPECT_TRUE(b.network);
  EXPECT_FALSE(b.serial);

  // SERIAL without a path still switches the serial line on and leaves the path empty. SOCKET=
  // without a number is different: it leaves the descriptor at -1, as if it had not been given.
  CommandLine c = ParseCommandLine(Words("door.cfg serial socket="));
  EXPECT_TRUE(c.serial);
  EXPECT_EQ(c.serial_path, "");
  EXPECT_EQ(c.socket_fd, -1);
  EXPECT_EQ(c.league_path, "");
}

TEST(CommandLine, LeagueFileAsTypedAndBeforeTheOtherKeywords) {
  // Keywords are found as substrings in any letter case, so the league's path has to be taken out
  // of the line first: the "local" in /usr/local/cardix/league.cfg would otherwise choose the type
  // LOCAL. The value ends with its own word, so in "LEAGUE= LOCAL" the path is empty and LOCAL is
  // still the type.
  struct Case {
    const char* line;
    const char* league;
    const char* type;
  };
  const Case cases[] = {
      {"door.cfg LEAGUE=league.cfg", "league.cfg", ""},
      {"door.cfg DOORSYS league=/opt/Doors/League.cfg", "/opt/Doors/League.cfg", "DOORSYS"},
      // A path holding a keyword's letters does not switch it on.
      {"door.cfg LEAGUE=/usr/local/cardix/league.cfg", "/usr/local/cardix/league.cfg", ""},
      {"door.cfg LEAGUE= LOCAL", "", "LOCAL"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    CommandLine cl = ParseCommandLine(Words(k.line));
    EXPECT_EQ(cl.league_path, k.league);
    EXPECT_EQ(TypeOf(cl), k.type);
  }
}

TEST(CommandLine, ConnectAndLog) {
  // connect_port tells three states apart: -1 for no CONNECT=, 0 for a CONNECT= whose port is
  // missing or out of range, and otherwise the port. log_given does the same for the log, since an
  // empty log_path alone cannot tell "LOG=" from a line without it.
  struct Case {
    const char* line;
    int connect_port;
    bool log_given;
    const char* log_path;
    const char* type;  // LOG= is cut first, so its path hides no keyword
  } cases[] = {
      {"x.cfg", -1, false, "", ""},
      {"x.cfg connect=2323 DOOR32", 2323, false, "", "DOOR32"},
      {"x.cfg CONNECT=", 0, false, "", ""},       // no port: a connection that fails
      {"x.cfg CONNECT=70000", 0, false, "", ""},  // out of range
      {"x.cfg CONNECT=-5", 0, false, "", ""},
      {"x.cfg LOG=/var/log/Cardix/local.log DOORSYS", -1, true, "/var/log/Cardix/local.log",
       "DOORSYS"},
      {"x.cfg log=NONE local", -1, true, "NONE", "LOCAL"},
      {"x.cfg LOG=", -1, true, "", ""},
  };
  for (const Case& c : cases) {
    CommandLine cl = ParseCommandLine(Words(c.line));
    EXPECT_EQ(cl.connect_port, c.connect_port) << c.line;
    EXPECT_EQ(cl.log_given, c.log_given) << c.line;
    EXPECT_EQ(cl.log_path, c.log_path) << c.line;
    EXPECT_EQ(TypeOf(cl), c.type) << c.line;
  }
}

// One configuration for every node: the drop file and the node on the
// command line; the inactivity limit.
TEST(CommandLine, DropNodeAndIdle) {
  // 0 in node or idle means not given or refused. The limits themselves are accepted, 65535 for
  // the node and 86400 seconds for the idle time, and one more is refused. So are text, a fraction
  // such as 1.5, a negative number and an empty value.
  struct Case {
    const char* line;
    bool drop_given;
    const char* drop;
    int node, idle;
    const char* type;
  } cases[] = {
      {"/opt/cardix/cardix.cfg", false, "", 0, 0, ""},
      // The path as typed, and keywords inside it are not taken.
      {"cardix.cfg DROP=/bbs/Node3/door.sys", true, "/bbs/Node3/door.sys", 0, 0, ""},
      {"cardix.cfg drop=/srv/local/Door32.sys NODE=3 DOOR32", true, "/srv/local/Door32.sys", 3, 0,
       "DOOR32"},
      {"cardix.cfg DROP=/bbs/log=x/door.sys", true, "/bbs/log=x/door.sys", 0, 0, ""},
      {"cardix.cfg DROP=", true, "", 0, 0, ""},
      {"cardix.cfg node=65535 idle=86400", false, "", 65535, 86400, ""},
      {"cardix.cfg IDLE=60 LOCAL", false, "", 0, 60, "LOCAL"},
      // Refused values: nothing changes.
      {"cardix.cfg NODE=0 IDLE=0", false, "", 0, 0, ""},
      {"cardix.cfg NODE=65536 IDLE=86401", false, "", 0, 0, ""},
      {"cardix.cfg NODE=x IDLE=-5", false, "", 0, 0, ""},
      {"cardix.cfg NODE= IDLE=1.5", false, "", 0, 0, ""},
      {"cardix.cfg NODE=99999999999", false, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CommandLine cl = ParseCommandLine(Words(c.line));
    EXPECT_EQ(cl.drop_given, c.drop_given);
    EXPECT_EQ(cl.drop_path, c.drop);
    EXPECT_EQ(cl.node, c.node);
    EXPECT_EQ(cl.idle_seconds, c.idle);
    EXPECT_EQ(TypeOf(cl), c.type);
    // A refused value still belongs to a known keyword, so NODE=x is not reported a second time as
    // an unknown word. The list is printed when the check fails.
    EXPECT_TRUE(cl.unknown_words.empty()) << testing::PrintToString(cl.unknown_words);
  }
}

// What is left when every keyword is cut out, and the refused values, each
// told as one line.
TEST(CommandLine, WordsThatAreNoKeywordAreTold) {
  // The whole list is compared, so the number of messages and their order count too. An unknown
  // word is quoted as typed, down to the "x" left over from "Localx", while a refused option is
  // told in capitals: IDLE=abc becomes IDLE=ABC.
  struct Case {
    const char* line;
    std::vector<std::string> problems;
  } cases[] = {
      {"cardix.cfg DOORSYS UTF8 SOCKET=5", {}},
      {"cardix.cfg", {}},
      {"cardix.cfg UTF-8 SOCKT=5",
       {"\"UTF-8\" on the command line is no keyword of cardix (see cardix --help); it is ignored",
        "\"SOCKT=5\" on the command line is no keyword of cardix (see cardix --help); it is "
        "ignored"}},
      // A keyword found inside a longer word leaves the rest of the word.
      {"cardix.cfg Localx",
       {"\"x\" on the command line is no keyword of cardix (see cardix --help); it is ignored"}},
      {"cardix.cfg NODE=0 IDLE=abc",
       {"NODE=0 is refused: the node is a whole number from 1 to 65535; the drop file's node is "
        "used",
        "IDLE=ABC is refused: the limit is a whole number of seconds from 1 to 86400; 300 is "
        "used"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CommandLineProblems(ParseCommandLine(Words(c.line))), c.problems);
  }
}

TEST(CommandLine, TheConfigurationAsTyped) {
  // The words are passed directly, as a program's arguments arrive. Both spellings are kept
  // because the upper-cased name would not find nodeX.cfg on a file system that tells the letter
  // cases apart.
  CommandLine cl = ParseCommandLine({"/opt/bbs/doors/cardix/nodeX.cfg", "local"});
  EXPECT_EQ(cl.config_name, "/OPT/BBS/DOORS/CARDIX/NODEX.CFG");
  EXPECT_EQ(cl.config_typed, "/opt/bbs/doors/cardix/nodeX.cfg");
  EXPECT_EQ(ParseCommandLine({"x.cfg"}).config_typed, "x.cfg");
}

}  // namespace
}  // namespace door

namespace door {
namespace {

TEST(DropFileType, ChosenByTheEndingInAnyLetterCase) {
  // A path that matches no known ending falls back to PCB14, the empty path included. For RBBS the
  // file's own name must begin with DORINFO, which is why mydorinfo.def falls back. Both the slash
  // and the backslash end a directory: C:\RBBS\DORINFO2.DEF is still recognised.
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", "PCB14"},
      {"/bbs/node1/door.sys", "DOORSYS"},
      {"/bbs/node1/DOOR.SYS", "DOORSYS"},
      {"/bbs/CALLINFO.BBS", "WILDCAT"},
      {"/bbs/dorinfo1.def", "RBBS"},
      {"/bbs/DORINFO3.DEF", "RBBS"},
      {"/bbs/node2/door32.sys", "DOOR32"},
      {"/bbs/other.txt", "PCB14"},
      {"", "PCB14"},
      // RBBS by the file's own name only, not by a directory of that name.
      {"/bbs/dorinfo/door.sys", "DOORSYS"},
      {"/bbs/DORINFO1/PCBOARD.SYS", "PCB14"},
      {"/bbs/node1/mydorinfo.def", "PCB14"},
      {"C:\\RBBS\\DORINFO2.DEF", "RBBS"},
      {"dorinfo1.def", "RBBS"},
  };
  for (const auto& c : cases) EXPECT_EQ(BbsTypeName(DropFileType(c.path)), c.type) << c.path;
}

TEST(CommandLine, GameServerKeywords) {
  // minutes and nodes hold what the line gave, with 0 for not given or refused. CallMinutes() and
  // ServerNodes() put the defaults 60 and 32 in place of that 0: SSH NODES=4 gives 4 and 4,
  // NODES=1000 gives 0 and 32. ways_given counts the ways named, so that a line with more than one
  // can be reported.
  struct Case {
    const char* line;
    WayIn way;
    int ways_given;
    const char* hosts;     // as typed
    const char* accounts;  // as typed
    int minutes, call_minutes, nodes, server_nodes;
  } cases[] = {
      {"x.cfg", WayIn::kDropFile, 0, "", "", 0, 60, 0, 32},
      {"x.cfg rlogin", WayIn::kRlogin, 1, "", "", 0, 60, 0, 32},
      {"x.cfg RLOGIN=/etc/Cardix/hosts", WayIn::kRlogin, 1, "/etc/Cardix/hosts", "", 0, 60, 0, 32},
      // A path holding keywords switches none of them on.
      {"x.cfg RLOGIN=/srv/SSH/TELNET/LOCAL", WayIn::kRlogin, 1, "/srv/SSH/TELNET/LOCAL", "", 0, 60,
       0, 32},
      {"x.cfg telnet ACCOUNTS=/var/games/Accounts MINUTES=45", WayIn::kTelnet, 1, "",
       "/var/games/Accounts", 45, 45, 0, 32},
      {"x.cfg SSH NODES=4", WayIn::kSsh, 1, "", "", 0, 60, 4, 4},
      {"x.cfg NODES=5 NODE=2", WayIn::kDropFile, 0, "", "", 0, 60, 5, 5},
      // Refused values: the defaults.
      {"x.cfg SSH MINUTES=0 NODES=1000", WayIn::kSsh, 1, "", "", 0, 60, 0, 32},
      {"x.cfg SSH MINUTES=1441 NODES=x", WayIn::kSsh, 1, "", "", 0, 60, 0, 32},
      {"x.cfg SSH MINUTES=1440 NODES=999", WayIn::kSsh, 1, "", "", 1440, 1440, 999, 999},
      // Several ways: the latest of RLOGIN, TELNET, SSH.
      {"x.cfg SSH RLOGIN", WayIn::kSsh, 2, "", "", 0, 60, 0, 32},
      {"x.cfg TELNET RLOGIN=h", WayIn::kTelnet, 2, "h", "", 0, 60, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CommandLine cl = ParseCommandLine(Words(c.line));
    EXPECT_EQ(cl.way_in, c.way);
    EXPECT_EQ(cl.ways_given, c.ways_given);
    EXPECT_EQ(cl.rlogin_hosts, c.hosts);
    EXPECT_EQ(cl.accounts_path, c.accounts);
    EXPECT_EQ(cl.minutes, c.minutes);
    EXPECT_EQ(cl.CallMinutes(), c.call_minutes);
    EXPECT_EQ(cl.nodes, c.nodes);
    EXPECT_EQ(cl.ServerNodes(), c.server_nodes);
    EXPECT_TRUE(cl.unknown_words.empty());
  }
  // NODE and NODES begin alike and must not be taken for each other: the pool is 5 and the node is
  // 2.
  EXPECT_EQ(ParseCommandLine(Words("x.cfg NODES=5 NODE=2")).node, 2);
}

TEST(CommandLine, GameServerProblems) {
  struct Case {
    const char* line;
    const char* problem;  // "" for none
  } cases[] = {
      {"x.cfg RLOGIN=hosts NODES=8 MINUTES=30", ""},
      {"x.cfg NODES=0",
       "NODES=0 is refused: the pool is a whole number of nodes from 1 to 999; "
       "32 is used"},
      {"x.cfg MINUTES=2000",
       "MINUTES=2000 is refused: a call's time is a whole number of minutes from 1 to 1440; 60 is "
       "used"},
      {"x.cfg SSH TELNET", "more than one of RLOGIN, TELNET and SSH: SSH is used"},
      {"x.cfg SSH DOORSYS", "SSH reads no drop file: DOORSYS is ignored"},
      {"x.cfg RLOGIN",
       "RLOGIN without a hosts file (RLOGIN=path) checks no calling board's password: every call "
       "is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> problems = CommandLineProblems(ParseCommandLine(Words(c.line)));
    if (std::string(c.problem).empty()) {
      // The streamed text is evaluated when the check fails, and then the list has a first element
      // to show.
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      // ASSERT ends the test here if the count is wrong, since the next line reads element 0.
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0], c.problem);
    }
  }
}

}  // namespace
}  // namespace door
