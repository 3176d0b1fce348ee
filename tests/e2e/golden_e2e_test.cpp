// Golden transcripts: every byte the caller receives in a set of scripted
// visits, kept in tests/golden/<visit>.caller and compared byte for byte, so
// that a change of the caller's bytes nobody meant fails here.
//
// A deliberate change of what the caller receives updates the golden file
// of every visit it touches in the same commit. To rewrite them from the
// built program:
//
//   CARDIX_UPDATE_GOLDEN=1 ctest --test-dir build -R Golden
//
// then look at `git diff --stat tests/golden` (and at the bytes: `cat -v`,
// or `cmp -l` against the old file) and say in the commit message what
// changed and why.
//
// The files are binary to git (.gitattributes): on a merge conflict in one,
// take either side and run the line above again.
//
// What keeps the bytes the same from run to run, under any load: the date
// is libfaketime's; the caller is given an hour, so no warning comes unless
// a visit moves the clock itself, and it does so while the program sits in
// a wait (the time warnings, the chat's start and end at a known minute);
// the decks depend only on the date and on the games begun before in the
// run; each key is typed only when the program sits in its key wait with
// everything before it sent; a hang-up or a signal comes only when all
// output has been read. The caller's side has no status line.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

using std::string;

// ---- The files of a visit ----

string Config(const string& drop_file, int games = 3, int days = 2) {
  return drop_file + "\nCardix Test BBS\nJane\nSysop\n0\n" + std::to_string(games) + "\n" +
         std::to_string(days) + "\nNONE\nNONE\n";
}

string Sample(const string& name) {
  return SourceFile("examples/dropfiles/" + name);
}

// A drop file of LF-ended lines with line `n` (from 1) replaced.
string WithLine(string bytes, int n, const string& text) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = bytes.find('\n', start) + 1;
  const size_t end = bytes.find('\n', start);
  return bytes.replace(start, end - start, text);
}

// Standings of December 2026 in CARDIX.DAT: three players and last
// month's champion.
string DecemberTable() {
  const DataRecord empty{"No One Yet", "12-01-2026", 0, 0, "12-01-2026", string(31, '0')};
  std::vector<DataRecord> records(51, empty);
  records[1] = {"ROSE   RIVERS", "12-01-2026", 812, 160, "12-01-2026", DayMarks(31)};
  records[2] = {"LEE   LEADER", "12-21-2026", 500, 119, "12-01-2026", DayMarks(31, {1, 2, 21})};
  records[3] = {"JOHN   SMITH", "12-20-2026", 240, 88, "12-01-2026", DayMarks(31, {3, 4, 10, 20})};
  records[4] = {"MAY   MORROW", "12-05-2026", 61, 61, "12-01-2026", DayMarks(31, {5})};
  return DataFileBytes(records);
}

// ---- Scripting a visit ----

