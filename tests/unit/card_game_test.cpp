// Scripted days of the card game: keys come from a local console that a
// script feeds while the game waits, the clock is a FakeClock, and each
// step of the script looks at the game's state and the local screen at the
// moment the game asks for its next key.
#include "game/card_game.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_session.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "game/card_rules.h"
#include "game/play_screen.h"
#include "game/visit_state.h"
#include "platform/clock.h"
#include "tests/support/card_rules_model.h"
#include "tests/support/door_parts.h"
#include "text/text_helpers.h"

namespace game {
namespace {

struct ScriptEnded {};  // the game asked for a key the script does not have

// The keys of a script. A key pressed while the game waits is preceded by a
// moment with no key (so that the wait's discarding of keys typed ahead
// ends); keys typed ahead follow a key at once.
class Script {
 public:
  using Step = std::function<void(Script&)>;

  // A key pressed while the game waits.
  void Press(const std::string& key) {
    items_.push_back("");
    items_.push_back(key);
  }
  void Press(std::initializer_list<std::string> keys) {
    for (const std::string& k : keys) Press(k);
  }
  // Keys typed while the game is busy after the last key.
  void TypeAhead(const std::string& key) { items_.push_back(key); }
  // Run when the game next wants a key and everything before is used up.
  void Then(Step step) { steps_.push_back(std::move(step)); }

  std::string NextItem() {
    while (items_.empty()) {
      if (steps_.empty()) throw ScriptEnded{};
      Step step = std::move(steps_.front());
      steps_.pop_front();
      // Steps added by this one come before the ones already waiting.
      std::deque<Step> later;
      later.swap(steps_);
      step(*this);
      for (Step& st : later) steps_.push_back(std::move(st));
    }
    std::string item = items_.front();
    items_.pop_front();
    return item;
  }
  bool Done() const { return items_.empty() && steps_.empty(); }

 private:
  std::deque<std::string> items_;
  std::deque<Step> steps_;
};

class ScriptConsole : public drivers::LocalConsole {
 public:
  explicit ScriptConsole(Script& script) : script_(script) {}
  bool HasTerminal() const override { return true; }
  int KeyFd() const override { return -1; }
  std::string ReadKey() override { return script_.NextItem(); }
  void Show(const drivers::LocalScreen&) override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}

 private:
  Script& script_;
};

// ---- A player that finds groups ----

// Four of a face value first, else the largest group of 15 (the first
// found, positions in ascending order).
std::vector<int> FindGroup(const CardGame& g) {
  for (int value = 11; value <= 13; ++value) {
    std::vector<int> ps;
    for (int p = 1; p <= 16; ++p)
      if (g.Board[p].value == value) ps.push_back(p);
    if (ps.size() == 4) return ps;
  }
  std::vector<int> best;
  for (int mask = 1; mask < (1 << 16); ++mask) {
    const int n = __builtin_popcount(mask);
    if (n < 2 || n > 5 || n <= static_cast<int>(best.size())) continue;
    int sum = 0, suit = 0;
    bool ok = true;
    std::vector<int> ps;
    for (int p = 1; p <= 16 && ok; ++p) {
      if (!(mask >> (p - 1) & 1)) continue;
      const BoardSlot& c = g.Board[p];
      ok = c.value <= 10 && (suit == 0 || c.suit == suit);
      suit = c.suit;
      sum += c.value;
      ps.push_back(p);
    }
    if (ok && sum == 15) best = ps;
  }
  return best;
}

// Two cards that do not make a group.
std::vector<int> FindFailingPair(const CardGame& g) {
  for (int a = 1; a <= 16; ++a)
    for (int b = a + 1; b <= 16; ++b)
      if (g.Board[a].value <= 10 && g.Board[b].value <= 10 &&
          (g.Board[a].suit != g.Board[b].suit || g.Board[a].value + g.Board[b].value != 15))
        return {a, b};
  return {};
}

// The shortest key path from one position to another.
std::vector<std::string> PathKeys(int from, int to) {
  std::map<int, std::vector<std::string>> seen{{from, {}}};
  std::queue<int> todo;
  todo.push(from);
  while (!todo.empty()) {
    int p = todo.front();
    todo.pop();
    if (p == to) return seen[p];
    for (char k : std::string("78946123")) {
      int q = model::Step(p, k);
      if (seen.count(q)) continue;
      seen[q] = seen[p];
      seen[q].push_back(std::string(1, k));
      todo.push(q);
    }
  }
  return {};
}

// Presses the keys that move the cursor to each position and mark it;
// returns where the cursor ends.
int MarkPositions(Script& s, int cursor, const std::vector<int>& positions) {
  for (int p : positions) {
    for (const std::string& k : PathKeys(cursor, p)) s.Press(k);
    cursor = p;
    s.Press("5");
  }
  return cursor;
}

int GroupPoints(const CardGame& g, const std::vector<int>& group) {
  return g.Board[group[0]].value > 10 ? 50 : 15 + 2 * static_cast<int>(group.size());
}

// ---- The fixture ----

class CardGameTest : public ::testing::Test {
 protected:
  CardGameTest() : clock_(platform::MakeTimestamp(1995, 3, 14, 10, 0, 0)), door_(clock_) {}

