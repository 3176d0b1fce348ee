// A month of the game lived through the built program: callers with their
// own DOOR.SYS visiting one directory on the days of a month, their turns,
// make-up and play-ahead days, a day closed without points, the new
// month's first visit crowning last month's leader, and CARDIX.DAT and the
// bulletins read back after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

std::string Config(int games, int days) {
  return "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n" + std::to_string(games) + "\n" +
         std::to_string(days) + "\nBULLETIN.TXT\nBULLETIN.ANS\n";
}

bool FileThere(const std::string& path) {
  return std::filesystem::exists(path);
}

// ---- CARDIX.DAT ----

using Record = DataRecord;

std::vector<Record> ReadRecords(const std::string& dir) {
  return ParseDataFile(ReadFile(dir + "/CARDIX.DAT"));
}

const std::string kEmptyMarks(31, '0');

void ExpectRecord(const Record& r, const std::string& name, const std::string& last_on, float total,
                  float best, const std::string& start, const std::string& marks) {
  SCOPED_TRACE(name);
  EXPECT_EQ(r.name, Padded25(name));
  EXPECT_EQ(r.last_on, last_on);
  EXPECT_EQ(r.total, total);
  EXPECT_EQ(r.best, best);
  EXPECT_EQ(r.start, start);
  EXPECT_EQ(r.marks, marks);
}

// Rows from..50 empty: "No One Yet", no points, 31 '0' marks.
void ExpectEmptyFrom(const std::vector<Record>& r, int from, const std::string& last_on,
                     const std::string& start) {
  for (int k = from; k <= 50; ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    ExpectRecord(r[k], "No One Yet", last_on, 0, 0, start, kEmptyMarks);
  }
}

// ---- The bulletins ----

std::string Box(int code) {
  return std::string(1, static_cast<char>(code));
}
std::string Spaces(int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}

// A line of the standings in the plain bulletin.
struct Standing {
  std::string name, date;
  int total = 0, days = 0;
};

std::string Number(int n) {
  return " " + std::to_string(n);
}

std::string PlainRow(const Standing& s) {
  const std::string bar = Box(179);
  const std::string t = Number(s.total), p = Number(s.days);
  const std::string a = Number(s.days > 0 ? s.total / s.days : s.total);
  return "    " + bar + " " + Padded25(s.name) + " " + bar + " " + s.date + " " + bar +
         Spaces(8 - static_cast<int>(t.size())) + t + " " + bar +
         Spaces(7 - static_cast<int>(p.size())) + p + " " + bar +
         Spaces(7 - static_cast<int>(a.size())) + a + " " + bar + " ";
}

std::string ChampionLine(const std::string& name, int total) {
  const std::string t = Number(total);
  return "    " + Box(179) + Spaces(10) + Padded25(name) + " With " + t + "  Points !" +
         Spaces(17 - static_cast<int>(t.size())) + Box(179);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// Both bulletins show the champion and `rows` as the first standings, the
// rest of the ten "No One Yet" last on `empty_date`.
void ExpectBulletins(const std::string& dir, const std::string& champion, int champion_total,
                     std::vector<Standing> rows, const std::string& empty_date) {
  while (rows.size() < 10) rows.push_back({"No One Yet", empty_date, 0, 0});
  std::vector<std::string> plain = Lines(ReadFile(dir + "/BULLETIN.TXT"));
  ASSERT_EQ(plain.size(), 18u);
  EXPECT_EQ(plain[3], ChampionLine(champion, champion_total));
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(plain[7 + i], PlainRow(rows[i])) << "row " << i + 2;

  std::vector<std::string> colour = Lines(ReadFile(dir + "/BULLETIN.ANS"));
  ASSERT_EQ(colour.size(), 18u);
  EXPECT_NE(colour[3].find(Padded25(champion) + " With " + Number(champion_total) + "  Points !"),
            std::string::npos)
      << colour[3];
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_NE(colour[7 + i].find("@X0C" + Padded25(rows[i].name) + " @X02"), std::string::npos)
        << colour[7 + i];
    EXPECT_NE(colour[7 + i].find("@X0F" + Number(rows[i].total) + "@X02 "), std::string::npos)
        << colour[7 + i];
  }
}

// ---- Visits ----

