// The card game end to end: the built door started as a BBS starts it for a
// remote caller (DOOR.SYS, standard I/O or an inherited socket), on Monday
// 19 January 2026 under libfaketime, played key by key.
//
// The decks come from the rules' model of the shuffle (not the game's
// code), a pure function of day x month and of the games started before in
// the run; everything else the caller should see (card faces, colours, the
// frame, the panels, the messages) is written out here cell by cell, as a
// caller reads it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "drivers/cp437.h"
#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

// ---- The visit ----

// DOOR.SYS as a Linux BBS writes it: COM1: at 38400, ANSI ("GR"), an hour.
const std::string kDoorSys =
    "COM1:\n38400\n8\n1\nN\nY\nN\nY\nY\nJOHN SMITH\nSpringfield, IL\n555-123-4567\n"
    "555-765-4321\nSECRET\n100\n12\n12/20/26\n3600\n60\nGR\n24\nN\n1,2,3\n1\n12/31/99\n7\nZ\n"
    "0\n0\n0\n9999\n";
// Two games a day, one day a visit, no bulletins.
const std::string kConfig = "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n2\n1\nNONE\nNONE\n";

constexpr int kDay = 19, kMonth = 1;
const std::string kFakeTime = "@2026-01-19 10:00:00";
// The player's name as the game builds it from DOOR.SYS (the first name
// keeps its blank, the last name starts with one) and pads it.
const std::string kPlayer = "JOHN   SMITH             ";
const std::string kNoOne = "No One Yet               ";

// Waits that span the game's own pauses (the games limit 5 s, the end of
// the visit 7 s) get this long.
constexpr double kLongWait = 40.0;
// The door answers a key in well under a millisecond; a tenth of a second
// without output while it sleeps in its key wait means it has answered.
constexpr double kQuiet = 0.1;

Options VisitOptions(Line line) {
  Options o;
  o.line = line;
  o.files["cardix.cfg"] = kConfig;
  o.files["door.sys"] = kDoorSys;
  o.faketime = kFakeTime + kFastClock;
  return o;
}

// ---- The cards ----

// The decks of the first `games` games of a run on that date: entries
// 1..52, dealt from entry 52 down.
std::vector<std::array<int, 53>> RunDecks(int day, int month, int games) {
  model::Generator random;
  std::vector<std::array<int, 53>> decks(static_cast<size_t>(games));
  for (auto& deck : decks) deck = model::Shuffle(random, day, month);
  return decks;
}

// Board positions 1..16 after the deal: position p gets entry 53 - p.
using Board = std::array<int, 17>;
Board Dealt(const std::array<int, 53>& deck) {
  Board b{};
  for (int p = 1; p <= 16; ++p) b[p] = deck[53 - p];
  return b;
}

std::string CardName(int card) {
  static const char* const kValues[] = {"",  "A", "2", "3", "4", "5", "6",
                                        "7", "8", "9", "T", "J", "Q", "K"};
  static const char kSuits[] = "??HDCS";
  return std::string(kValues[model::ValueOf(card)]) + kSuits[model::SuitOf(card) - 1];
}

// The first deal of 19 January, as the test plays it:
//    1 5D   2 7H   3 5S   4 TD
//    5 5C   6 AS   7 8H   8 8S
//    9 8C  10 QH  11 3S  12 9S
//   13 TH  14 AC  15 6D  16 5H
// Groups: 5S AS 9S (3, 6, 12: 21 points), TD 5D (4, 1: 19), 7H 8H (2, 7:
// 19), TH 5H (13, 16: 19). The deck then gives JD 2S KS QC 3H ...
const char* const kFirstDeal[16] = {"5D", "7H", "5S", "TD", "5C", "AS", "8H", "8S",
                                    "8C", "QH", "3S", "9S", "TH", "AC", "6D", "5H"};

// The face of each value (a dot for a blank, S for the suit glyph; the
// face cards' frame in code page 437).
const char* const kFaces[14][4] = {
    {},
    {"A....", "..S..", ".....", "....A"},
    {"2....", "..S..", "..S..", "....2"},
    {"3....", "..S..", ".S.S.", "....3"},
    {"4....", ".S.S.", ".S.S.", "....4"},
    {"5....", ".S.S.", ".SSS.", "....5"},
    {"6....", ".SSS.", ".SSS.", "....6"},
    {"7.S..", ".SSS.", ".SSS.", "....7"},
    {"8.S..", ".SSS.", ".SSS.", "..S.8"},
    {"9.SS.", ".SSS.", ".SSS.", "..S.9"},
    {"10SS.", ".SSS.", ".SSS.", ".SS10"},
    {"JS...", ".\xda\xc4\xbf.", ".\xc0\xc4\xd9.", "...SJ"},
    {"QS...", ".\xda\xc4\xbf.", ".\xc0\xc4\xd9.", "...SQ"},
    {"KS...", ".\xda\xc4\xbf.", ".\xc0\xc4\xd9.", "...SK"},
};