  void SetUp() override {
    door_.SetUpLocalScreen();
    door::DoorSession& s = door_.Session();
    s.Line = door::LineMode::kLocal;  // local: keys from the console, output to the screen
    s.Graphics = door::GraphicsMode::kAnsi;
    s.UserName = "ANN LEE";
    s.ExpiryMinute = 10 * 60 + 120;
    s.MinutesLeft = 120;
    s.TimeStartDate = clock_.Date();
    door_.AttachConsole(std::make_unique<ScriptConsole>(script_));
    door_.PrintLine("@X07", 0);
    door_.ClearScreen();
  }

  // Visit values as the main routine sets them before the first game.
  void NewDay(int day, int month, int year, float games_per_turn) {
    clock_.Set(platform::MakeTimestamp(year, month, day, 10, 0, 0));
    v_.Today = v_.PlayDay = day;
    v_.month = month;
    v_.year = year;
    v_.settings.GamesPerTurn = games_per_turn;
    v_.settings.DaysPerVisit = 1;
    v_.CallerName = text::FixedWidth("Ann Lee", 25);
    v_.DayMarks = std::string(31, '0');
    v_.TopScorer = text::FixedWidth("Bob Smith", 25);
    v_.TopScore = 400;  // the leader's month total
    v_.BestTurn = 30;
    v_.MonthTotal = 120;
    for (int row = 1; row <= kPlayerRows; ++row)
      v_.table.Row(row) = PlayerRecord::Empty(clock_.Date());
    v_.table.Row(2).Name = v_.TopScorer;
    v_.table.Row(2).MonthTotal = 400;
    v_.table.Row(2).BestTurn = 40;
    v_.table.Row(3).Name = v_.CallerName;
    v_.table.Row(3).MonthTotal = 120;
    v_.table.Row(3).BestTurn = 30;
  }

  // Plays the day to its end; false when the script ran out first.
  bool Play() {
    try {
      PlayDay(door_, v_);
    } catch (const ScriptEnded&) {
      return false;
    }
    return true;
  }

  std::string Text(int row, int col, int n) const {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(door_.Screen().At(row, c).ch);
    return s;
  }
  unsigned char Attr(int row, int col) const { return door_.Screen().At(row, col).attr; }
  int Row(int p) const { return v_.BoardRow[(p - 1) / 4 + 1]; }
  int Col(int p) const { return v_.BoardCol[(p - 1) % 4 + 1]; }
  char Marker(int p) const { return static_cast<char>(door_.Screen().At(Row(p), Col(p)).ch); }
  char Star(int p) const { return static_cast<char>(door_.Screen().At(Row(p) + 1, Col(p)).ch); }

  // The five characters of a card as the board shows them.
  void ExpectCardShown(int p) const {
    const BoardSlot& slot = v_.cards.Board[p];
    const std::array<std::string, 4> face = FacePattern(slot.value, slot.suit);
    const unsigned char attr = slot.suit <= 4 ? 0x74 : 0x70;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Text(Row(p) + k, Col(p) + 1, 5), face[k]) << "position " << p << " line " << k;
      EXPECT_EQ(Attr(Row(p) + k, Col(p) + 1), attr) << "position " << p;
    }
  }

  void ExpectText(int row, int col, const std::string& text) const {
    EXPECT_EQ(Text(row, col, static_cast<int>(text.size())), text);
  }
  void ExpectMessage(const std::string& text, int col = 42) const { ExpectText(22, col, text); }
  void ExpectDeckCount(int n) const {
    EXPECT_EQ(v_.cards.DeckPointer - 1, n);
    ExpectText(6, 58, text::NumberText(n) + " ");
  }

  platform::FakeClock clock_;
  mutable testing_support::TestDoor door_;  // Screen() is not const
  Script script_;
  VisitState v_;
};