// Bytes as C escapes, printable ASCII as it is.
string Escaped(const string& bytes) {
  string out;
  char buf[8];
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == 0x1b) {
      out += "\\e";
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// The steps of a visit, each false (with a failure saying why) when the
// program does not answer as it should. The screen is looked at only to
// know when to type; what it shows is the golden file's business.
class Script {
 public:
  Script(Session& s, int day, int month) : s_(s), p_(s, day, month) {}
  Player& player() { return p_; }
  Session& session() { return s_; }

  // Waits for `text` among the bytes sent since the last step, then for
  // the program to settle in its wait. Bytes, not the screen: a plain
  // caller's screen has no cursor positioning to read back.
  bool Await(const string& text, double timeout = 30) {
    const Side side = s_.PlayerSide();
    const double step = 0.1;
    for (double waited = 0; waited < timeout; waited += step) {
      const size_t at = s_.Output(side).find(text, mark_);
      if (at != string::npos) {
        if (!s_.Settle(0.15)) break;
        mark_ = at + text.size();
        return true;
      }
      s_.WaitForMoreOutput(side, s_.Output(side).size(), step);
    }
    ADD_FAILURE() << "\"" << text << "\" never came; sent since the last step:\n"
                  << Escaped(s_.Output(side).substr(mark_, 2000)) << "\n"
                  << s_.ScreenDump(side);
    return false;
  }
  // Types `keys` and waits for `answer` among the bytes they bring.
  bool Key(const string& keys, const string& answer) {
    Sync();
    s_.Type(keys);
    return Await(answer);
  }
  // The same at the sysop's keyboard (a line with a sysop's view).
  bool SysopKey(const string& keys, const string& answer) {
    Sync();
    s_.Type(Side::kSysop, keys);
    return Await(answer);
  }
  bool SysopKey(e2e::Key key, const string& answer) {
    Sync();
    s_.TypeKey(Side::kSysop, key);
    return Await(answer);
  }
  // Moves the program's clock (Options::movable_clock), then types `keys`:
  // what the new time brings is looked for from before the move, since the
  // program may wake for it before the keys arrive.
  bool KeyAt(const string& when, const string& keys, const string& answer) {
    Sync();
    s_.SetFakeTime(when);
    s_.Type(keys);
    return Await(answer);
  }
  // From the menu into the first game, dealt and checked against the deck.
  bool Play() { return Key("3", "Waiting For Your Move") && p_.Dealt() && Sync(); }
  bool Score() {
    const int points = p_.ScoreGroup();
    if (points == 0) ADD_FAILURE() << "no group on board " << p_.GamesDealt();
    return points > 0 && Sync();
  }
  bool Quit() { return Key("Q", " QUIT GAME !  YOU SURE? (Y/N) ") && Key("Y", ""); }
  bool Exit(int code = 0) {
    const int got = s_.WaitExit(30);
    EXPECT_EQ(got, code);
    return got == code;
  }
  // After steps of the player's own: the next Await looks from here.
  bool Sync() {
    mark_ = s_.Output(s_.PlayerSide()).size();
    return true;
  }

 private:
  Session& s_;
  Player p_;
  size_t mark_ = 0;
};

struct GoldenVisit {
  const char* name;
  int day, month;  // the date of the visit, in `options.faketime`
  std::function<Options()> options;
  std::vector<string> args;
  std::function<bool(Script&)> script;
};

void PrintTo(const GoldenVisit& v, std::ostream* os) {
  *os << v.name;
}

Options Stdio(const string& drop_name, const string& drop, const string& config = "") {
  Options o;
  o.line = Line::kStdio;
  o.files["cardix.cfg"] = config.empty() ? Config(drop_name) : config;
  o.files[drop_name] = drop;
  return o;
}

Options DoorSys(const string& graphics = "GR") {
  return Stdio("door.sys", WithLine(Sample("door.sys"), 20, graphics));
}

Options WithTable(Options o) {
  o.files["CARDIX.DAT"] = DecemberTable();
  return o;
}

Options At(Options o, const string& when) {
  o.faketime = when;
  return o;
}

// The menu, the scores (through the menu under them), the instructions,
// and 4 to leave.
bool BrowseAndLeave(Script& t) {
  return t.Await("Your Choice ?") && t.Key("2", "Your Choice ?    #") &&
         t.Key("1", "Your Choice ?    #") && t.Key("4", "") && t.Exit();
}

bool MenuAndLeave(Script& t) {
  return t.Await("Your Choice ?") && t.Key("4", "") && t.Exit();
}

// A game in the caller's own keys on a screen the player does not read
// back: moves that wrap, a mark, a mark taken twice, a failed check, the
// quit prompt's N, then Q Y: a day without points ends the visit.
bool BlindGameAndLeave(Script& t) {
  return t.Await("Your Choice ?") && t.Key("3", "Waiting For Your Move") &&
         t.Key("7", "Waiting For Your Move") && t.Key("5", "Waiting For Your Move") &&
         t.Key("5", "Waiting For Your Move") && t.Key("3", "Waiting For Your Move") &&
         t.Key("5", "Waiting For Your Move") && t.Key("0", "Waiting For Your Move") &&
         t.Key("x", "Waiting For Your Move") && t.Key("Q", "YOU SURE? (Y/N)") &&
         t.Key("N", "Waiting For Your Move") && t.Key("Q", "YOU SURE? (Y/N)") &&
         t.Key("Y", "DO YOU WANT TO SEE THE SCORES?") && t.Key("Y", "ANY KEY") && t.Key(" ", "") &&
         t.Exit();
}

// A game played: a group scored, the scores in play (V), the quit prompt's
// N and C, another group, then the day's end and the scores.
bool GameAndLeave(Script& t) {
  return t.Await("Your Choice ?") && t.Play() && t.Score() &&
         t.Key("V", "Press ANY Key to go on") && t.Key(" ", "Waiting For Your Move") &&
         t.Key("Q", "YOU SURE? (Y/N)") && t.Key("N", "Waiting For Your Move") &&
         t.Key("Q", "YOU SURE? (Y/N)") && t.Key("C", "Waiting For Your Move") &&
         (t.player().CursorAt(1), t.Score()) && t.Quit() && t.Await("Play Another Day") &&
         t.Key("N", "DO YOU WANT TO SEE THE SCORES?") && t.Key("Y", "ANY KEY") && t.Key(" ", "") &&
         t.Exit();
}

const std::vector<GoldenVisit>& Visits() {
  static const std::vector<GoldenVisit> visits = {
      {"door_sys_ansi_browse",
       22,
       12,
       [] { return WithTable(DoorSys()); },
       {"cardix.cfg"},
       BrowseAndLeave},
      // A caller without ANSI is sent back (after ten seconds: on the fast
      // clock).
      {"door_sys_plain_refused",
       22,
       12,
       [] { return At(DoorSys("NG"), "@2026-12-22 10:00:00" + string(kFastClock)); },
       {"cardix.cfg"},
       [](Script& t) { return t.Await("Ansi not detected") && t.Exit(); }},
      {"door_sys_ansi_game",
       22,
       12,
       [] { return WithTable(DoorSys()); },
       {"cardix.cfg"},
       GameAndLeave},
      // AVATAR: colour, but no cursor positioning.
      {"dorinfo1_avatar_game",
       22,
       12,
       [] { return Stdio("dorinfo1.def", WithLine(Sample("dorinfo1.def"), 10, "2")); },
       {"cardix.cfg"},
       BlindGameAndLeave},
      {"utf8_browse",
       22,
       12,
       [] {
         Options o = WithTable(DoorSys());
         o.caller_utf8 = true;
         return o;
       },
       {"cardix.cfg", "UTF8"},
       BrowseAndLeave},
      {"dorinfo1_browse",
       22,
       12,
       [] { return WithTable(Stdio("dorinfo1.def", Sample("dorinfo1.def"))); },
       {"cardix.cfg"},
       BrowseAndLeave},
      {"callinfo_browse",
       22,
       12,
       [] { return WithTable(Stdio("callinfo.bbs", Sample("callinfo.bbs"))); },
       {"cardix.cfg"},
       BrowseAndLeave},
      {"pcboard14_browse",
       22,
       12,
       [] { return WithTable(Stdio("pcboard.sys", Sample("pcboard.sys"), Config("PCBOARD.SYS"))); },
       {"cardix.cfg"},
       BrowseAndLeave},
      {"pcboard12_socket_browse",
       22,
       12,
       [] {
         Options o = Stdio("pcboard.sys", SourceFile("tests/fixtures/dropfiles/pcboard12.sys"),
                           Config("PCBOARD.SYS"));
         o.line = Line::kSocket;
         return WithTable(o);
       },
       {"cardix.cfg", "PCB121"},
       BrowseAndLeave},
      {"door32_socket_browse",
       22,
       12,
       [] {
         Options o;
         o.line = Line::kSocket;
         o.socket_keyword = false;
         o.files["cardix.cfg"] = Config("door32.sys");
         o.files["door32.sys"] =
             "2\n" + std::to_string(Session::kSocketFd) +
             "\n38400\nCardix Test BBS\n17\nJOHN SMITH\nJSMITH\n110\n60\n1\n1\n";
         return WithTable(o);
       },
       {"cardix.cfg"},
       BrowseAndLeave},
      {"door32_stdio_game",
       22,
       12,
       [] { return Stdio("door32.sys", Sample("door32.sys")); },
       {"cardix.cfg"},
       GameAndLeave},
      {"serial_menu",
       22,
       12,
       [] {
         Options o = DoorSys();
         o.line = Line::kSerial;
         return o;
       },
       {"cardix.cfg"},
       MenuAndLeave},
      {"christmas_greeting",
       23,
       12,
       [] { return At(DoorSys(), "@2026-12-23 10:00:00"); },
       {"cardix.cfg"},
       MenuAndLeave},
      // The first visit of January: December's leader is crowned.
      {"new_month_rollover",
       1,
       1,
       [] { return At(WithTable(DoorSys()), "@2027-01-01 10:00:00"); },
       {"cardix.cfg"},
       GameAndLeave},
      // Two games a day: the next game, then the limit.
      {"games_limit",
       22,
       12,
       [] {
         Options o = DoorSys();
         o.files["cardix.cfg"] = Config("door.sys", 2, 1);
         return o;
       },
       {"cardix.cfg"},
       [](Script& t) {
         return t.Await("Your Choice ?") && t.Play() && t.Score() &&
                t.Key("N", " Play Another Game ?  (Y/N)  ") &&
                t.Key("Y", "Waiting For Your Move") && t.player().Dealt() && t.Sync() &&
                t.Key("N", "GAMES REACHED") && t.Await("DO YOU WANT TO SEE THE SCORES?") &&
                t.Key("N", "") && t.Exit();
       }},
      // A make-up day: John played the 20th, today is the 22nd; a day to
      // come is asked again, the 21st is played.
      {"make_up_day",
       22,
       12,
       [] {
         Options o = WithTable(DoorSys());
         o.files["cardix.cfg"] = Config("door.sys", 3, 3);
         return o;
       },
       {"cardix.cfg"},
       [](Script& t) {
         return t.Await("Your Choice ?") && t.Play() && t.Score() && t.Quit() &&
                t.Await(" Play Another Day  ? (Y/N)   ") &&
                t.Key("Y", " What Day To Make Up ?       ") &&
                t.Key("25\r", " What Day To Make Up ?       ") &&
                t.Key("21\r", "Waiting For Your Move") && t.player().Dealt() && t.Sync() &&
                t.Score() && t.Quit() && t.Await(" Play Another Day  ? (Y/N)   ") &&
                t.Key("N", "DO YOU WANT TO SEE THE SCORES?") && t.Key("N", "") && t.Exit();
       }},
      // The first of the month has nothing to make up: a day ahead.
      {"play_ahead_day",
       1,
       12,
       [] { return At(DoorSys(), "@2026-12-01 10:00:00"); },
       {"cardix.cfg"},
       [](Script& t) {
         return t.Await("Your Choice ?") && t.Play() && t.Score() && t.Quit() &&
                t.Await(" Play Another Day  ? (Y/N)   ") &&
                t.Key("Y", " Play Ahead What Day ?       ") &&
                t.Key("9\r", "Waiting For Your Move") && t.player().Dealt() && t.Sync() &&
                t.Quit() && t.Await("DO YOU WANT TO SEE THE SCORES?") && t.Key("N", "") && t.Exit();
       }},
      // Six minutes: the warnings as the clock moves on, then the end.
      {"time_up",
       22,
       12,
       [] {
         Options o = Stdio("door.sys", WithLine(WithLine(Sample("door.sys"), 18, "360"), 19, "6"));
         o.movable_clock = true;
         return o;
       },
       {"cardix.cfg"},
       [](Script& t) {
         if (!t.Await("Your Choice ?") || !t.Play()) return false;
         return t.KeyAt("@2026-12-22 10:01:30", "x", "You have 5 minutes remaining.") &&
                t.KeyAt("@2026-12-22 10:05:10", "x", "You have 1 minute remaining.") &&
                t.KeyAt("@2026-12-22 10:06:10", "x", "Sorry, but your time is up!") && t.Exit();
       }},
      // The sysop chats at the quit prompt; the clock is moved on so that
      // the chat's start and end are at 10:03 whatever the load.
      {"sysop_chat_socket",
       22,
       12,
       [] {
         Options o = DoorSys();
         o.line = Line::kSocket;
         o.movable_clock = true;
         return o;
       },
       {"cardix.cfg", "DOORSYS"},
       [](Script& t) {
         if (!t.Await("Your Choice ?") || !t.Key("3", "Waiting For Your Move") ||
             !t.Key("Q", " QUIT GAME !  YOU SURE? (Y/N) "))
           return false;
         t.session().SetFakeTime("@2026-12-22 10:03:00");
         return t.SysopKey(Key::kF10, "This is Jane Sysop. ") && t.SysopKey("h", "h") &&
                t.SysopKey("i", "i") && t.Key("y", "y") && t.Key("o", "o") &&
                t.SysopKey("\r", "") &&
                t.SysopKey(Key::kEscape, " QUIT GAME !  YOU SURE? (Y/N) ") &&
                t.Key("Y", "DO YOU WANT TO SEE THE SCORES?") && t.Key("N", "") && t.Exit();
       }},
      {"hang_up_in_game",
       22,
       12,
       [] { return DoorSys(); },
       {"cardix.cfg"},
       [](Script& t) {
         if (!t.Await("Your Choice ?") || !t.Play() || !t.Score()) return false;
         t.session().HangUp();
         return t.Exit();
       }},
      {"hang_up_at_menu",
       22,
       12,
       [] { return DoorSys(); },
       {"cardix.cfg"},
       [](Script& t) {
         if (!t.Await("Your Choice ?")) return false;
         t.session().HangUp();
         return t.Exit();
       }},
      {"sigterm_at_board",
       22,
       12,
       [] { return DoorSys(); },
       {"cardix.cfg"},
       [](Script& t) {
         if (!t.Await("Your Choice ?") || !t.Play()) return false;
         t.session().Signal(SIGTERM);
         return t.Exit();
       }},
  };
  return visits;
}

// ---- Comparing with the golden file ----

string GoldenPath(const string& name) {
  return string(CARDIX_SOURCE_DIR) + "/tests/golden/" + name + ".caller";
}

// Where two transcripts part, with the bytes around it in both.
string Difference(const string& want, const string& got) {
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const size_t from = at > 80 ? at - 80 : 0;
  std::ostringstream os;
  os << "the caller's bytes differ from offset " << at << " (golden " << want.size()
     << " bytes, now " << got.size() << ")\n"
     << "  same before: " << Escaped(want.substr(from, at - from)) << "\n"
     << "  golden then: " << Escaped(want.substr(at, 120)) << "\n"
     << "  now then:    " << Escaped(got.substr(at, 120)) << "\n";
  return os.str();
}

class Golden : public testing::TestWithParam<GoldenVisit> {};

TEST_P(Golden, CallerReceivesTheSameBytes) {
  const GoldenVisit& v = GetParam();
  const Options options = v.options();
  auto s = Session::Start(v.args, options);
  ASSERT_TRUE(s->Started());
  Script script(*s, v.day, v.month);
  ASSERT_TRUE(v.script(script));
  const string got = s->Output(Side::kCaller);
  ASSERT_FALSE(got.empty());

  const string path = GoldenPath(v.name);
  const char* update = std::getenv("CARDIX_UPDATE_GOLDEN");
  if (update && string(update) == "1") {
    std::ofstream(path, std::ios::binary) << got;
    ASSERT_EQ(ReadFile(path), got) << "could not write " << path;
    return;
  }
  const string want = ReadFile(path);
  ASSERT_FALSE(want.empty()) << path << " is missing: CARDIX_UPDATE_GOLDEN=1 writes it";
  if (want != got) ADD_FAILURE() << Difference(want, got);
}

INSTANTIATE_TEST_SUITE_P(Visits, Golden, testing::ValuesIn(Visits()),
                         [](const testing::TestParamInfo<GoldenVisit>& info) {
                           return string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