std::string FaceLine(int card, int line) {
  std::string text = kFaces[model::ValueOf(card)][line];
  for (char& c : text) {
    if (c == '.') c = ' ';
    if (c == 'S') c = static_cast<char>(model::SuitOf(card));
  }
  return text;
}

constexpr int kBoardRow[5] = {0, 3, 8, 13, 18};
constexpr int kBoardCol[5] = {0, 4, 13, 22, 31};
int RowOf(int p) {
  return kBoardRow[(p - 1) / 4 + 1];
}
int ColOf(int p) {
  return kBoardCol[(p - 1) % 4 + 1];
}

std::string Number(int n) {  // a blank, then the number
  return " " + std::to_string(n);
}

// ---- The expected screen ----

// Rows 1..23 as a caller should see them. Every cell's glyph is checked
// (an empty text means: anything); the background where one is given and
// the foreground of glyphs that are not blank where one is given.
class ExpectedScreen {
 public:
  ExpectedScreen() {
    for (auto& row : cells_)
      for (Want& w : row) w = Want{" ", -1, 0};
  }

  // `cp437` is the text in code page 437; fg -1 leaves the colour open.
  void Put(int row, int col, const std::string& cp437, int fg, int bg = 0) {
    for (unsigned char b : cp437) {
      if (col > 80) break;
      Want& w = cells_[row][col++];
      w.text.clear();
      drivers::AppendUtf8(w.text, drivers::Cp437ToUnicode(b));
      w.fg = fg;
      w.bg = bg;
    }
  }
  void Open(int row, int col, int length) {  // any glyph, any colour
    for (int c = col; c < col + length && c <= 80; ++c) cells_[row][c] = Want{"", -1, -1};
  }

  // The cells that differ, one line each (at most 30), or "".
  std::string Mismatches(Session& s, Side side) const {
    std::string report;
    int count = 0;
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const Want& w = cells_[row][col];
        Cell got = s.CellAt(side, row, col);
        bool ok = (w.text.empty() || got.text == w.text) && (w.bg < 0 || got.bg == w.bg) &&
                  (w.fg < 0 || w.text == " " || got.fg == w.fg);
        if (ok) continue;
        if (++count > 30) return report + "...\n";
        report += std::to_string(row) + "," + std::to_string(col) + ": want '" + w.text + "' " +
                  std::to_string(w.fg) + "/" + std::to_string(w.bg) + ", got '" + got.text + "' " +
                  std::to_string(got.fg) + "/" + std::to_string(got.bg) + "\n";
      }
    }
    return report;
  }

 private:
  struct Want {
    std::string text;  // UTF-8; "" any
    int fg, bg;        // PC colours; -1 any
  };
  Want cells_[24][81];
};

// What the play screen shows besides the frame.
struct PlayView {
  Board board{};
  std::set<int> markers = {1};  // positions with a cursor marker
  std::set<int> stars;
  int deck = 36;
  int game_score = 0;
  // The side panel as the game start drew it.
  std::string top_scorer = kNoOne;
  int top_score = 0, high_score = 0, day_total = 0, month_total = 0;
  int game_number = 1, games_per_turn = 2;
  std::string message = "  Waiting For Your Move   ";
  int message_col = 42, message_colour = 13;
};

