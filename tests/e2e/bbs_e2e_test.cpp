// The door as a Linux BBS runs it: each drop file as such a BBS writes it
// (lower-case names, LF line ends) read in and written back byte for byte;
// the caller on standard I/O, on a socket named by DOOR32.SYS and on a
// serial device; the caller's terminal in UTF-8; and the ways a call ends
// from outside: a lost carrier at any moment, SIGHUP and SIGTERM from the
// BBS, a drop file that is missing or gone by the end.
//
// The clock starts at 10:00:00 and every visit here is over within seconds,
// so the caller's 60 minutes are still 60 when the drop file is written.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

using std::string;

// ---- Drop files and the bytes they come back as ----

string Config(const string& drop_file) {
  return drop_file + "\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
}

// `text` blank-padded (or cut) to `width`.
string Pad(string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Lines as the door writes them: each ended by CR LF.
string CrLf(std::initializer_list<string> lines) {
  string out;
  for (const string& line : lines) out += line + "\r\n";
  return out;
}

// LF line ends made CR LF.
string CrLfLines(const string& text) {
  string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

string Sample(const string& name) {
  return SourceFile("examples/dropfiles/" + name);
}

// examples/dropfiles/door.sys with its first line replaced.
string DoorSysWithPort(const string& port) {
  string bytes = Sample("door.sys");
  return port + bytes.substr(bytes.find('\n'));
}

// The sample DOOR.SYS as the door writes it back: 31 lines, the fixed
// fields at their widths, numbers with a blank on each side, 60 minutes
// (3600 seconds) left.
string DoorSysBack(const string& port = "COM1:") {
  return CrLf({port,
               " 38400 ",
               " 8 ",
               " 1 ",
               "N",
               "Y",
               "N",
               "Y",
               "Y",
               "JOHN SMITH",
               Pad("SPRINGFIELD, IL", 24),
               Pad("217-555-1212", 13),
               Pad("217-555-1212", 13),
               Pad("", 12),
               " 110 ",
               " 42 ",
               Pad("12-21-2026", 20),
               " 3600 ",
               " 60 ",
               "GR",
               " 24 ",
               "N",
               Pad("1", 50),
               " 1 ",
               "01-01-2099",
               " 17 ",
               Pad("Z", 5),
               " 0 ",
               " 0 ",
               " 0 ",
               " 9999 "});
}

// The sample DORINFO1.DEF written back: lines 1 to 8 as they were (6 as a
// number), then city, graphics, security and the minutes left.
string DorInfoBack() {
  return CrLf({"CARDIX TEST BBS", "PAT", "SYSOP", "COM1", "38400 BAUD,N,8,1", " 0 ", "JOHN",
               "SMITH", Pad("SPRINGFIELD, IL", 24), " 1 ", " 110 ", " 60 "});
}

// The sample CALLINFO.BBS written back; line 28 says how the call ended.
string CallInfoBack(const string& line28) {
  return CrLf({"JOHN SMITH",
               " 3 ",
               Pad("SPRINGFIELD, IL", 24),
               " 110 ",
               " 60 ",
               "COLOR",
               Pad("SECRET", 12),
               " 17 ",
               " 5 ",
               "09:58",
               "10:02",
               Pad("1,2,3", 50),
               " 7 ",
               " 2.5 ",
               " 5120 ",
               " 1024 ",
               Pad("217 555-1212", 13),
               Pad("12-01-2026", 20),
               "EXPERT",
               Pad("Z", 5),
               Pad("TEXT21", 10),
               " 42 ",
               " 23 ",
               " 9 ",
               " 5 ",
               " 12 ",
               " 8",
               line28,
               "COM2"});
}

// The sample PCBOARD.SYS written back in place: the four flags are
// rewritten ("-1", or "0" and a blank, so " 0" at offset 2 becomes "0 "),
// offset 8 stays a blank, and the password, the credit (no chat: +0) and
// the memorized message come back as they were.
string PcbSysBack() {
  string bytes = Sample("pcboard.sys");
  bytes.replace(2, 2, "0 ");
  return bytes;
}

// ---- Reading the screens ----

std::vector<string> Rows(Session& s, Side side) {
  std::vector<string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(s.RowText(side, row));
  return rows;
}

size_t Count(const string& haystack, const string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != string::npos; at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// The drop file left in the directory, under its own name and no other:
// no twin in another letter case, no temporary file beside it.
void ExpectOnlyDropFile(Session& s, const string& file) {
  auto upper = [](string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  for (const string& name : s.FileNames()) {
    if (name == file) continue;
    EXPECT_NE(upper(name).rfind(upper(file), 0), 0u)
        << "beside " << file << ": " << name << " in " << testing::PrintToString(s.FileNames());
  }
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Options StdioWith(const string& file, const string& bytes, const string& config_path = "") {
  Options o;
  o.line = Line::kStdio;
  o.files["cardix.cfg"] = Config(config_path.empty() ? file : config_path);
  o.files[file] = bytes;
  return o;
}

// ---- Every drop file, in and back out ----

struct DropCase {
  const char* name;
  string file;         // its name on disk, as the BBS wrote it
  string config_path;  // DoorConfig line 1 (empty: the name on disk)
  string bytes;
  string expected;  // the file after the visit
};

void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

class DropFileRoundTrip : public testing::TestWithParam<DropCase> {};

// The caller reaches the main menu on standard I/O with no keyword, quits
// with 4, sees the goodbye, and the drop file is written back as the BBS
// expects it.
TEST_P(DropFileRoundTrip, CallerQuitsAndTheFileComesBack) {
  const DropCase& c = GetParam();
  auto s = Session::Start({"cardix.cfg"}, StdioWith(c.file, c.bytes, c.config_path));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  ExpectMenu(*s, Side::kCaller);

  s->Type("4");
  EXPECT_TRUE(s->WaitForText(Side::kCaller, "Returning you to Cardix Test BBS . . . Please wait"))
      << s->ScreenDump(Side::kCaller);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
  EXPECT_EQ(s->Stderr(), "");
  EXPECT_EQ(s->FileText(c.file), c.expected);
  ExpectOnlyDropFile(*s, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    LinuxBbs, DropFileRoundTrip,
    testing::Values(
        DropCase{"door_sys", "door.sys", "", Sample("door.sys"), DoorSysBack()},
        // A DOS BBS under emulation: capitals and CR LF.
        DropCase{"door_sys_dos_style", "DOOR.SYS", "", CrLfLines(Sample("door.sys")),
                 DoorSysBack()},
        // Line 1 without its colon comes back as it was.
        DropCase{"door_sys_com1_without_colon", "door.sys", "", DoorSysWithPort("COM1"),
                 DoorSysBack("COM1")},
        DropCase{"dorinfo1_def", "dorinfo1.def", "", Sample("dorinfo1.def"), DorInfoBack()},
        DropCase{"callinfo_bbs", "callinfo.bbs", "", Sample("callinfo.bbs"),
                 CallInfoBack("REMOTE")},
        // Not written back at all.
        DropCase{"door32_sys_comm_type_0", "door32.sys", "", Sample("door32.sys"),
                 Sample("door32.sys")},
        // Named in capitals as PCBoard does; the file on disk is lower case.
        DropCase{"pcboard_sys", "pcboard.sys", "PCBOARD.SYS", Sample("pcboard.sys"), PcbSysBack()}),
    [](const testing::TestParamInfo<DropCase>& info) { return string(info.param.name); });

// ---- DOOR32.SYS and the line it names ----

// Line 2 naming the socket the door inherited (no SOCKET= keyword), with
// comm type 2 (Telnet) or 0 (as some Linux BBSes write it): the caller
// speaks Telnet on it, the pty is the sysop's view.
class Door32Socket : public testing::TestWithParam<int> {};

TEST_P(Door32Socket, SocketNamedOnLineTwoCarriesTheCaller) {
  Options o;
  o.line = Line::kSocket;
  o.socket_keyword = false;
  // A 0xFF (code page 437's blank) in the name, which the scores show: on
  // a Telnet line it must go out doubled.
  const string door32 = std::to_string(GetParam()) + "\n" + std::to_string(Session::kSocketFd) +
                        "\n38400\nCardix Test BBS\n17\nJOHN\xff"
                        "SMITH\nJSMITH\n110\n60\n1\n1\n";
  o.files["cardix.cfg"] = Config("door32.sys");
  o.files["door32.sys"] = door32;
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Your Choice ?")) << s->ScreenDump(Side::kSysop);
  ASSERT_TRUE(s->Settle());
  ExpectMenu(*s, Side::kCaller);
  ExpectMenu(*s, Side::kSysop);
  // The caller's screen came on the socket, drawn with ANSI, not curses.
  EXPECT_NE(s->Output(Side::kCaller).find("\x1b[17;34f"), string::npos);
  EXPECT_EQ(s->Output(Side::kCaller).find("\x1b[?1049h"), string::npos);

  s->Type(Side::kCaller, "2");  // the scores, with the caller's name
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "JOHN\xc2\xa0SMITH")) << s->ScreenDump(Side::kCaller);
  const string& raw = s->Output(Side::kCaller);
  EXPECT_NE(raw.find("JOHN\xff\xffSMITH"), string::npos) << testing::PrintToString(raw);
  EXPECT_EQ(raw.find("JOHN\xffS"), string::npos) << "an undoubled 0xFF";
  ASSERT_TRUE(s->Settle());

  s->Type(Side::kCaller, "4");
  EXPECT_TRUE(s->WaitForText(Side::kCaller, "Returning you to Cardix Test BBS"))
      << s->ScreenDump(Side::kCaller);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
  EXPECT_EQ(s->FileText("door32.sys"), door32);
}

INSTANTIATE_TEST_SUITE_P(CommType, Door32Socket, testing::Values(2, 0));

// Line 2 naming no socket (here a descriptor the door does not have): the
// caller is on standard I/O, as with comm type 0.
TEST(Door32, HandleThatIsNoSocketMeansStandardIo) {
  const string door32 = "2\n9\n38400\nCardix Test BBS\n17\nJOHN SMITH\nJSMITH\n110\n60\n1\n1\n";
  auto s = Session::Start({"cardix.cfg"}, StdioWith("door32.sys", door32));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  ExpectMenu(*s, Side::kCaller);
  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
  EXPECT_EQ(s->FileText("door32.sys"), door32);
}

// ---- AVATAR callers ----

// A caller whose terminal is AVATAR (DORINFO line 10 = 2, DOOR32.SYS
// emulation 2) is let in and gets the screens placed as an ANSI caller
// does: the menu in its place, not run on after the title.
class AvatarCaller : public testing::TestWithParam<DropCase> {};

TEST_P(AvatarCaller, MenuIsInItsPlace) {
  const DropCase& c = GetParam();
  auto s = Session::Start({"cardix.cfg"}, StdioWith(c.file, c.bytes));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  ExpectMenu(*s, Side::kCaller);
  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Emulation, AvatarCaller,
    testing::Values(
        DropCase{"dorinfo_graphics_2", "dorinfo1.def", "",
                 "CARDIX TEST BBS\nPAT\nSYSOP\nCOM1\n38400 BAUD,N,8,1\n0\nJOHN\nSMITH\n"
                 "SPRINGFIELD, IL\n2\n110\n60\n",
                 ""},
        DropCase{"door32_emulation_2", "door32.sys", "",
                 "2\n9\n38400\nCardix Test BBS\n17\nJOHN SMITH\nJSMITH\n110\n60\n2\n1\n", ""}),
    [](const testing::TestParamInfo<DropCase>& info) { return string(info.param.name); });

// ---- UTF-8 on the caller's line ----

// With UTF8 the caller whose terminal decodes UTF-8 sees the very screens a
// code page 437 terminal shows: the title's box characters and hearts at
// the menu, the card suits and the board's frame after the deal. That holds
// on a plain UTF-8 xterm too (an SSH client, tmux), which takes no form feed
// for a clear: the menu is not left under the board, the instructions not
// under the menu.
TEST(Utf8, CallerSeesTheSameScreensAsOnCodePage437) {
  struct Run {
    std::unique_ptr<Session> s;
    std::vector<string> menu, instructions, board;
  };
  auto visit = [](bool utf8, bool xterm = false) {
    Run r;
    Options o = StdioWith("door.sys", Sample("door.sys"));
    o.caller_utf8 = utf8;
    o.caller_xterm = xterm;
    std::vector<string> args = {"cardix.cfg"};
    if (utf8) args.push_back("UTF8");
    r.s = Session::Start(args, o);
    Session& s = *r.s;
    EXPECT_TRUE(s.WaitForText(Side::kCaller, "Your Choice ?")) << s.ScreenDump(Side::kCaller);
    EXPECT_TRUE(s.Settle());
    r.menu = Rows(s, Side::kCaller);
    s.Type("1");
    EXPECT_TRUE(s.WaitForText(Side::kCaller, "Your Choice ?    #")) << s.ScreenDump(Side::kCaller);
    EXPECT_TRUE(s.Settle());
    r.instructions = Rows(s, Side::kCaller);
    s.Type("3");
    EXPECT_TRUE(s.WaitForText(Side::kCaller, "Waiting For Your Move"))
        << s.ScreenDump(Side::kCaller);
    EXPECT_TRUE(s.Settle());
    r.board = Rows(s, Side::kCaller);
    return r;
  };
  Run cp437 = visit(false);
  Run utf8 = visit(true);
  Run xterm = visit(true, true);
  ASSERT_FALSE(HasFailure());

  auto joined = [](const std::vector<string>& rows) {
    string all;
    for (const string& row : rows) all += row + "\n";
    return all;
  };
  for (Run* r : {&utf8, &xterm}) {
    SCOPED_TRACE(r == &xterm ? "xterm" : "UTF-8 BBS terminal");
    EXPECT_EQ(joined(r->menu), joined(cp437.menu));
    EXPECT_EQ(joined(r->instructions), joined(cp437.instructions));
    EXPECT_EQ(joined(r->board), joined(cp437.board));
  }
  // Only the controls every terminal acts on reach the UTF-8 caller; the
  // code page 437 caller gets the door's own bytes, form feeds and all.
  std::set<int> controls;
  for (unsigned char b : xterm.s->Output(Side::kCaller))
    if (b < 0x20) controls.insert(b);
  const std::set<int> acted_on = {7, 8, 9, 10, 13, 27};
  EXPECT_TRUE(std::includes(acted_on.begin(), acted_on.end(), controls.begin(), controls.end()))
      << testing::PrintToString(controls);
  EXPECT_NE(cp437.s->Output(Side::kCaller).find('\f'), string::npos);
  // What is compared holds what a wrong code page would garble.
  EXPECT_NE(joined(cp437.menu).find("\u2551"), string::npos) << joined(cp437.menu);  // ║
  EXPECT_NE(joined(cp437.menu).find("\u2665"), string::npos) << joined(cp437.menu);  // ♥
  string board = joined(cp437.board);
  size_t suits = 0;
  for (const char* suit : {"\u2665", "\u2666", "\u2663", "\u2660"})
    suits += board.find(suit) != string::npos;
  EXPECT_GE(suits, 2u) << board;
  // The UTF-8 line really carried UTF-8, with no code page 437 bytes.
  const string& raw = utf8.s->Output(Side::kCaller);
  EXPECT_NE(raw.find("\u2551"), string::npos);
  EXPECT_EQ(raw.find('\xba'), string::npos);  // ║ in code page 437, not UTF-8 here

  for (Run* r : {&cp437, &utf8, &xterm}) {
    r->s->HangUp();
    EXPECT_EQ(r->s->WaitExit(), 0);
  }
}

// ---- The call ended from outside ----

// Where the visit stands when the line goes.
enum class Moment {
  kTitlePause,  // the title's pause of 3 seconds, a WaitSeconds
  kMenu,        // the main menu's key wait
  kPlay,        // the move wait after the deal
  kGoodbye,     // inside CloseDoor's goodbye, between its dots
};

// How it goes.
enum class End {
  kHangUp,   // the caller's connection closes (pty, socket or modem)
  kSighup,   // the BBS sends SIGHUP; the pty stays
  kSigterm,  // the BBS asks the door to end
  kSigint    // the same with SIGINT (a BBS or a sysop's kill -INT)
};

struct EndCase {
  const char* name;
  Line line;
  Moment moment;
  End end;
  string file = "door.sys";
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

Options OptionsFor(const EndCase& c) {
  Options o;
  o.line = c.line;
  o.files["cardix.cfg"] = Config(c.file);
  o.files[c.file] = Sample(c.file);
  return o;
}

// Brings the visit to the moment; false (with a failure) when it did not
// get there.
bool ReachMoment(Session& s, Moment moment) {
  Side caller = Side::kCaller;
  if (moment == Moment::kTitlePause) {
    bool there = s.WaitForText(caller, "Dealt to you by");
    EXPECT_TRUE(there) << s.ScreenDump(caller);
    return there;
  }
  if (!s.WaitForText(caller, "Your Choice ?") || !s.Settle()) {
    ADD_FAILURE() << "no menu\n" << s.ScreenDump(caller);
    return false;
  }
  if (moment == Moment::kPlay) {
    s.Type("3");
    if (!s.WaitForText(caller, "Waiting For Your Move") || !s.Settle()) {
      ADD_FAILURE() << "no move wait\n" << s.ScreenDump(caller);
      return false;
    }
  }
  if (moment == Moment::kGoodbye) {
    s.Type("4");
    if (!s.WaitForText(caller, "Closing Door")) {
      ADD_FAILURE() << "no goodbye\n" << s.ScreenDump(caller);
      return false;
    }
  }
  return true;
}

class CallEnds : public testing::TestWithParam<EndCase> {};

// However the call ends, the door closes once and in order: the drop file
// written back, the terminals put back, exit code 0, at once.
TEST_P(CallEnds, DoorClosesInOrderAndAtOnce) {
  const EndCase& c = GetParam();
  const bool carrier_lost = c.end != End::kSigterm && c.end != End::kSigint;
  auto s = Session::Start({"cardix.cfg"}, OptionsFor(c));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(ReachMoment(*s, c.moment));

  double start = Seconds();
  if (c.end == End::kHangUp)
    s->HangUp();
  else
    ASSERT_TRUE(s->Signal(c.end == End::kSighup   ? SIGHUP
                          : c.end == End::kSigint ? SIGINT
                                                  : SIGTERM));
  int code = s->WaitExit();
  double took = Seconds() - start;
  std::printf("[ timing ] %s: exit %.3f s after the %s\n", c.name, took,
              c.end == End::kHangUp   ? "hang-up"
              : c.end == End::kSighup ? "SIGHUP"
              : c.end == End::kSigint ? "SIGINT"
                                      : "SIGTERM");
  RecordProperty("seconds_to_exit", testing::PrintToString(took));
  EXPECT_EQ(code, 0);
  EXPECT_LT(took, 3.0);  // well under a second unsanitized; see the printed figure

  // The drop file as at a quit; CALLINFO.BBS tells the BBS the caller went.
  const string expected =
      c.file == "callinfo.bbs" ? CallInfoBack(carrier_lost ? "LOCAL" : "REMOTE") : DoorSysBack();
  EXPECT_EQ(s->FileText(c.file), expected);
  ExpectOnlyDropFile(*s, c.file);
  EXPECT_EQ(s->Stderr(), "");

  // A closed pty (the standard-I/O caller hung up) has no modes left to
  // read; every other terminal is as it was found.
  if (!(c.line == Line::kStdio && c.end == End::kHangUp)) {
    EXPECT_EQ(s->ModesNow(), s->ModesBefore());
  }
  if (c.line == Line::kSerial && c.end != End::kHangUp) {
    EXPECT_EQ(s->ModemModesNow(), s->ModemModesBefore());
  }

  if (c.end == End::kSigterm) {
    // Still connected: the caller is told where he is going, once.
    EXPECT_TRUE(s->WaitForText(Side::kCaller, "Returning you to Cardix Test BBS", 0))
        << s->ScreenDump(Side::kCaller);
    EXPECT_EQ(Count(s->Output(Side::kCaller), "Closing Door"), 1u);
    EXPECT_EQ(Count(s->Output(Side::kCaller), "Click!"), 1u);
  }
  // A call that ends with no points, in play or before any game, leaves
  // the file as quitting at 0 points would: nothing saved, the day open.
  const string data = s->FileText("CARDIX.DAT").value_or("");
  std::vector<DataRecord> records;
  if (!data.empty()) records = ParseDataFile(data);
  for (const DataRecord& r : records)
    EXPECT_NE(r.name, Padded25("JOHN   SMITH")) << "a day saved without points";

  if (c.moment == Moment::kTitlePause && !(c.line == Line::kStdio && c.end == End::kHangUp)) {
    // It went during the pause: the menu never came.
    EXPECT_EQ(s->Output(Side::kCaller).find("Your Choice"), string::npos);
  }
}

using M = Moment;
using E = End;
using L = Line;
INSTANTIATE_TEST_SUITE_P(
    LinuxBbs, CallEnds,
    testing::Values(
        // The standard-I/O caller's pty closes.
        EndCase{"stdio_hangup_title_pause", L::kStdio, M::kTitlePause, E::kHangUp},
        EndCase{"stdio_hangup_menu", L::kStdio, M::kMenu, E::kHangUp},
        EndCase{"stdio_hangup_play", L::kStdio, M::kPlay, E::kHangUp},
        EndCase{"stdio_hangup_goodbye", L::kStdio, M::kGoodbye, E::kHangUp},
        EndCase{"stdio_hangup_menu_callinfo", L::kStdio, M::kMenu, E::kHangUp, "callinfo.bbs"},
        // The BBS signals the hang-up and keeps its pty.
        EndCase{"stdio_sighup_title_pause", L::kStdio, M::kTitlePause, E::kSighup},
        EndCase{"stdio_sighup_menu", L::kStdio, M::kMenu, E::kSighup},
        EndCase{"stdio_sighup_play", L::kStdio, M::kPlay, E::kSighup},
        EndCase{"stdio_sighup_goodbye", L::kStdio, M::kGoodbye, E::kSighup, "callinfo.bbs"},
        // The Telnet caller's socket closes; the sysop's terminal stays.
        EndCase{"socket_hangup_title_pause", L::kSocket, M::kTitlePause, E::kHangUp},
        EndCase{"socket_hangup_menu", L::kSocket, M::kMenu, E::kHangUp},
        EndCase{"socket_hangup_play", L::kSocket, M::kPlay, E::kHangUp},
        EndCase{"socket_hangup_goodbye", L::kSocket, M::kGoodbye, E::kHangUp},
        EndCase{"socket_hangup_play_callinfo", L::kSocket, M::kPlay, E::kHangUp, "callinfo.bbs"},
        // SIGTERM from the BBS, at each moment.
        EndCase{"stdio_sigterm_title_pause", L::kStdio, M::kTitlePause, E::kSigterm},
        EndCase{"stdio_sigterm_menu", L::kStdio, M::kMenu, E::kSigterm},
        EndCase{"stdio_sigterm_play", L::kStdio, M::kPlay, E::kSigterm, "callinfo.bbs"},
        EndCase{"stdio_sigterm_goodbye", L::kStdio, M::kGoodbye, E::kSigterm},
        EndCase{"socket_sigterm_menu", L::kSocket, M::kMenu, E::kSigterm},
        EndCase{"stdio_sigint_menu", L::kStdio, M::kMenu, E::kSigint},
        EndCase{"socket_sigint_play", L::kSocket, M::kPlay, E::kSigint},
        // A modem on a serial device (a pty in its place) that hangs up.
        EndCase{"serial_hangup_menu", L::kSerial, M::kMenu, E::kHangUp},
        EndCase{"serial_hangup_play", L::kSerial, M::kPlay, E::kHangUp},
        EndCase{"serial_sigterm_menu", L::kSerial, M::kMenu, E::kSigterm}),
    [](const testing::TestParamInfo<EndCase>& info) { return string(info.param.name); });

// ---- A serial device in place of the modem ----

// SERIAL=/dev/pts/N (the path kept in its letter case): the caller is on
// the device, the sysop's view on the terminal; at the end both terminals
// are as they were found.
TEST(SerialDevice, CallerOnTheDeviceQuitsAndBothTerminalsComeBack) {
  Options o;
  o.line = Line::kSerial;
  o.files["cardix.cfg"] = Config("door.sys");
  o.files["door.sys"] = Sample("door.sys");
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Your Choice ?")) << s->ScreenDump(Side::kSysop);
  ASSERT_TRUE(s->Settle());
  ExpectMenu(*s, Side::kCaller);
  ExpectMenu(*s, Side::kSysop);
  EXPECT_NE(s->ModemModesNow(), s->ModemModesBefore()) << "the device was not made raw";

  s->Type(Side::kCaller, "4");
  EXPECT_TRUE(s->WaitForText(Side::kCaller, "Returning you to Cardix Test BBS"))
      << s->ScreenDump(Side::kCaller);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
  EXPECT_EQ(s->ModemModesNow(), s->ModemModesBefore());
  EXPECT_EQ(s->FileText("door.sys"), DoorSysBack());
}

// ---- Drop files missing ----

// No drop file where the configuration says: the sysop is told on standard
// error (the BBS's log) and in the door's log, the caller gets nothing, the
// door ends with 0; no other file is made.
TEST(MissingDropFile, StartIsRefusedOnStandardError) {
  for (Line line : {Line::kStdio, Line::kSocket}) {
    SCOPED_TRACE(line == Line::kStdio ? "standard I/O" : "socket");
    Options o;
    o.line = line;
    o.files["cardix.cfg"] = Config("/bbs/node1/door.sys");
    auto s = Session::Start({"cardix.cfg"}, o);
    ASSERT_TRUE(s->Started());
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Stderr(),
              "Could not find ( /bbs/node1/door.sys )!\n"
              "/bbs/node1/door.sys: No such file or directory. Line 1 of cardix.cfg (or "
              "DROP=path) must name the drop file the BBS writes for this call.\n");
    EXPECT_EQ(s->Output(Side::kCaller).find("Could not"), string::npos);
    EXPECT_EQ(s->ModesNow(), s->ModesBefore());
    EXPECT_EQ(s->FileNames(), (std::vector<string>{"CARDIX.LOG", "cardix.cfg"}));
    string log = s->FileText("CARDIX.LOG").value_or("");
    EXPECT_NE(log.find("node -  error: Could not find ( /bbs/node1/door.sys )!\n"), string::npos)
        << log;
    EXPECT_NE(log.find("node -  end: start-up failed\n"), string::npos) << log;
  }
}

// A keyword that names another format than the file's: the file is refused
// as not found, with a line saying what it looks like, at once (no wait for
// a caller who was never there), and left exactly as the BBS wrote it.
TEST(WrongDropFileType, TheFileIsRefusedAndLeftAsItWas) {
  struct Case {
    string file, keyword, looks_like;
  };
  const Case cases[] = {
      {"door.sys", "PCB121", "door.sys looks like DOOR.SYS: use DOORSYS"},
      {"door.sys", "RBBS", "door.sys looks like DOOR.SYS: use DOORSYS"},
      {"door.sys", "DOOR32", "door.sys looks like DOOR.SYS: use DOORSYS"},
      {"door.sys", "WILDCAT", "door.sys looks like DOOR.SYS: use DOORSYS"},
      {"pcboard.sys", "DOORSYS",
       "pcboard.sys looks like PCBOARD.SYS of PCBoard 14: name it PCBOARD.SYS, with no type "
       "keyword"},
      {"dorinfo1.def", "PCB122", "dorinfo1.def looks like DORINFOx.DEF: use RBBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.keyword);
    Options o;
    o.line = Line::kStdio;
    o.files["cardix.cfg"] = Config(c.file);
    o.files[c.file] = Sample(c.file);
    auto s = Session::Start({"cardix.cfg", c.keyword}, o);
    ASSERT_TRUE(s->Started());
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Stderr(), "Could not find ( " + c.file + " )!\n" + c.looks_like + "\n");
    EXPECT_EQ(s->Output(Side::kCaller).find("Could not"), string::npos);
    EXPECT_EQ(s->FileText(c.file), Sample(c.file));
    EXPECT_EQ(s->FileNames(), (std::vector<string>{"CARDIX.LOG", "cardix.cfg", c.file}));
    string log = s->FileText("CARDIX.LOG").value_or("");
    EXPECT_NE(log.find("error: Could not find ( " + c.file + " )! " + c.looks_like + "\n"),
              string::npos)
        << log;
  }
}

// A drop file the BBS removed while the caller played: nothing to write it
// back from, so it is left alone (not made anew); the visit ends as usual.
TEST(MissingDropFile, FileGoneBeforeTheWriteBackIsLeftAlone) {
  struct Gone {
    string file, bytes;
  };
  const Gone cases[] = {{"door.sys", Sample("door.sys")},
                        {"pcboard.sys", Sample("pcboard.sys")},
                        {"callinfo.bbs", Sample("callinfo.bbs")}};
  for (const Gone& c : cases) {
    SCOPED_TRACE(c.file);
    Options o;
    o.line = Line::kSocket;  // the sysop's view shows what became of it
    o.faketime += kFastClock;
    o.files["cardix.cfg"] = Config(c.file);
    o.files[c.file] = c.bytes;
    auto s = Session::Start({"cardix.cfg"}, o);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
    ASSERT_EQ(std::remove((s->WorkDir() + "/" + c.file).c_str()), 0);
    ASSERT_TRUE(s->Settle());  // the menu throws away keys typed before it
    s->Type(Side::kCaller, "4");
    EXPECT_TRUE(s->WaitForText(Side::kCaller, "Returning you to Cardix Test BBS"))
        << s->ScreenDump(Side::kCaller);
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->FileText(c.file), std::nullopt);
    ExpectOnlyDropFile(*s, c.file);
    EXPECT_EQ(s->ModesNow(), s->ModesBefore());
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A carrier lost just before one of the door's waits is noticed at once:
// when the wait's first pump finds the line gone, the wait does not block
// (it would have slept its whole timeout, up to a second). Repeated,
// because it is a race.
TEST(CarrierWatch, HangUpJustBeforeAWaitIsNoticedAtOnce) {
  for (int run = 1; run <= 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    auto s = Session::Start({"cardix.cfg"},
                            OptionsFor({"", Line::kSocket, Moment::kTitlePause, End::kHangUp}));
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(ReachMoment(*s, Moment::kTitlePause));
    double start = Seconds();
    s->HangUp();
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_LT(Seconds() - start, 0.5);
  }
}

// OptionsFor with the fast clock, for a case that reaches the menu and ends.
Options FastOptionsFor(const EndCase& c) {
  Options o = OptionsFor(c);
  o.faketime += kFastClock;
  return o;
}

// What the door puts on the local screen while it closes reaches the
// sysop: the view is drawn once more before it goes, and without a view the
// write-back trouble goes to standard error (the BBS's log).
TEST(SysopView, IsToldWhyTheDoorClosed) {
  {
    SCOPED_TRACE("carrier lost at the menu");
    auto s = Session::Start({"cardix.cfg"},
                            FastOptionsFor({"", Line::kSocket, Moment::kMenu, End::kHangUp}));
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(ReachMoment(*s, Moment::kMenu));
    s->HangUp();
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(Count(s->Output(Side::kSysop), "Carrier Dropped..."), 1u);
  }
  {
    SCOPED_TRACE("the caller quits");
    auto s = Session::Start({"cardix.cfg"},
                            FastOptionsFor({"", Line::kSocket, Moment::kMenu, End::kHangUp}));
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(ReachMoment(*s, Moment::kMenu));
    s->Type(Side::kCaller, "4");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_NE(s->Output(Side::kSysop).find("Returning you to Cardix Test BBS"), string::npos);
  }
  for (Line line : {Line::kSocket, Line::kStdio}) {
    SCOPED_TRACE(line == Line::kStdio ? "drop file gone, standard I/O" : "drop file gone, socket");
    EndCase c{"", line, Moment::kMenu, End::kHangUp};
    auto s = Session::Start({"cardix.cfg"}, FastOptionsFor(c));
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(ReachMoment(*s, Moment::kMenu));
    ASSERT_EQ(std::remove((s->WorkDir() + "/door.sys").c_str()), 0);
    s->Type("4");
    EXPECT_EQ(s->WaitExit(), 0);
    const string message = "Could not update ( door.sys )!";
    string sysop = s->HasSide(Side::kSysop) ? s->Output(Side::kSysop) : "";
    EXPECT_TRUE(sysop.find(message) != string::npos || s->Stderr().find(message) != string::npos)
        << "stderr: " << s->Stderr();
  }
}

}  // namespace
}  // namespace e2e