// The program started on `date` ("MM-DD-YYYY") in `dir` for the caller
// `name`, with `games` games a day and `days` days a visit, on standard I/O.
struct Visit {
  Visit(const std::string& dir, const std::string& date, const std::string& name, int games,
        int days, const std::vector<std::string>& args = {"cardix.cfg"},
        const std::string& config = "") {
    Options o;
    o.line = Line::kStdio;
    o.work_dir = dir;
    o.files["cardix.cfg"] = config.empty() ? Config(games, days) : config;
    o.files["DOOR.SYS"] = DoorSysFor(name);
    o.faketime = "@" + date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) +
                 " 10:00:00" + kFastClock;
    session = Session::Start(args, o);
    EXPECT_TRUE(session->Started());
    player = std::make_unique<Player>(*session, std::stoi(date.substr(3, 2)),
                                      std::stoi(date.substr(0, 2)));
  }
  Session& s() { return *session; }
  Player& p() { return *player; }
  // How often the caller was sent `text`.
  int TimesSent(const std::string& text) {
    const std::string& out = session->Output(Side::kCaller);
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
  std::unique_ptr<Session> session;
  std::unique_ptr<Player> player;
};

// From the main menu into the first game of the day.
bool PlayFromMenu(Player& p) {
  return p.Expect("Your Choice ?") && p.Key("3") && p.Dealt();
}

// Scores `groups` groups on the board, adding their points to `points`;
// each one must be there (the decks of a date are known).
bool Score(Player& p, int groups, int& points) {
  for (int i = 0; i < groups; ++i) {
    int got = p.ScoreGroup();
    if (got <= 0) {
      if (got == 0) ADD_FAILURE() << "no group left on board " << p.GamesDealt();
      return false;
    }
    points += got;
  }
  return true;
}

// "Q", "Y": the caller stops playing the day.
bool QuitGame(Player& p) {
  return p.Key("Q") && p.Expect(" QUIT GAME !  YOU SURE? (Y/N) ") && p.Key("Y");
}

// "N", "Y": the next game of the day, dealt.
bool NextGame(Player& p) {
  return p.Key("N") && p.Expect(" Play Another Game ?  (Y/N)  ") && p.Key("Y") && p.Dealt();
}

bool AnotherDay(Player& p, bool yes) {
  return p.Expect(" Play Another Day  ? (Y/N)   ") && p.Key(yes ? "Y" : "N");
}

// The scores question at the end of a visit, answered N, and the program's end.
bool LeaveWithoutScores(Visit& v) {
  if (!v.p().Expect("DO YOU WANT TO SEE THE SCORES?") || !v.p().Key("N")) return false;
  int code = v.s().WaitExit();
  EXPECT_EQ(code, 0);
  return code == 0;
}

// The scores question answered Y: the scores screen, checked by `check`,
// a key, and the program's end.
bool LeaveThroughScores(Visit& v, const std::function<void(Session&)>& check) {
  if (!v.p().Expect("DO YOU WANT TO SEE THE SCORES?") || !v.p().Key("Y")) return false;
  if (!v.p().Expect("Press [ANY KEY] to continue:")) return false;
  check(v.s());
  if (!v.p().Key(" ")) return false;
  int code = v.s().WaitExit();
  EXPECT_EQ(code, 0);
  return code == 0;
}

// The day being played, as the side panel shows it: "For 4/2/2026".
bool ShowsPlayDay(Session& s, const std::string& day) {
  return s.RowText(Side::kCaller, 21).find("For " + day + " ") != std::string::npos;
}

// The calendar of the month: cell d shows the day and `state(d)` ("Open",
// "Used", "Cant", "None", "Done") in its colour, cell 32 the way out.
void ExpectCalendar(Session& s, const std::function<std::string(int)>& state) {
  static const std::map<std::string, int> kColour = {
      {"Open", 15}, {"Used", 12}, {"Cant", 7}, {"None", 14}, {"Done", 12}};
  EXPECT_EQ(s.TextAt(Side::kCaller, 4, 3, 34), "      Monthly Playing Record      ");
  for (int d = 1; d <= 31; ++d) {
    const int row = 6 + 2 * ((d - 1) / 4), col = 4 + 8 * ((d - 1) % 4);
    const std::string day = Number(d), text = day + "=" + state(d);
    EXPECT_EQ(s.TextAt(Side::kCaller, row, col, static_cast<int>(text.size())), text)
        << "day " << d;
    const int at = col + static_cast<int>(day.size()) + 1;
    EXPECT_TRUE(s.SpanHasColours(Side::kCaller, row, at, 4, kColour.at(state(d)), 0))
        << "day " << d;
  }
  EXPECT_EQ(s.TextAt(Side::kCaller, 20, 28, 7), " Q=Quit");
  if (testing::Test::HasFailure()) ADD_FAILURE() << s.ScreenDump(Side::kCaller);
}

// ---- Tests ----

