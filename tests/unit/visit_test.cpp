// Whole visits of a caller at the local keyboard: the door starts from a
// configuration file and a DOOR.SYS in a scratch directory, keys come from a
// script, the clock is a FakeClock, and each case looks at the screen at the
// moment the visit waits for a key and at the files the visit leaves.
#include "game/visit.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "game/player_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/door_parts.h"
#include "tests/support/test_files.h"
#include "text/text_helpers.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// The keys of a visit. The game's key wait first throws away keys already
// typed, so every key is preceded by a poll that finds none; a probe runs in
// place of such a poll, when the visit waits for the key after it.
class KeyScript : public drivers::LocalConsole {
 public:
  void Press(const std::string& key) {
    items_.push_back({"", nullptr});
    items_.push_back({key, nullptr});
  }
  void Probe(std::function<void()> probe) { items_.push_back({"", std::move(probe)}); }
  bool Done() const { return items_.empty(); }

  bool HasTerminal() const override { return true; }
  int KeyFd() const override { return -1; }
  std::string ReadKey() override {
    if (items_.empty()) return "";
    Item item = std::move(items_.front());
    items_.pop_front();
    if (item.probe) item.probe();
    return item.key;
  }
  void Show(const drivers::LocalScreen&) override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}

 private:
  struct Item {
    std::string key;
    std::function<void()> probe;
  };
  std::deque<Item> items_;
};

struct Visit {
  std::string date = "12-10-2026";  // MM-DD-YYYY
  std::string games_per_turn = "5";
  std::string days_per_visit = "3";
  bool ansi = true;
  std::string caller = "PAT PLAYER";
};

class VisitTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.emplace("cardix-visit"); }
  void TearDown() override {
    door_.reset();
    dir_.reset();
  }
  // A new scratch directory and key script for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
    console_ = std::make_unique<KeyScript>();
    keys_ = console_.get();
  }

  // Runs the visit to its end. Probes added to `keys` see `door_`.
  void Run(const Visit& visit) {
    std::ofstream("cardix.cfg") << "door.sys\nTest BBS\nJane\nSysop\n0\n"
                                << visit.games_per_turn << "\n"
                                << visit.days_per_visit << "\nS.TXT\nS.ANS\n";
    std::ofstream("door.sys") << "COM0:\n0\n8\n1\nN\nY\nN\nY\nY\n"
                              << visit.caller
                              << "\nTown\n555\n555\nPW\n100\n1\n01/01/26\n3600\n60\n"
                              << (visit.ansi ? "GR" : "NG")
                              << "\n24\nN\n1\n1\n12/31/99\n1\nZ\n0\n0\n0\n9999\n";
    int month = std::stoi(visit.date.substr(0, 2)), day = std::stoi(visit.date.substr(3, 2));
    int year = std::stoi(visit.date.substr(6, 4));
    door_.reset();
    clock_.emplace(platform::MakeTimestamp(year, month, day, 12));
    door_.emplace(*clock_);
    door_->AttachConsole(std::move(console_));
    EXPECT_THROW(
        {
          door_->DoorStartup({"cardix.cfg"});
          RunVisit(*door_);
        },
        door::DoorExit);
    EXPECT_TRUE(keys_->Done()) << "the visit ended before its keys were used";
  }
  double Elapsed() { return clock_->SecondsSinceMidnight() - 12 * 3600.0; }
  // Row `row` of the local screen from column `col`, `n` characters.
  std::string At(int row, int col, size_t n) {
    return door_->Screen().RowText(row).substr(static_cast<size_t>(col - 1), n);
  }

  // A data file of 50 records, all empty except those given (row 1 first).
  static void WriteTable(const std::vector<PlayerRecord>& rows, const std::string& empty_date) {
    std::string bytes(83, '\0');
    for (int k = 1; k <= kPlayerRows; ++k)
      bytes += EncodeRecord(k <= static_cast<int>(rows.size()) ? rows[k - 1]
                                                               : PlayerRecord::Empty(empty_date));
    ASSERT_TRUE(platform::ReplaceFileAtomically("CARDIX.DAT", bytes));
  }
  static PlayerTable ReadTable() {
    PlayerTable t;
    EXPECT_TRUE(LoadPlayerTable("CARDIX.DAT", t));
    return t;
  }

  std::optional<testing_support::WorkInTempDir> dir_;
  std::unique_ptr<KeyScript> console_ = std::make_unique<KeyScript>();
  KeyScript* keys_ = console_.get();
  std::optional<platform::FakeClock> clock_;
  std::optional<testing_support::TestDoor> door_;
};