TEST_F(CardGameTest, DealMovesGroupsMarksViewQuit) {
  NewDay(14, 3, 1995, 5);
  // The deck the game will deal: the run's first deck for 14 March.
  model::Generator fresh;
  const std::array<int, 53> deck = model::Shuffle(fresh, 14, 3);
  int points = 0;

  script_.Then([&](Script& s) {  // after the deal
    EXPECT_EQ(v_.cards.DeckOrder, deck);
    EXPECT_EQ(v_.GamesThisTurn, 1);
    ExpectDeckCount(36);
    for (int p = 1; p <= 16; ++p) {
      EXPECT_EQ(v_.cards.Board[p].value, model::ValueOf(deck[53 - p])) << p;
      EXPECT_EQ(v_.cards.Board[p].suit, model::SuitOf(deck[53 - p])) << p;
      ExpectCardShown(p);
    }
    EXPECT_EQ(v_.cards.CursorPos, 1);
    ExpectMessage("  Waiting For Your Move   ");
    EXPECT_EQ(Marker(1), '>');
    EXPECT_EQ(Attr(Row(1), Col(1)), 0x0E);
    s.Press({"6", "2", "3"});
  });
  script_.Then([&](Script& s) {  // 1 -> 2 -> 6 -> 11, each old marker erased
    EXPECT_EQ(v_.cards.CursorPos, 11);
    for (int p : {1, 2, 6}) EXPECT_EQ(Marker(p), ' ') << p;
    EXPECT_EQ(Marker(11), '>');
    s.Press({"9", "7"});  // 11 -> 8 -> 3
  });
  script_.Then([&](Script& s) {
    EXPECT_EQ(v_.cards.CursorPos, 3);
    // A failed check: two cards that make no group, marked and checked.
    std::vector<int> pair = FindFailingPair(v_.cards);
    ASSERT_EQ(pair.size(), 2u);
    MarkPositions(s, v_.cards.CursorPos, pair);
    s.Then([&, pair](Script& s2) {
      EXPECT_EQ(MarkCount(v_.cards), 2);
      for (int p : pair) EXPECT_EQ(Star(p), '*') << p;
      s2.Press("0");
      s2.Then([&, pair](Script& s3) {
        EXPECT_EQ(MarkCount(v_.cards), 0);
        EXPECT_EQ(v_.GameScore, 0);
        ExpectDeckCount(36);
        for (int p : pair) EXPECT_EQ(Star(p), ' ') << p;
        EXPECT_EQ(Marker(v_.cards.CursorPos), '>');
        // A valid group: scored, covered from the deck.
        std::vector<int> group = FindGroup(v_.cards);
        ASSERT_FALSE(group.empty());
        const int before = v_.cards.DeckPointer;
        const int gained = GroupPoints(v_.cards, group);
        MarkPositions(s3, v_.cards.CursorPos, group);
        if (group.size() < 5) s3.Press("0");
        s3.Then([&, group, before, gained](Script&) {
          points += gained;
          EXPECT_EQ(v_.GameScore, points);
          EXPECT_EQ(MarkCount(v_.cards), 0);
          ExpectDeckCount(36 - static_cast<int>(group.size()));
          // Covered from the last marked down: the last gets the next card.
          for (size_t i = 0; i < group.size(); ++i) {
            const int entry = before - static_cast<int>(group.size() - i);
            EXPECT_EQ(v_.cards.Board[group[i]].value, model::ValueOf(deck[entry]));
            ExpectCardShown(group[i]);
          }
          ExpectText(18, 60, text::NumberText(points) + "   ");
        });
      });
    });
  });
  // V with a mark in effect: the view, then the board again without stars;
  // the mark still counts.
  script_.Then([&](Script& s) {
    std::vector<int> group = FindGroup(v_.cards);
    ASSERT_FALSE(group.empty());
    int cursor = MarkPositions(s, v_.cards.CursorPos, {group[0]});
    s.Press("v");
    s.Then([&, group, cursor](Script& s2) {  // inside the view
      ExpectText(3, 5, " CARDIX - Top 15 Scorers");
      ExpectText(6, 4, text::FixedWidth("Bob Smith", 25) + " -  40");
      ExpectText(7, 4, text::FixedWidth("Ann Lee", 25) + " -  30");
      ExpectText(8, 4, text::FixedWidth("No One Yet", 25) + " -  0");
      ExpectText(20, 4, text::FixedWidth("No One Yet", 25) + " -  0");
      ExpectText(21, 3, " Press ANY Key to go on  ");
      s2.Press("x");
      s2.Then([&, group, cursor](Script& s3) {
        EXPECT_EQ(v_.cards.CursorPos, cursor);
        EXPECT_EQ(MarkCount(v_.cards), 1);
        for (int p = 1; p <= 16; ++p) ExpectCardShown(p);
        EXPECT_EQ(Star(group[0]), ' ');
        EXPECT_EQ(Marker(cursor), '>');
        // Marking the rest completes the group.
        std::vector<int> rest(group.begin() + 1, group.end());
        MarkPositions(s3, cursor, rest);
        if (group.size() < 5) s3.Press("0");
        const int gained = GroupPoints(v_.cards, group);
        s3.Then([&, gained](Script& s4) {
          points += gained;
          EXPECT_EQ(v_.GameScore, points);
          EXPECT_EQ(MarkCount(v_.cards), 0);
          // Move away from 1, then the quit prompt: N, C, another key, Y.
          s4.Press({"6", "2"});
        });
      });
    });
  });
  script_.Then([&](Script& s) {
    const int cursor = v_.cards.CursorPos;
    ASSERT_NE(cursor, 1);
    s.Press({"q", "n"});
    s.Then([&, cursor](Script& s2) {
      EXPECT_EQ(v_.QuitState, 0);
      EXPECT_EQ(v_.cards.CursorPos, cursor);
      // Nothing of the longer prompt or of the echoed key is left.
      ExpectMessage("  Waiting For Your Move" + std::string(13, ' '));
      s2.Press({"Q", "c"});
      s2.Then([&, cursor](Script& s3) {
        EXPECT_EQ(v_.cards.CursorPos, 1);
        ExpectMessage("  Waiting For Your Move" + std::string(13, ' '));
        EXPECT_EQ(Marker(1), '>');
        EXPECT_EQ(Marker(cursor), '>');  // stays until its card is drawn again
        s3.Press({"Q", "x"});            // asked again
        s3.Then([&](Script& s4) {
          ExpectMessage(" QUIT GAME !  YOU SURE? (Y/N) ");
          EXPECT_EQ(v_.QuitState, 0);
          s4.Press("y");
        });
      });
    });
  });

  ASSERT_TRUE(Play());
  EXPECT_TRUE(script_.Done());
  EXPECT_EQ(v_.QuitState, 1);
  EXPECT_EQ(v_.GamesThisTurn, 1);
  EXPECT_EQ(v_.GameScore, 0);
  EXPECT_EQ(v_.DayTotal, points);
  EXPECT_EQ(v_.DayMarks[13], '2');  // 14 March marked played
  EXPECT_EQ(v_.BestTurn, std::max(30, points));
  if (120 + points > 400) {
    EXPECT_EQ(v_.TopScore, 120 + points);
    EXPECT_EQ(v_.TopScorer, v_.CallerName);
  } else {
    EXPECT_EQ(v_.TopScore, 400);
  }
}