// Several callers over several days of April: each saves a day, a second
// visit on the same day is refused and changes nothing, a caller comes back
// the next day, and the file and the bulletins keep the standings.
TEST(Month, CallersTakeOneTurnADay) {
  SharedDir shared("month-turns");
  const std::string& dir = shared.path();
  const std::string alice = StoredName("ALICE ADAMS"), bob = StoredName("BOB BAKER"),
                    carol = StoredName("CAROL CHEN");
  int alice_day3 = 0, alice_day4 = 0, bob_day3 = 0, carol_day6 = 0;

  {  // Alice on the 3rd: a new file, two groups, no other day.
    Visit v(dir, "04-03-2026", "ALICE ADAMS", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 2, alice_day3));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(v.p().Sent("THANKS FOR PLAYING CARDIX."));
    ASSERT_TRUE(LeaveWithoutScores(v));
  }
  std::vector<Record> r = ReadRecords(dir);
  ExpectRecord(r[1], "No One Yet", "04-03-2026", 0, 0, "04-03-2026", kEmptyMarks);
  ExpectRecord(r[2], alice, "04-03-2026", alice_day3, alice_day3, "04-03-2026", DayMarks(30, {3}));
  ExpectEmptyFrom(r, 3, "04-03-2026", "04-03-2026");
  ExpectBulletins(dir, "No One Yet", 0, {{alice, "04-03-2026", alice_day3, 1}}, "04-03-2026");

  {  // Alice again on the 3rd: refused; nothing is written, no bulletin either.
    const std::string before = ReadFile(dir + "/CARDIX.DAT");
    std::filesystem::remove(dir + "/BULLETIN.TXT");
    std::filesystem::remove(dir + "/BULLETIN.ANS");
    Visit v(dir, "04-03-2026", "ALICE ADAMS", 3, 2);
    ASSERT_TRUE(v.p().Expect("SORRY, BUT YOU'VE ALREADY USED TODAY'S TURN!"));
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 16, 17, 44),
              "SORRY, BUT YOU'VE ALREADY USED TODAY'S TURN!");
    // The scores question inside the title's box; the credit keeps row 22.
    ASSERT_TRUE(v.p().Expect("DO YOU WANT TO SEE THE SCORES?"));
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 18, 24, 30), "DO YOU WANT TO SEE THE SCORES?");
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 22, 23, 58),
              "A Solitaire Card Game by Tavish" + std::string(27, ' '))
        << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(LeaveThroughScores(v, [&](Session& s) {
      EXPECT_TRUE(s.WaitForText(Side::kCaller, alice)) << s.ScreenDump(Side::kCaller);
    }));
    EXPECT_EQ(v.TimesSent("Your Choice ?"), 0);
    EXPECT_EQ(ReadFile(dir + "/CARDIX.DAT"), before);
    EXPECT_FALSE(FileThere(dir + "/BULLETIN.TXT"));
    EXPECT_FALSE(FileThere(dir + "/BULLETIN.ANS"));
  }

  {  // Bob on the 3rd: three games, the third ended by the limit of games.
    Visit v(dir, "04-03-2026", "BOB BAKER", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, bob_day3));
    ASSERT_TRUE(NextGame(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, bob_day3));
    ASSERT_TRUE(NextGame(v.p()));
    ASSERT_TRUE(Score(v.p(), 2, bob_day3));
    ASSERT_TRUE(v.p().Key("N"));
    ASSERT_TRUE(v.p().Sent("LIMIT OF  3 GAMES REACHED !"));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveWithoutScores(v));
    EXPECT_EQ(v.TimesSent(" Play Another Game ?  (Y/N)  "), 2);
  }

  {  // Alice on the 4th: her last day was yesterday, so she plays.
    Visit v(dir, "04-04-2026", "ALICE ADAMS", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, alice_day4));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveWithoutScores(v));
  }

  {  // Carol on the 6th, new; she looks at the scores at the end.
    Visit v(dir, "04-06-2026", "CAROL CHEN", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, carol_day6));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveThroughScores(v, [&](Session& s) {
      // The scores screen is the colour bulletin: Carol's line among them.
      const std::string screen = s.ScreenDump(Side::kCaller);
      EXPECT_NE(screen.find(carol), std::string::npos) << screen;
      EXPECT_NE(screen.find(bob), std::string::npos) << screen;
    }));
  }

  struct Expected {
    std::string name, last_on;
    int total, best;
    std::string marks;
  };
  std::vector<Expected> players = {
      {alice, "04-04-2026", alice_day3 + alice_day4, std::max(alice_day3, alice_day4),
       DayMarks(30, {3, 4})},
      {bob, "04-03-2026", bob_day3, bob_day3, DayMarks(30, {3})},
      {carol, "04-06-2026", carol_day6, carol_day6, DayMarks(30, {6})},
  };
  // Highest month total first; equal totals keep the order they reached it in.
  std::stable_sort(players.begin(), players.end(),
                   [](const Expected& a, const Expected& b) { return a.total > b.total; });
  r = ReadRecords(dir);
  std::vector<Standing> standings;
  for (size_t i = 0; i < players.size(); ++i) {
    const Expected& pl = players[i];
    const std::string start = pl.name == carol ? "04-06-2026" : "04-03-2026";
    ExpectRecord(r[2 + i], pl.name, pl.last_on, pl.total, pl.best, start, pl.marks);
    standings.push_back({pl.name, pl.last_on, pl.total,
                         static_cast<int>(std::count(pl.marks.begin(), pl.marks.end(), '2'))});
  }
  ExpectEmptyFrom(r, 5, "04-03-2026", "04-03-2026");
  ExpectBulletins(dir, "No One Yet", 0, standings, "04-03-2026");
}