ExpectedScreen PlayScreen(const PlayView& v) {
  ExpectedScreen e;
  const std::string shade = "\xb1", block = "\xdb";
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  // The frame and the banner, in magenta.
  e.Put(1, 1, repeat(shade, 79), 5);
  e.Put(23, 1, repeat(shade, 79), 5);
  for (int row = 2; row <= 22; ++row) {
    e.Put(row, 1, shade + block, 5);
    e.Put(row, 39, block + shade, 5);
    e.Put(row, 79, shade, 5);
  }
  e.Put(5, 41, repeat(shade, 39), 5);
  e.Put(13, 41, repeat(shade, 39), 5);
  e.Put(2, 2, repeat(block, 38), 5);
  e.Put(22, 2, repeat(block, 38), 5);
  e.Put(2, 41, repeat(block, 38), 5);
  e.Put(4, 41, repeat(block, 38), 5);
  e.Put(3, 41, repeat(block, 10), 5);
  e.Put(3, 51, " C A R D I X    !", 14);
  e.Put(3, 68, repeat(block, 11), 5);

  // The board: black margins with the markers and stars, the faces red or
  // black on light grey.
  for (int p = 1; p <= 16; ++p) {
    const int card = v.board[p];
    for (int line = 0; line < 4; ++line) {
      std::string margin = " ";
      int margin_fg = -1;
      if (line == 0 && v.markers.count(p)) margin = ">", margin_fg = 14;
      if (line == 1 && v.stars.count(p)) margin = "*", margin_fg = 15;
      e.Put(RowOf(p) + line, ColOf(p), margin, margin_fg, 0);
      e.Put(RowOf(p) + line, ColOf(p) + 1, FaceLine(card, line), model::SuitOf(card) <= 4 ? 4 : 0,
            7);
    }
  }

  // The deck count, the help panel and the side panel.
  e.Put(6, 42, "Cards in Deck :        ", 10);
  e.Put(6, 58, Number(v.deck) + " ", 11);
  e.Put(7, 42, "Use Numeric Keys to move cursor   ", 14);
  e.Put(8, 42, "Press 5 to mark card              ", 14);
  e.Put(9, 42, "Press 0 when done marking cards   ", 14);
  e.Put(10, 42, "Press N to start next game        ", 14);
  e.Put(11, 42, "Press V to see top 15 scores      ", 14);
  e.Put(12, 42, "Press Q to quit game              ", 14);
  e.Put(13, 45, "   Make sure Num Lock is ON   ", 13);
  e.Put(14, 42, "Top Scorer :", 10);
  e.Put(14, 54, v.top_scorer, 9);
  e.Put(15, 42, "Top Score  :", 10);
  e.Put(15, 54, Number(v.top_score) + "  ", 9);
  e.Put(16, 42, "Player Now :", 10);
  e.Put(16, 54, kPlayer, 14);
  e.Put(17, 42, "Your High Score :", 10);
  e.Put(17, 60, Number(v.high_score) + "  ", 11);
  e.Put(18, 42, "This Game Score :", 10);
  e.Put(18, 60, Number(v.game_score) + "  ", 11);
  e.Put(19, 42, "Total" + Number(v.games_per_turn) + " Scores  :", 10);
  e.Put(19, 60, Number(v.day_total) + "  ", 11);
  e.Put(20, 42, "Total All Scores:", 10);
  e.Put(20, 60, Number(v.month_total) + "  ", 11);
  e.Put(21, 41, " Game", 10);
  e.Put(21, 46, Number(v.game_number), 15);
  e.Put(21, 48, " of", 10);
  e.Put(21, 51, Number(v.games_per_turn), 15);
  e.Put(21, 53, " For", 10);
  e.Put(21, 57, " 1/19/2026       ", 14);
  // The message line; what earlier, longer messages left after it is open.
  e.Open(22, 41, 38);
  e.Put(22, v.message_col, v.message, v.message_colour);
  return e;
}

// ---- Driving the visit ----

// Types keys and waits until the door has acted on them and waits again.
void Press(Session& s, const std::string& keys) {
  s.Type(keys);
  ASSERT_TRUE(s.Settle(kQuiet)) << s.ScreenDump(s.PlayerSide());
}
void PressKey(Session& s, Key key) {
  s.TypeKey(key);
  ASSERT_TRUE(s.Settle(kQuiet)) << s.ScreenDump(s.PlayerSide());
}

void ExpectScreen(Session& s, Side side, const PlayView& v) {
  EXPECT_EQ(PlayScreen(v).Mismatches(s, side), "") << s.ScreenDump(side);
}

// From the start of the visit to the first move of the day's first game.
void StartPlaying(Session& s, const std::string& type_ahead = "") {
  ASSERT_TRUE(s.WaitForText(s.PlayerSide(), "Your Choice ?")) << s.ScreenDump(s.PlayerSide());
  ASSERT_TRUE(s.Settle(kQuiet));
  s.Type("3" + type_ahead);
  ASSERT_TRUE(s.WaitForText(s.PlayerSide(), "Waiting For Your Move"))
      << s.ScreenDump(s.PlayerSide());
  ASSERT_TRUE(s.Settle());
}