// "Top Score" is a month total: at the end of a game the caller's month so
// far (the stored total and the day's points) takes it when it is higher;
// the day's points alone are never held against it.
TEST_F(CardGameTest, TopScoreComparesMonthTotals) {
  struct Case {
    float leader_month;
    bool caller_leads;
  } cases[] = {{100, true}, {500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leader_month);
    NewDay(14, 3, 1995, 5);
    v_.random = DeckRandom{};  // the date's first deck, which holds a group
    v_.GamesThisTurn = v_.DayTotal = 0;
    v_.MonthTotal = 90;
    v_.TopScore = c.leader_month;
    int points = 0;
    script_.Then([&](Script& s) {
      const std::vector<int> group = FindGroup(v_.cards);
      ASSERT_FALSE(group.empty());
      points = GroupPoints(v_.cards, group);
      MarkPositions(s, v_.cards.CursorPos, group);
      if (group.size() < 5) s.Press("0");
      s.Press({"q", "y"});
    });
    ASSERT_TRUE(Play());
    ASSERT_GT(points, 0);
    EXPECT_EQ(v_.DayTotal, points);
    if (c.caller_leads) {
      EXPECT_EQ(v_.TopScore, 90 + points);
      EXPECT_EQ(v_.TopScorer, v_.CallerName);
    } else {
      EXPECT_EQ(v_.TopScore, 500);
      EXPECT_EQ(v_.TopScorer, text::FixedWidth("Bob Smith", 25));
    }
  }
}