// One caller's days in one visit and across visits: a day played ahead
// after the first of the month, the same day played again the next day
// (its mark is set, but the last visit was yesterday), and later a visit
// of three days: today, a missed day made up, and a day ahead, with the
// prompts refusing what is not open.
TEST(Month, MakeUpAndPlayAheadDays) {
  SharedDir shared("month-days");
  const std::string& dir = shared.path();
  const std::string dana = StoredName("DANA DIAZ");
  int day1 = 0, day2 = 0, day2_again = 0;

  {  // The 1st, two days a visit: day 1, then day 2 ahead, then the end.
    Visit v(dir, "04-01-2026", "DANA DIAZ", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    EXPECT_TRUE(ShowsPlayDay(v.s(), "4/1/2026")) << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(Score(v.p(), 1, day1));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), true));
    // Every day up to today is played: the calendar offers the days ahead.
    ASSERT_TRUE(v.p().Expect(" Play Ahead What Day ?       "));
    EXPECT_EQ(v.TimesSent(" Getting Make Up Days              "), 1);
    ExpectCalendar(v.s(), [](int d) { return d == 1 ? "Done" : d <= 30 ? "Open" : "None"; });
    ASSERT_TRUE(v.p().Key("2\r"));
    ASSERT_TRUE(v.p().Dealt());
    EXPECT_TRUE(ShowsPlayDay(v.s(), "4/2/2026")) << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(Score(v.p(), 1, day2));
    ASSERT_TRUE(QuitGame(v.p()));
    // The second day was the last of the visit: no question.
    ASSERT_TRUE(v.p().Sent("THANKS FOR PLAYING CARDIX."));
    ASSERT_TRUE(LeaveWithoutScores(v));
    EXPECT_EQ(v.TimesSent(" Play Another Day  ? (Y/N)   "), 1);
  }
  std::vector<Record> r = ReadRecords(dir);
  ExpectRecord(r[2], dana, "04-01-2026", day1 + day2, std::max(day1, day2), "04-01-2026",
               DayMarks(30, {1, 2}));

  {  // The 2nd: day 2 is marked, but her last day was the 1st: she plays it
     // again, and is told it was counted already. Her turn today is used.
    Visit v(dir, "04-02-2026", "DANA DIAZ", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    EXPECT_TRUE(ShowsPlayDay(v.s(), "4/2/2026")) << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(Score(v.p(), 2, day2_again));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    EXPECT_TRUE(v.p().Sent(" This Day Was Counted Already !     "))
        << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(LeaveWithoutScores(v));
  }
  int total = day1 + day2, best = std::max(day1, day2);
  r = ReadRecords(dir);
  ExpectRecord(r[2], dana, "04-02-2026", total, best, "04-01-2026", DayMarks(30, {1, 2}));

  {  // The 4th, three days a visit: day 4, day 3 made up, day 6 ahead.
    Visit v(dir, "04-04-2026", "DANA DIAZ", 3, 3);
    Player& p = v.p();
    int day4 = 0, day3 = 0, day6 = 0;
    ASSERT_TRUE(PlayFromMenu(p));
    ASSERT_TRUE(Score(p, 1, day4));
    ASSERT_TRUE(QuitGame(p));
    ASSERT_TRUE(AnotherDay(p, true));
    const std::string make_up = " What Day To Make Up ?       ";
    ASSERT_TRUE(p.Expect(make_up));
    ExpectCalendar(v.s(), [](int d) {
      return d == 3 ? "Open" : d <= 4 ? "Used" : d <= 30 ? "Cant" : "None";
    });
    // The Y saved day 4 before the calendar came.
    r = ReadRecords(dir);
    ExpectRecord(r[2], dana, "04-04-2026", total + day4, std::max(best, day4), "04-01-2026",
                 DayMarks(30, {1, 2, 4}));
    // A day after today is asked again without a word; a played day is refused.
    ASSERT_TRUE(p.Key("7\r"));
    EXPECT_EQ(v.TimesSent(make_up), 2);
    ASSERT_TRUE(p.Key("2\r"));
    // A refusal stands half a second on the fast clock: a loaded machine may
    // draw the prompt over it before the screen is looked at, so it is read
    // from the bytes sent.
    ASSERT_TRUE(p.Sent(" Day Already Been Played    "));
    ASSERT_TRUE(p.Expect(make_up));
    EXPECT_EQ(v.TimesSent(make_up), 3);
    ASSERT_TRUE(p.Key("3\r"));
    ASSERT_TRUE(p.Dealt());
    EXPECT_TRUE(ShowsPlayDay(v.s(), "4/3/2026")) << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(Score(p, 1, day3));
    ASSERT_TRUE(QuitGame(p));
    ASSERT_TRUE(AnotherDay(p, true));
    // Nothing missed now: the days ahead.
    const std::string ahead = " Play Ahead What Day ?       ";
    ASSERT_TRUE(p.Expect(ahead));
    ExpectCalendar(v.s(), [](int d) { return d <= 4 ? "Done" : d <= 30 ? "Open" : "None"; });
    ASSERT_TRUE(p.Key("4\r"));
    EXPECT_EQ(v.TimesSent(ahead), 2);
    ASSERT_TRUE(p.Key("31\r"));
    ASSERT_TRUE(p.Sent(" Day Is Not Playable !       "));
    ASSERT_TRUE(p.Expect(ahead));
    ASSERT_TRUE(p.Key("6\r"));
    ASSERT_TRUE(p.Dealt());
    EXPECT_TRUE(ShowsPlayDay(v.s(), "4/6/2026")) << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(Score(p, 1, day6));
    ASSERT_TRUE(QuitGame(p));
    ASSERT_TRUE(p.Sent("THANKS FOR PLAYING CARDIX."));
    ASSERT_TRUE(LeaveWithoutScores(v));
    EXPECT_EQ(v.TimesSent(" Play Another Day  ? (Y/N)   "), 2);
    total += day4 + day3 + day6;
    best = std::max({best, day4, day3, day6});
  }
  r = ReadRecords(dir);
  ExpectRecord(r[2], dana, "04-04-2026", total, best, "04-01-2026", DayMarks(30, {1, 2, 3, 4, 6}));
  ExpectEmptyFrom(r, 3, "04-01-2026", "04-01-2026");
  ExpectBulletins(dir, "No One Yet", 0, {{dana, "04-04-2026", total, 5}}, "04-01-2026");

  {  // The 5th: today, then Q at the calendar ends the visit; the day is kept.
    Visit v(dir, "04-05-2026", "DANA DIAZ", 3, 3);
    int day5 = 0;
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, day5));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), true));
    ASSERT_TRUE(v.p().Expect(" Play Ahead What Day ?       "));
    ASSERT_TRUE(v.p().Key("q\r"));
    ASSERT_TRUE(v.p().Sent("THANKS FOR PLAYING CARDIX."));
    ASSERT_TRUE(LeaveWithoutScores(v));
    EXPECT_EQ(v.TimesSent(" Play Another Day  ? (Y/N)   "), 1);
    total += day5;
    best = std::max(best, day5);
  }
  r = ReadRecords(dir);
  ExpectRecord(r[2], dana, "04-05-2026", total, best, "04-01-2026",
               DayMarks(30, {1, 2, 3, 4, 5, 6}));
}