// The bytes the side received after `mark` (a length of Output earlier).
std::string Since(Session& s, Side side, size_t mark) {
  return s.Output(side).substr(mark);
}

class CardGameE2e : public testing::Test {
 protected:
  void SetUp() override {
    decks_ = RunDecks(kDay, kMonth, 2);
    first_ = Dealt(decks_[0]);
    for (int p = 1; p <= 16; ++p) ASSERT_EQ(CardName(first_[p]), kFirstDeal[p - 1]) << p;
  }
  // The card of deck entry `entry` of game `game` (1 or 2).
  int Entry(int game, int entry) const { return decks_[static_cast<size_t>(game - 1)][entry]; }

  std::vector<std::array<int, 53>> decks_;
  Board first_{};
};

// The deal on a socket line: the caller's terminal and the sysop's ncurses
// view show the same play screen, cell for cell. Keys typed with the menu
// choice reach the door while it shuffles and draws the cards; the move
// wait throws them away.
TEST_F(CardGameE2e, DealShowsTheSameScreenToCallerAndSysopAndDropsKeysTypedAhead) {
  auto s = Session::Start({"cardix.cfg"}, VisitOptions(Line::kSocket));
  ASSERT_TRUE(s->Started());
  StartPlaying(*s, "65");  // would move to position 2 and mark it
  if (HasFatalFailure()) return;
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Waiting For Your Move")) << s->ScreenDump(Side::kSysop);
  ASSERT_TRUE(s->Settle());

  PlayView v;
  v.board = first_;
  ExpectScreen(*s, Side::kCaller, v);
  ExpectScreen(*s, Side::kSysop, v);
  EXPECT_EQ(s->Cursor(Side::kCaller), std::make_pair(22, 68));
  EXPECT_EQ(s->Cursor(Side::kSysop), std::make_pair(22, 68));

  // The next key is read as typed; the sysop's cursor keys play too.
  Press(*s, "6");
  v.markers = {2};
  ExpectScreen(*s, Side::kCaller, v);
  ExpectScreen(*s, Side::kSysop, v);
  s->TypeKey(Side::kSysop, Key::kDown);  // 2 -> 6
  ASSERT_TRUE(s->Settle(kQuiet));
  v.markers = {6};
  ExpectScreen(*s, Side::kCaller, v);
  ExpectScreen(*s, Side::kSysop, v);

  // Quitting a game without points ends the visit with nothing to save.
  Press(*s, "q");
  Press(*s, "y");
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "DO YOU WANT TO SEE THE SCORES?", kLongWait))
      << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("n");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