// The whole play screen after the first deal of a visit, cell by cell,
// painted here from the layout of the screen.
class ScreenModel {
 public:
  ScreenModel() { cells_.fill({' ', 0x07}); }
  void Put(int row, int col, const std::string& text, unsigned char attr) {
    for (size_t i = 0; i < text.size(); ++i)
      cells_[(row - 1) * 80 + col - 1 + i] = {static_cast<unsigned char>(text[i]), attr};
  }
  const drivers::Cell& At(int row, int col) const { return cells_[(row - 1) * 80 + col - 1]; }

 private:
  std::array<drivers::Cell, 25 * 80> cells_;
};

std::string Times(int byte, int n) {
  return std::string(static_cast<size_t>(n), static_cast<char>(byte));
}

TEST_F(CardGameTest, ScreenAfterTheDeal) {
  NewDay(14, 3, 1995, 5);
  model::Generator fresh;
  const std::array<int, 53> deck = model::Shuffle(fresh, 14, 3);

  ScreenModel m;
  m.Put(1, 1, Times(177, 79), 0x05);
  m.Put(23, 1, Times(177, 79), 0x05);
  for (int row = 2; row <= 22; ++row) {
    m.Put(row, 1, Times(177, 1) + Times(219, 1), 0x05);
    m.Put(row, 39, Times(219, 1) + Times(177, 1), 0x05);
    m.Put(row, 79, Times(177, 1), 0x05);
  }
  m.Put(5, 41, Times(177, 39), 0x05);
  m.Put(13, 41, Times(177, 39), 0x05);
  for (int row : {22, 2}) m.Put(row, 2, Times(219, 38), 0x05);
  for (int row : {2, 4}) m.Put(row, 41, Times(219, 38), 0x05);
  m.Put(3, 41, Times(219, 10), 0x05);
  m.Put(3, 51, " C A R D I X    !", 0x0E);
  m.Put(3, 68, Times(219, 11), 0x05);
  m.Put(12, 3, " ", 0x04);
  // Side panel.
  m.Put(6, 42, "Cards in Deck :        ", 0x0A);
  m.Put(14, 42, "Top Scorer :", 0x0A);
  m.Put(15, 42, "Top Score  :", 0x0A);
  m.Put(16, 42, "Player Now :", 0x0A);
  m.Put(17, 42, "Your High Score :", 0x0A);
  m.Put(18, 42, "This Game Score :", 0x0A);
  m.Put(19, 42, "Total 5 Scores  :", 0x0A);
  m.Put(20, 42, "Total All Scores:", 0x0A);
  m.Put(21, 41, " Game", 0x0A);
  m.Put(21, 46, " 1", 0x0F);
  m.Put(21, 48, " of", 0x0A);
  m.Put(21, 51, " 5", 0x0F);
  m.Put(21, 53, " For", 0x0A);
  m.Put(21, 57, " 3/14/1995       ", 0x0E);
  m.Put(14, 54, text::FixedWidth("Bob Smith", 25), 0x09);
  m.Put(15, 54, " 400  ", 0x09);
  m.Put(16, 54, text::FixedWidth("Ann Lee", 25), 0x0E);
  m.Put(17, 60, " 30  ", 0x0B);
  m.Put(18, 60, " 0  ", 0x0B);
  m.Put(19, 60, " 0  ", 0x0B);
  m.Put(20, 60, " 120  ", 0x0B);
  m.Put(6, 58, " 36 ", 0x0B);
  // Help panel.
  m.Put(7, 42, "Use Numeric Keys to move cursor   ", 0x0E);
  m.Put(8, 42, "Press 5 to mark card              ", 0x0E);
  m.Put(9, 42, "Press 0 when done marking cards   ", 0x0E);
  m.Put(10, 42, "Press N to start next game        ", 0x0E);
  m.Put(11, 42, "Press V to see top 15 scores      ", 0x0E);
  m.Put(12, 42, "Press Q to quit game              ", 0x0E);
  m.Put(13, 45, "   Make sure Num Lock is ON   ", 0x0D);
  // The cards: position p holds deck entry 53 - p.
  for (int p = 1; p <= 16; ++p) {
    const int card = deck[53 - p];
    const std::array<std::string, 4> face = FacePattern(model::ValueOf(card), model::SuitOf(card));
    for (int k = 0; k < 4; ++k) {
      m.Put(Row(p) + k, Col(p), " ", 0x00);
      m.Put(Row(p) + k, Col(p) + 1, face[k], model::SuitOf(card) <= 4 ? 0x74 : 0x70);
    }
  }
  m.Put(3, 4, ">", 0x0E);
  // Message line: the shuffling message under the wait for a move.
  m.Put(22, 42, "  Shuffling the Cards          ", 0x0E);
  m.Put(22, 42, "  Waiting For Your Move   ", 0x0D);

  script_.Then([&](Script& s) {
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const drivers::Cell& got = door_.Screen().At(row, col);
        const drivers::Cell& want = m.At(row, col);
        EXPECT_EQ(got.ch, want.ch) << "row " << row << " col " << col;
        EXPECT_EQ(got.attr, want.attr) << "row " << row << " col " << col;
      }
    }
    s.Press({"q", "y"});
  });
  door_.ClearScreen();
  DrawFrame(door_);
  DrawCardBacks(door_, v_);
  ASSERT_TRUE(Play());
}