PlayerRecord Player(const std::string& name, float total, const std::string& last_on,
                    const std::string& marks) {
  PlayerRecord r = PlayerRecord::Empty("12-01-2026");
  r.Name = text::FixedWidth(name, 25);
  r.MonthTotal = r.BestTurn = total;
  r.LastOnDate = last_on;
  r.DayMarks = marks;
  return r;
}

TEST_F(VisitTest, GamesPerTurnLine) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {{"10", " Game 1 of 10 For 12/10/2026"},
               {"11", " Game 1 of 7 For 12/10/2026 "},
               {"25", " Game 1 of 7 For 12/10/2026 "},
               {"3, games a day", " Game 1 of 3 For 12/10/2026 "}};  // ends at the comma
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fresh();
    keys_->Press("3");
    keys_->Probe([&] { EXPECT_EQ(At(21, 41, 28), c.shown); });
    keys_->Press("Q");
    keys_->Press("Y");
    keys_->Press("N");
    Run({.games_per_turn = c.line});
  }
}

// The caller quits at the menu: nothing of the visit is kept, but a month
// that has passed is rolled over all the same, also the same month a year
// earlier; a table of a later month (the clock set back) is kept.
TEST_F(VisitTest, QuitAtTheMenuKeepsNoRowAndRollsAPassedMonthOver) {
  struct Case {
    const char* table_started;
    bool rolled;
  } cases[] = {{"12-01-2026", false},
               {"11-01-2026", true},
               {"12-01-2025", true},
               {"01-01-2027", false},
               {"12-01-2027", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table_started);
    Fresh();
    PlayerRecord champion = PlayerRecord::Empty(c.table_started);
    WriteTable({champion, Player("Lee Leader", 90, "11-20-2026", std::string(31, '2'))},
               c.table_started);
    keys_->Press("4");
    Run({});
    PlayerTable t = ReadTable();
    if (c.rolled) {
      EXPECT_EQ(t.Row(1).Name, text::FixedWidth("Lee Leader", 25));
      EXPECT_EQ(t.Row(1).MonthTotal, 90);
      EXPECT_EQ(t.Row(1).StartDate, "12-10-2026");
      EXPECT_TRUE(t.Row(2).IsEmpty());
    } else {
      EXPECT_EQ(t.Row(2).Name, text::FixedWidth("Lee Leader", 25));
    }
    for (int k = 2; k <= kPlayerRows; ++k)
      EXPECT_NE(t.Row(k).Name.substr(0, 10), "PAT   PLAY") << "row " << k;
    EXPECT_FALSE(fs::exists("S.TXT")) << "no bulletins without play";
    EXPECT_FALSE(fs::exists("S.ANS"));
  }
}

TEST_F(VisitTest, ANewCallerWhoQuitsAtTheMenuLeavesTheNewFileEmpty) {
  keys_->Press("4");
  Run({});
  PlayerTable t = ReadTable();
  for (int k = 1; k <= kPlayerRows; ++k) EXPECT_TRUE(t.Row(k).IsEmpty()) << "row " << k;
}

// The turn check, with a caller ("ANN LEE" in DOOR.SYS, "ANN   LEE" as the
// game builds it from the two name parts). A row whose name only begins
// with the caller's ("ANN   LEEDS") is someone else's: never refused, and
// the caller gets a row of their own.
TEST_F(VisitTest, TurnCheck) {
  const std::string today_played = std::string(9, '0') + "2" + std::string(21, '0');
  struct Case {
    const char* row_name;
    const char* last_on;
    std::string marks;
    bool refused;
  } cases[] = {{"ANN   LEE", "12-10-2026", today_played, true},
               {"ANN   LEE", "12-09-2026", today_played, false},  // today played ahead yesterday
               {"ANN   LEE", "12-10-2026", std::string(31, '0'), false},
               {"ANN   LEEDS", "12-10-2026", today_played, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row_name) + " " + c.last_on + " " + c.marks);
    Fresh();
    WriteTable({PlayerRecord::Empty("12-01-2026"), Player(c.row_name, 40, c.last_on, c.marks)},
               "12-01-2026");
    if (c.refused) {
      keys_->Probe([&] {
        EXPECT_EQ(At(16, 17, 44), "SORRY, BUT YOU'VE ALREADY USED TODAY'S TURN!");
        // The question inside the title's box, not over the credit.
        EXPECT_EQ(At(18, 24, 30), "DO YOU WANT TO SEE THE SCORES?");
        EXPECT_EQ(At(22, 23, 58), "A Solitaire Card Game by Tavish" + std::string(27, ' '));
        EXPECT_GE(Elapsed(), 4);
      });
      keys_->Press("x");  // ignored: the question waits for Y or N
      keys_->Press("n");
    } else {
      keys_->Probe([&] { EXPECT_EQ(At(17, 34, 17), "  Your Choice ?  "); });
      keys_->Press("4");
    }
    Run({.caller = "ANN LEE"});
    PlayerTable t = ReadTable();
    EXPECT_EQ(t.Row(2).Name, text::FixedWidth(c.row_name, 25));
    EXPECT_TRUE(t.Row(3).IsEmpty()) << "quitting at the menu keeps no row";
  }
}