// A day of one game without points (or with no game at all) is not saved:
// CARDIX.DAT stays as it was to the byte, the bulletins are written all the
// same, and the caller may come back the same day.
TEST(Month, OneGameWithoutPointsSavesNothing) {
  SharedDir shared("month-nopoints");
  const std::string& dir = shared.path();
  const std::string erin = StoredName("ERIN EVANS"), frank = StoredName("FRANK FOX");
  int erin_day7 = 0, erin_day8 = 0, frank_day8 = 0;

  {
    Visit v(dir, "04-07-2026", "ERIN EVANS", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, erin_day7));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveWithoutScores(v));
  }
  const std::string saved = ReadFile(dir + "/CARDIX.DAT");
  const Standing erin_line = {erin, "04-07-2026", erin_day7, 1};

  // Erin on the 8th and Frank (new) on the 8th: one game, quit at once; and
  // Frank with no game allowed at all.
  struct Case {
    std::string name;
    int games;
    std::vector<Standing> standings;  // the bulletin, from the table in memory
  };
  const Case cases[] = {
      {"ERIN EVANS", 3, {erin_line}},
      // A new caller's row is in memory only: the bulletin lists it with no points.
      {"FRANK FOX", 3, {erin_line, {frank, "04-08-2026", 0, 0}}},
      {"FRANK FOX", 0, {erin_line, {frank, "04-08-2026", 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", " + std::to_string(c.games) + " games a day");
    std::filesystem::remove(dir + "/BULLETIN.TXT");
    std::filesystem::remove(dir + "/BULLETIN.ANS");
    Visit v(dir, "04-08-2026", c.name, c.games, 2);
    if (c.games > 0) {
      ASSERT_TRUE(PlayFromMenu(v.p()));
      ASSERT_TRUE(QuitGame(v.p()));
    } else {
      ASSERT_TRUE(v.p().Expect("Your Choice ?"));
      ASSERT_TRUE(v.p().Key("3"));
      ASSERT_TRUE(v.p().Sent("LIMIT OF  0 GAMES REACHED!"));
    }
    ASSERT_TRUE(v.p().Sent("Writing Cardix ASCII Bulletin"));
    ASSERT_TRUE(LeaveWithoutScores(v));
    EXPECT_EQ(v.TimesSent(" Play Another Day  ? (Y/N)   "), 0);
    EXPECT_EQ(v.TimesSent("THANKS FOR PLAYING CARDIX."), 0);
    EXPECT_EQ(ReadFile(dir + "/CARDIX.DAT"), saved);
    ExpectBulletins(dir, "No One Yet", 0, c.standings, "04-07-2026");
  }

  // Nothing was saved, so both play on the 8th after all.
  struct Again {
    const char* name;
    int* points;
  };
  for (const Again& a : {Again{"ERIN EVANS", &erin_day8}, Again{"FRANK FOX", &frank_day8}}) {
    const std::string name = a.name;
    int* points = a.points;
    SCOPED_TRACE(name);
    Visit v(dir, "04-08-2026", name, 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, *points));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveWithoutScores(v));
  }
  std::vector<Record> r = ReadRecords(dir);
  const int erin_total = erin_day7 + erin_day8;
  const int e = erin_total >= frank_day8 ? 2 : 3, f = 5 - e;
  ExpectRecord(r[e], erin, "04-08-2026", erin_total, std::max(erin_day7, erin_day8), "04-07-2026",
               DayMarks(30, {7, 8}));
  ExpectRecord(r[f], frank, "04-08-2026", frank_day8, frank_day8, "04-08-2026", DayMarks(30, {8}));
  ExpectEmptyFrom(r, 4, "04-07-2026", "04-07-2026");
}