TEST_F(CardGameTest, NWithTheLimitReachedEndsTheDayAtOnce) {
  NewDay(14, 3, 1995, 1);
  script_.Press("n");
  ASSERT_TRUE(Play());
  EXPECT_EQ(v_.QuitState, 1);
  EXPECT_EQ(v_.GamesThisTurn, 1);
  ExpectText(21, 42, "   LIMIT OF  1 GAMES REACHED !  ");
}

TEST_F(CardGameTest, ThreeGamesOfADay) {
  NewDay(14, 3, 1995, 3);
  model::Generator fresh;
  model::Shuffle(fresh, 14, 3);  // the first game's deck
  const std::array<int, 53> second = model::Shuffle(fresh, 14, 3);
  int prompts = 0;
  auto answer = [&](const std::string& key) {
    return [&, key](Script& s) {
      ExpectMessage(" Play Another Game ?  (Y/N)  ");
      ++prompts;
      s.Press(key);
    };
  };
  script_.Press("N");
  script_.Then(answer("?"));  // any other key: asked again
  script_.Then(answer("y"));
  script_.Then([&](Script& s) {  // the second game: a new deck, no backs
    EXPECT_EQ(v_.GamesThisTurn, 2);
    EXPECT_EQ(v_.cards.DeckOrder, second);
    ExpectDeckCount(36);
    ExpectText(8, 42, "Press 5 to mark card              ");
    for (int p = 1; p <= 16; ++p) ExpectCardShown(p);
    s.Press("n");
  });
  script_.Then(answer("Y"));
  script_.Then([&](Script& s) {
    EXPECT_EQ(v_.GamesThisTurn, 3);
    s.Press("N");  // the third game's N: the limit, no prompt
  });
  ASSERT_TRUE(Play());
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(v_.GamesThisTurn, 3);
  EXPECT_EQ(v_.QuitState, 1);
  ExpectText(21, 42, "   LIMIT OF  3 GAMES REACHED !  ");
}

TEST_F(CardGameTest, NoGameWhenTheLimitIsBelowOne) {
  NewDay(14, 3, 1995, 0);
  ASSERT_TRUE(Play());  // asks for no key at all
  EXPECT_EQ(v_.GamesThisTurn, 1);
  EXPECT_EQ(v_.DayTotal, 0);
  ExpectText(22, 41, " LIMIT OF  0 GAMES REACHED!       ");
  ExpectText(13, 45, "   Make sure Num Lock is ON   ");
}