// A day of two games on standard I/O: cursor moves with digits and the
// caller's arrow keys, a failed check, a group of three, a mark kept across
// the top-15 view, the next game, and N on the last game stopping at the
// limit. The scores screen at the end shows the day's points.
TEST_F(CardGameE2e, ADayOfTwoGamesWithGroupsAFailedCheckTheViewAndTheLimit) {
  auto s = Session::Start({"cardix.cfg"}, VisitOptions(Line::kStdio));
  ASSERT_TRUE(s->Started());
  StartPlaying(*s);
  if (HasFatalFailure()) return;
  const Side caller = Side::kCaller;
  PlayView v;
  v.board = first_;
  ExpectScreen(*s, caller, v);

  // The caller's cursor keys move as 6 and 2: 1 -> 2 -> 6.
  PressKey(*s, Key::kRight);
  PressKey(*s, Key::kDown);
  v.markers = {6};
  ExpectScreen(*s, caller, v);

  // The ace of spades and the 5 of clubs: marked, starred, and the check
  // fails without a word, erasing the stars.
  Press(*s, "5");
  Press(*s, "4");  // 6 -> 5
  Press(*s, "5");
  v.markers = {5};
  v.stars = {5, 6};
  ExpectScreen(*s, caller, v);
  Press(*s, "0");
  v.stars.clear();
  ExpectScreen(*s, caller, v);

  // 5, ace and 9 of spades: 21 points. The 4 typed with the 0 comes while
  // the new cards are drawn and is thrown away.
  for (const char* key : {"9", "6", "5", "1", "5", "3", "6", "5"}) {
    Press(*s, key);  // 5 -> 2 -> 3 mark, -> 6 mark, -> 11 -> 12 mark
    if (HasFatalFailure()) return;
  }
  v.markers = {12};
  v.stars = {3, 6, 12};
  ExpectScreen(*s, caller, v);
  Press(*s, "04");
  // Covered from the last marked down: 12, 6, 3 get entries 36, 35, 34.
  v.board[12] = Entry(1, 36);
  v.board[6] = Entry(1, 35);
  v.board[3] = Entry(1, 34);
  v.stars.clear();
  v.deck = 33;
  v.game_score = 21;
  ExpectScreen(*s, caller, v);

  // The 10 of diamonds marked, then the top-15 view over the board.
  Press(*s, "8");  // 12 -> 8
  Press(*s, "8");  // 8 -> 4
  Press(*s, "5");
  Press(*s, "v");
  ASSERT_TRUE(s->WaitForText(caller, "Press ANY Key to go on")) << s->ScreenDump(caller);
  {
    ExpectedScreen view = PlayScreen(v);
    for (int row = 3; row <= 21; ++row) view.Put(row, 3, std::string(36, ' '), -1);
    view.Put(3, 5, " CARDIX - Top 15 Scorers", 14);
    view.Put(4, 4, "     Name               Score", 14);
    view.Put(5, 4, "  " + std::string(32, '-'), 14);
    // The new caller has the table's first free row, with the scores stored
    // before this visit.
    view.Put(6, 4, kPlayer + " -  0", 11);
    for (int row = 7; row <= 20; ++row) view.Put(row, 4, kNoOne + " -  0", 11);
    view.Put(21, 3, " Press ANY Key to go on  ", 12);
    view.Open(22, 41, 38);
    view.Put(22, 43, "    Viewing Scores            ", -1);
    EXPECT_EQ(view.Mismatches(*s, caller), "") << s->ScreenDump(caller);
  }
  // Back: all cards again, the marker where it was, no star; the mark on
  // the 10 of diamonds still counts.
  Press(*s, "x");
  v.markers = {4};
  ExpectScreen(*s, caller, v);
  Press(*s, "6");  // 4 -> 1: the 5 of diamonds
  Press(*s, "5");
  v.markers = {1};
  v.stars = {1};
  ExpectScreen(*s, caller, v);
  Press(*s, "0");
  // 19 more; the last marked (1) takes entry 33, then 4 entry 32.
  v.board[1] = Entry(1, 33);
  v.board[4] = Entry(1, 32);
  v.stars.clear();
  v.deck = 31;
  v.game_score = 40;
  ExpectScreen(*s, caller, v);

  // N: another game? Y deals the run's second deck for this date.
  Press(*s, "n");
  EXPECT_EQ(s->TextAt(caller, 22, 42, 29), " Play Another Game ?  (Y/N)  ");
  EXPECT_TRUE(s->SpanHasColours(caller, 22, 42, 29, 11, 0)) << s->ScreenDump(caller);
  s->Type("y");
  ASSERT_TRUE(s->WaitForText(caller, "Waiting For Your Move")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());
  PlayView second;
  second.board = Dealt(decks_[1]);
  second.game_number = 2;
  second.top_scorer = kPlayer;  // the day's 40 lead the month in memory
  second.top_score = 40;
  second.high_score = 40;
  second.day_total = 40;
  ExpectScreen(*s, caller, second);

  // N on the second of two games: the limit at once, no question.
  size_t mark = s->Output(caller).size();
  s->Type("n");
  ASSERT_TRUE(s->WaitForText(caller, "LIMIT OF  2 GAMES REACHED !")) << s->ScreenDump(caller);
  EXPECT_EQ(s->TextAt(caller, 21, 42, 32), "   LIMIT OF  2 GAMES REACHED !  ");
  EXPECT_TRUE(s->SpanHasColours(caller, 21, 45, 27, 12, 0)) << s->ScreenDump(caller);
  ASSERT_TRUE(s->WaitForText(caller, "DO YOU WANT TO SEE THE SCORES?", kLongWait))
      << s->ScreenDump(caller);
  EXPECT_EQ(Since(*s, caller, mark).find("Play Another Game"), std::string::npos);
  EXPECT_NE(Since(*s, caller, mark).find('\a'), std::string::npos);  // the limit's bell

  // The day's 40 points are the caller's month total now.
  ASSERT_TRUE(s->Settle());
  Press(*s, "y");
  ASSERT_TRUE(s->WaitForText(caller, "ANY KEY")) << s->ScreenDump(caller);
  bool listed = false;
  for (int row = 1; row <= 23; ++row) {
    const std::string text = s->RowText(caller, row);
    if (text.find(kPlayer) == std::string::npos) continue;
    listed = true;
    EXPECT_NE(text.find(" 40 "), std::string::npos) << text;
  }
  EXPECT_TRUE(listed) << s->ScreenDump(caller);
  s->Type("x");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

// The quit prompt's N (the board drawn again, the mark kept), C (the
// cursor home, the old marker left standing), another key (asked again)
// and Y (the day ends); and a key typed together with V
// ends the top-15 view at once. On a socket line, watched on both sides.
TEST_F(CardGameE2e, QuitPromptAndAKeyTypedAheadIntoTheScoresView) {
  auto s = Session::Start({"cardix.cfg"}, VisitOptions(Line::kSocket));
  ASSERT_TRUE(s->Started());
  StartPlaying(*s);
  if (HasFatalFailure()) return;
  const Side caller = Side::kCaller;
  PlayView v;
  v.board = first_;

  Press(*s, "6");  // 1 -> 2: the 7 of hearts
  Press(*s, "5");
  Press(*s, "q");
  EXPECT_EQ(s->TextAt(caller, 22, 42, 30), " QUIT GAME !  YOU SURE? (Y/N) ");
  EXPECT_TRUE(s->SpanHasColours(caller, 22, 42, 30, 11, 0)) << s->ScreenDump(caller);
  Press(*s, "n");
  v.markers = {2};
  ExpectScreen(*s, caller, v);
  ExpectScreen(*s, Side::kSysop, v);
  // Nothing of the longer prompt, or of the key echoed after it, is left.
  const std::string waiting = "  Waiting For Your Move" + std::string(13, ' ');
  EXPECT_EQ(s->TextAt(caller, 22, 42, 36), waiting) << s->ScreenDump(caller);
  EXPECT_EQ(s->TextAt(Side::kSysop, 22, 42, 36), waiting) << s->ScreenDump(Side::kSysop);

  Press(*s, "2");  // 2 -> 6
  Press(*s, "6");  // 6 -> 7: the 8 of hearts
  Press(*s, "5");
  Press(*s, "0");
  v.board[7] = Entry(1, 36);
  v.board[2] = Entry(1, 35);
  v.markers = {7};
  v.deck = 34;
  v.game_score = 19;
  ExpectScreen(*s, caller, v);

  // V and a key in one burst: the view comes and goes without a wait.
  size_t mark = s->Output(caller).size();
  Press(*s, "vx");
  EXPECT_NE(Since(*s, caller, mark).find("Press ANY Key to go on"), std::string::npos);
  ExpectScreen(*s, caller, v);

  // C: the marker goes home to 1; the one at 16 stays until its card is
  // drawn again, and moving on from 1 leaves it too.
  Press(*s, "3");  // 7 -> 12
  Press(*s, "2");  // 12 -> 16
  Press(*s, "q");
  Press(*s, "c");
  v.markers = {1, 16};
  ExpectScreen(*s, caller, v);
  EXPECT_EQ(s->TextAt(caller, 22, 42, 36), waiting) << s->ScreenDump(caller);
  Press(*s, "6");
  v.markers = {2, 16};
  ExpectScreen(*s, caller, v);
  ExpectScreen(*s, Side::kSysop, v);

  // Another key asks again; Y ends the game and the day.
  Press(*s, "q");
  Press(*s, "x");
  EXPECT_EQ(s->TextAt(caller, 22, 42, 30), " QUIT GAME !  YOU SURE? (Y/N) ");
  s->Type("y");
  ASSERT_TRUE(s->WaitForText(caller, "THANKS FOR PLAYING CARDIX.")) << s->ScreenDump(caller);
  // The caller hangs up during the end of the visit's pauses: the door
  // closes at once.
  s->HangUp();
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

// On a TCP socket line an answer goes out in several small writes (one per
// colour code, cursor move and run of text); with Nagle's algorithm on,
// every piece after the first would wait for the caller's delayed ACK,
// about 40 ms a key (bench/key_latency_bench: ~44 ms against ~0.4 ms). The
// door turns TCP_NODELAY on while it has the line.
TEST(CardGameTcpLine, TurnsOffNaglesAlgorithmOnATcpSocket) {
  Options o = VisitOptions(Line::kSocket);
  o.tcp = true;
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  ASSERT_EQ(::getsockopt(s->DoorSocket(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
  EXPECT_NE(nodelay, 0);
  ASSERT_TRUE(s->Settle());  // the menu throws away keys typed before it
  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