// The first visit of May rolls the file over, whoever comes and whatever
// they do after: April's leader becomes last month's champion (of two tied,
// the one who reached the total first), shown on the scores screen and in
// the bulletins, and April's players start again from nothing. A year later
// in May the table is not rolled over.
TEST(Month, NewMonthCrownsLastMonthsLeader) {
  SharedDir shared("month-rollover");
  const std::string& dir = shared.path();
  const std::string gina = StoredName("GINA GRAY"), hank = StoredName("HANK HILL"),
                    ivy = StoredName("IVY IRWIN");
  int gina_april = 0, hank_april = 0;

  struct April {
    const char* date;
    const char* name;
    int* points;
  };
  for (const April& a : {April{"04-28-2026", "GINA GRAY", &gina_april},
                         April{"04-29-2026", "HANK HILL", &hank_april}}) {
    const std::string date = a.date, name = a.name;
    int* points = a.points;
    SCOPED_TRACE(name);
    Visit v(dir, date, name, 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, *points));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveWithoutScores(v));
  }
  // The first groups of these two dates bring the same points: a tie, and
  // Gina, who reached it first, stays above.
  ASSERT_EQ(gina_april, hank_april);
  std::vector<Record> r = ReadRecords(dir);
  ExpectRecord(r[2], gina, "04-28-2026", gina_april, gina_april, "04-28-2026", DayMarks(30, {28}));
  ExpectRecord(r[3], hank, "04-29-2026", hank_april, hank_april, "04-29-2026", DayMarks(30, {29}));

  const std::string champion = ChampionLine(gina, gina_april).substr(5, 66);
  const auto expect_champion = [&](const std::vector<Record>& r) {
    SCOPED_TRACE("last month's champion");
    ExpectRecord(r[1], gina, "05-03-2026", gina_april, gina_april, "05-03-2026",
                 DayMarks(30, {28}));
  };
  {  // Ivy on May 3rd looks at the scores and quits at the menu.
    std::filesystem::remove(dir + "/BULLETIN.TXT");
    std::filesystem::remove(dir + "/BULLETIN.ANS");
    Visit v(dir, "05-03-2026", "IVY IRWIN", 3, 2);
    ASSERT_TRUE(v.p().Expect("Your Choice ?"));
    ASSERT_TRUE(v.p().Key("2"));
    ASSERT_TRUE(v.p().Expect("Your Choice ?    #"));
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 4, 6, 66), champion) << v.s().ScreenDump(Side::kCaller);
    // The screen shows the table in memory: her new row, not yet saved.
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 8, 7, 25), Padded25(ivy))
        << v.s().ScreenDump(Side::kCaller);
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 9, 7, 25), Padded25("No One Yet"))
        << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(v.p().Key("4"));
    EXPECT_EQ(v.s().WaitExit(), 0);
    EXPECT_FALSE(FileThere(dir + "/BULLETIN.TXT"));
  }
  r = ReadRecords(dir);
  expect_champion(r);
  // April's players are gone and Ivy left no row; the empty rows keep the
  // day April's table was started.
  ExpectEmptyFrom(r, 2, "05-03-2026", "04-28-2026");

  int ivy_may = 0, gina_may = 0, ivy_2027 = 0;
  {
    Visit v(dir, "05-03-2026", "IVY IRWIN", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, ivy_may));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveThroughScores(v, [&](Session& s) {
      EXPECT_EQ(s.TextAt(Side::kCaller, 4, 6, 66), champion) << s.ScreenDump(Side::kCaller);
      EXPECT_EQ(s.TextAt(Side::kCaller, 8, 7, 25), Padded25(ivy)) << s.ScreenDump(Side::kCaller);
    }));
  }
  ExpectBulletins(dir, gina, gina_april, {{ivy, "05-03-2026", ivy_may, 1}}, "05-03-2026");
  {  // Gina is a new player of May: nothing carried over.
    Visit v(dir, "05-03-2026", "GINA GRAY", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 17, 60, 3), " 0 ") << v.s().ScreenDump(Side::kCaller);
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 20, 60, 3), " 0 ") << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(Score(v.p(), 1, gina_may));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveWithoutScores(v));
  }
  r = ReadRecords(dir);
  expect_champion(r);
  {
    const int i = ivy_may >= gina_may ? 2 : 3, g = 5 - i;
    ExpectRecord(r[i], ivy, "05-03-2026", ivy_may, ivy_may, "05-03-2026", DayMarks(31, {3}));
    ExpectRecord(r[g], gina, "05-03-2026", gina_may, gina_may, "05-03-2026", DayMarks(31, {3}));
  }

  // May 2026's leader: Ivy, who saved first, unless Gina scored more.
  const bool ivy_leads = ivy_may >= gina_may;
  const std::string may_leader = ivy_leads ? ivy : gina;
  const int may_total = ivy_leads ? ivy_may : gina_may;
  {  // May 10th of the next year: a later month, so May 2026 is closed.
    Visit v(dir, "05-10-2027", "IVY IRWIN", 3, 2);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    EXPECT_EQ(v.s().TextAt(Side::kCaller, 20, 60, 3), " 0 ") << v.s().ScreenDump(Side::kCaller);
    ASSERT_TRUE(Score(v.p(), 1, ivy_2027));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(AnotherDay(v.p(), false));
    ASSERT_TRUE(LeaveWithoutScores(v));
  }
  r = ReadRecords(dir);
  ExpectRecord(r[1], may_leader, "05-10-2027", may_total, may_total, "05-10-2027",
               DayMarks(31, {3}));
  ExpectRecord(r[2], ivy, "05-10-2027", ivy_2027, ivy_2027, "05-10-2027", DayMarks(31, {10}));
  ExpectEmptyFrom(r, 3, "05-10-2027", "05-03-2026");
  ExpectBulletins(dir, may_leader, may_total, {{ivy, "05-10-2027", ivy_2027, 1}}, "05-10-2027");
}