// The side panel's "Top Score" is the leader's month total, the measure
// the caller's "Total All Scores" is compared with, not the leader's best day.
TEST_F(VisitTest, TopScoreIsTheLeadersMonthTotal) {
  PlayerRecord leader = Player("Lee Leader", 500, "12-09-2026", std::string(31, '0'));
  leader.BestTurn = 119;
  WriteTable({PlayerRecord::Empty("12-01-2026"), leader}, "12-01-2026");
  keys_->Press("3");
  keys_->Probe([&] {
    EXPECT_EQ(At(14, 54, 25), text::FixedWidth("Lee Leader", 25));
    EXPECT_EQ(At(15, 54, 6), " 500  ");
  });
  keys_->Press("Q");
  keys_->Press("Y");
  keys_->Press("n");
  Run({});
}

// One game without points saves nothing, also when the configuration lets a
// visit have no day at all (DaysPerVisit 0): the turn is not used up.
TEST_F(VisitTest, OneGameWithoutPointsSavesNothingWhateverTheDaysPerVisit) {
  for (const char* days : {"3", "1", "0"}) {
    SCOPED_TRACE(days);
    Fresh();
    keys_->Press("3");
    keys_->Press("Q");
    keys_->Press("Y");
    keys_->Press("n");
    Run({.days_per_visit = days});
    PlayerTable t = ReadTable();
    for (int k = 2; k <= kPlayerRows; ++k) EXPECT_TRUE(t.Row(k).IsEmpty()) << "row " << k;
    EXPECT_TRUE(fs::exists("S.TXT")) << "the bulletins are written all the same";
  }
}

// The instructions count the days after the first that a visit allows.
TEST_F(VisitTest, InstructionsTellTheMakeUpDaysOfTheConfiguration) {
  struct Case {
    const char* days_per_visit;
    std::string row14;
  } cases[] = {
      {"3", "     2 MakeUp Days available each day to make up for missed unplayed days."},
      {"1", "     No MakeUp Days available for missed unplayed days."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days_per_visit);
    Fresh();
    keys_->Press("1");
    keys_->Probe([&] { EXPECT_EQ(At(14, 1, c.row14.size()), c.row14); });
    keys_->Press("4");
    Run({.days_per_visit = c.days_per_visit});
  }
}

TEST_F(VisitTest, OtherKeysAtTheMenuChangeNothing) {
  std::vector<std::string> before;
  auto screen = [&] {
    std::vector<std::string> rows;
    for (int r = 1; r <= 23; ++r) rows.push_back(door_->Screen().RowText(r));
    return rows;
  };
  keys_->Probe([&] { before = screen(); });
  keys_->Press("x");
  keys_->Press("5");
  keys_->Probe([&] { EXPECT_EQ(screen(), before); });
  keys_->Press("4");
  Run({});
}

// Every way out shows the greeting from December 23 to 25, the refusal of a
// caller without ANSI too, for 4 seconds before the door closes (3 seconds
// of goodbye).
TEST_F(VisitTest, ChristmasGreeting) {
  const std::string greeting = "Tavish and Jane Sysop ,Wish You and Your Family A Merry Christmas";
  struct Case {
    const char* date;
    bool ansi;
    bool greeted;
  } cases[] = {{"12-22-2026", false, false}, {"12-23-2026", false, true},
               {"12-24-2026", false, true},  {"12-25-2026", false, true},
               {"12-26-2026", false, false}, {"12-24-2026", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + (c.ansi ? " from the menu" : " without ANSI"));
    Fresh();
    if (c.ansi) keys_->Press("4");
    Run({.date = c.date, .ansi = c.ansi});
    EXPECT_EQ(At(1, 1, greeting.size()) == greeting, c.greeted);
    const double before_leaving = c.ansi ? 3 : 10;  // the title's pause, the refusal's
    EXPECT_NEAR(Elapsed(), before_leaving + (c.greeted ? 4 : 0) + 3, 0.5);
    if (!c.ansi) {
      EXPECT_FALSE(fs::exists("CARDIX.DAT")) << "nothing read or written";
    }
  }
}

}  // namespace
}  // namespace game