TEST_F(CardGameTest, KeysTypedAheadAreDiscarded) {
  NewDay(14, 3, 1995, 5);
  script_.Press("6");
  script_.TypeAhead("2");
  script_.TypeAhead("2");
  script_.Press("3");  // 2 -> 7
  script_.Then([&](Script& s) {
    EXPECT_EQ(v_.cards.CursorPos, 7);
    s.Press({"q", "y"});
  });
  ASSERT_TRUE(Play());
}

// Unlike the move wait, the top-15 view ends on a key typed before it asks.
TEST_F(CardGameTest, TopFifteenViewTakesAKeyTypedAhead) {
  NewDay(14, 3, 1995, 5);
  script_.Press("v");
  script_.TypeAhead("z");
  script_.Then([&](Script& s) {  // back at the move wait already
    ExpectMessage("  Waiting For Your Move   ");
    for (int p = 1; p <= 16; ++p) ExpectCardShown(p);
    EXPECT_EQ(Marker(1), '>');
    s.Press({"q", "y"});
  });
  ASSERT_TRUE(Play());
  EXPECT_TRUE(script_.Done());
}

TEST_F(CardGameTest, FunctionAndOtherKeysAreIgnoredArrowsMove) {
  NewDay(14, 3, 1995, 5);
  script_.Press({std::string("\0\x3B", 2), "x", " ", "\r"});  // F1 and others
  script_.Then([&](Script& s) {
    EXPECT_EQ(v_.cards.CursorPos, 1);
    EXPECT_EQ(MarkCount(v_.cards), 0);
    ExpectMessage("  Waiting For Your Move   ");
    // The local arrows: up from 1 wraps to 13, then left wraps to 16.
    s.Press({std::string("\0\x48", 2), std::string("\0\x4B", 2)});
  });
  script_.Then([&](Script& s) {
    EXPECT_EQ(v_.cards.CursorPos, 16);
    s.Press({std::string("\0\x50", 2), std::string("\0\x4D", 2)});  // down, right
  });
  script_.Then([&](Script& s) {
    EXPECT_EQ(v_.cards.CursorPos, 1);
    s.Press({"Q", "Y"});
  });
  ASSERT_TRUE(Play());
}

// 2 February: day x month is 4, whose first deck a greedy player clears
// (the count reaches 0 after the twelfth group, the thirteenth clears it).
TEST_F(CardGameTest, ClearingTheDeck) {
  NewDay(2, 2, 1995, 1);
  std::vector<int> counts;
  int points = 0;
  bool tried_at_zero = false;
  std::function<void(Script&)> move = [&](Script& s) {
    const int left = v_.cards.DeckPointer - 1;
    counts.push_back(left);
    ExpectDeckCount(left);
    EXPECT_EQ(v_.GameScore, points);
    if (left == 0 && !tried_at_zero) {
      // The game goes on at 0; a failed check leaves it at 0.
      tried_at_zero = true;
      s.Press("0");
      s.Then(move);
      return;
    }
    std::vector<int> group = FindGroup(v_.cards);
    ASSERT_FALSE(group.empty()) << "stuck with " << left << " cards left";
    points += GroupPoints(v_.cards, group);
    MarkPositions(s, v_.cards.CursorPos, group);
    if (group.size() < 5) s.Press("0");
    s.Then(move);
  };
  script_.Then(move);
  ASSERT_TRUE(Play());
  ASSERT_GE(counts.size(), 2u);
  EXPECT_EQ(counts.front(), 36);
  EXPECT_TRUE(tried_at_zero);
  for (size_t i = 1; i < counts.size(); ++i) EXPECT_LE(counts[i], counts[i - 1]);
  EXPECT_EQ(counts.back(), 0);
  EXPECT_EQ(v_.cards.DeckPointer, 0);
  EXPECT_EQ(v_.DayTotal, points + 100);
  EXPECT_EQ(v_.QuitState, 1);
  ExpectText(7, 42, "C O N G R A T U L A T I O N S !");
  ExpectText(8, 42, "  You cleared all the cards!   ");
  ExpectText(10, 42, "   A bonus of 100 points is    ");
  ExpectText(11, 42, "  being added to your score!   ");
  ExpectText(18, 60, text::NumberText(points + 100) + "  ");
  ExpectText(6, 58, " 0 ");
  EXPECT_EQ(Attr(7, 42), 12);
}

}  // namespace
}  // namespace game