// A caller who hangs up in the middle of a visit keeps the day saved at
// "Play Another Day", and the day cut off is saved as it stood: its points
// so far counted and the day marked played, so that it cannot be played
// again with its deck known. The bulletins wait for a visit that ends.
TEST(Month, HangingUpKeepsTheDaySavedBefore) {
  SharedDir shared("month-hangup");
  const std::string& dir = shared.path();
  int day3 = 0, day2 = 0;
  Visit v(dir, "04-03-2026", "BART BROWN", 3, 3);
  ASSERT_TRUE(PlayFromMenu(v.p()));
  ASSERT_TRUE(Score(v.p(), 1, day3));
  ASSERT_TRUE(QuitGame(v.p()));
  ASSERT_TRUE(AnotherDay(v.p(), true));
  ASSERT_TRUE(v.p().Expect(" What Day To Make Up ?       "));
  ASSERT_TRUE(v.p().Key("2\r"));
  ASSERT_TRUE(v.p().Dealt());
  ASSERT_TRUE(Score(v.p(), 1, day2));
  v.s().HangUp();
  EXPECT_EQ(v.s().WaitExit(), 0);
  std::vector<Record> r = ReadRecords(dir);
  ExpectRecord(r[2], StoredName("BART BROWN"), "04-03-2026", day3 + day2, std::max(day3, day2),
               "04-03-2026", DayMarks(30, {2, 3}));
  ExpectEmptyFrom(r, 3, "04-03-2026", "04-03-2026");
  EXPECT_FALSE(FileThere(dir + "/BULLETIN.TXT"));
}

// The sysop's log beside the data file: the start with caller, node, line
// and drop file, the day saved with its points, a refused turn, a bulletin
// that cannot be written (also on standard error), and each end with why.
// LOG= names another file; LOG=NONE writes none.
TEST(Month, SysopLogTellsWhatHappened) {
  SharedDir shared("month-log");
  const std::string& dir = shared.path();
  const std::string alice = StoredName("ALICE ADAMS");
  int points = 0;
  const std::string bad_bulletin =
      "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n3\n1\nNO-SUCH-DIR/B.TXT\nNONE\n";
  {
    Visit v(dir, "04-03-2026", "ALICE ADAMS", 3, 1, {"cardix.cfg"}, bad_bulletin);
    ASSERT_TRUE(PlayFromMenu(v.p()));
    ASSERT_TRUE(Score(v.p(), 1, points));
    ASSERT_TRUE(QuitGame(v.p()));
    ASSERT_TRUE(v.p().Sent("Could Not Write ASCII Bulletin !"));
    ASSERT_TRUE(LeaveWithoutScores(v));
    EXPECT_EQ(v.s().Stderr(), "Could not write the bulletin ( NO-SUCH-DIR/B.TXT )\n");
  }
  {
    Visit v(dir, "04-03-2026", "ALICE ADAMS", 3, 1);
    ASSERT_TRUE(v.p().Expect("SORRY, BUT YOU'VE ALREADY USED TODAY'S TURN!"));
    ASSERT_TRUE(LeaveWithoutScores(v));
  }
  {
    Visit v(dir, "04-03-2026", "BOB BAKER", 3, 1, {"cardix.cfg", "LOG=other.log"});
    ASSERT_TRUE(v.p().Expect("Your Choice ?"));
    v.s().HangUp();
    EXPECT_EQ(v.s().WaitExit(), 0);
  }
  {
    Visit v(dir, "04-03-2026", "CAROL CHEN", 3, 1, {"cardix.cfg", "log=none"});
    ASSERT_TRUE(v.p().Expect("Your Choice ?"));
    ASSERT_TRUE(v.p().Key("4"));
    EXPECT_EQ(v.s().WaitExit(), 0);
  }

  // The time moves with the program's fast clock: only its form is fixed.
  auto events = [&](const std::string& name) {
    std::vector<std::string> out;
    std::istringstream log(ReadFile(dir + "/" + name));
    for (std::string line; std::getline(log, line);) {
      EXPECT_EQ(line.substr(0, 11), "04-03-2026 ") << line;
      EXPECT_EQ(line.substr(13, 1) + line.substr(16, 1), "::") << line;
      EXPECT_EQ(line.substr(19, 9), " node 1  ") << line;
      out.push_back(line.substr(28));
    }
    return out;
  };
  const std::string start =
      "start: caller ALICE ADAMS, node 1, line standard I/O, drop file "
      "DOOR.SYS (DOORSYS)";
  EXPECT_EQ(events("CARDIX.LOG"), (std::vector<std::string>{
                                      start,
                                      "day saved: " + alice + ", day 3, " + std::to_string(points) +
                                          " points, month total " + std::to_string(points),
                                      "error: Could not write the bulletin ( NO-SUCH-DIR/B.TXT )",
                                      "end: the caller quit to the BBS",
                                      start,
                                      "turn refused: " + alice + " has used today's turn",
                                      "end: the caller quit to the BBS",
                                  }));
  EXPECT_EQ(events("other.log"),
            (std::vector<std::string>{
                "start: caller BOB BAKER, node 1, line standard I/O, drop file DOOR.SYS (DOORSYS)",
                "end: carrier lost",
            }));
  EXPECT_FALSE(FileThere(dir + "/none"));
  EXPECT_FALSE(FileThere(dir + "/NONE"));
}

}  // namespace
}  // namespace e2e
