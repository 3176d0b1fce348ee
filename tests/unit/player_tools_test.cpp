// The player tools' pieces: finding a player by name, the names a rename
// may give, removing a row, and the table as text.
#include "game/player_tools.h"

#include <gtest/gtest.h>

namespace game {
namespace {

PlayerRecord Row(const std::string& name, float total, float best = 0) {
  PlayerRecord r = PlayerRecord::Empty("12-01-2026");
  r.Name = name + std::string(25 - name.size(), ' ');
  r.MonthTotal = total;
  r.BestTurn = best;
  r.LastOnDate = "12-20-2026";
  return r;
}

// Row 1 the champion, then the players given, the rest empty.
PlayerTable Table(const std::vector<PlayerRecord>& players) {
  PlayerTable t;
  for (PlayerRecord& r : t.rows) r = PlayerRecord::Empty("12-01-2026");
  t.Row(1) = Row("OLD CHAMP", 900, 200);
  t.Row(1).StartDate = "12-01-2026";
  for (size_t i = 0; i < players.size(); ++i) t.Row(static_cast<int>(i) + 2) = players[i];
  return t;
}

TEST(PlayerTools, FindsAPlayerExactlyElseLoosely) {
  const PlayerTable t = Table(
      {Row("ALICE   ADAMS", 300), Row("Bob Brown", 200), Row("BOB BROWN", 150), Row("carol", 100)});
  struct Case {
    const char* name;
    int row;
  } cases[] = {
      {"ALICE   ADAMS", 2},  // as stored
      {"alice adams", 2},    // letter case and blank runs aside
      {"  Alice Adams  ", 2},
      {"Bob Brown", 3},   // exact wins over the loose match of row 4
      {"bob brown", -1},  // two loose matches
      {"CAROL", 5},
      {"OLD CHAMP", 1},
      {"Nobody", 0},
      {"No One Yet", 0},  // an empty row is no player
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPlayerRow(t, c.name), c.row) << c.name;
}

TEST(PlayerTools, NamesARenameMayGive) {
  struct Case {
    std::string name;
    bool refused;
  } cases[] = {
      {"ALICE ADAMS", false},
      {std::string(25, 'X'), false},
      {std::string(26, 'X'), true},
      {"", true},
      {"   ", true},
      {"EVIL\x1b[2JNAME", true},
      {"TAB\tNAME", true},
      {"No One Yet", true},
      {"No One", true},
      {"NO ONE", false},  // the empty row's mark is case-exact
  };
  for (const Case& c : cases)
    EXPECT_EQ(!PlayerNameProblem(c.name).empty(), c.refused) << testing::PrintToString(c.name);
}

TEST(PlayerTools, RemovingARowMovesTheOthersUp) {
  PlayerTable t = Table({Row("A", 30), Row("B", 20), Row("C", 10)});
  RemovePlayerRow(t, 3, "12-22-2026");
  EXPECT_EQ(t.Row(2).Name.substr(0, 1), "A");
  EXPECT_EQ(t.Row(3).Name.substr(0, 1), "C");
  EXPECT_TRUE(t.Row(4).IsEmpty());
  EXPECT_TRUE(t.Row(50).IsEmpty());
  EXPECT_EQ(t.Row(50).StartDate, "12-22-2026");

  // Row 50 itself, in a full table.
  std::vector<PlayerRecord> full;
  for (int k = 2; k <= 50; ++k) full.push_back(Row("P" + std::to_string(k), 100.0f - k));
  PlayerTable f = Table(full);
  RemovePlayerRow(f, 50, "12-22-2026");
  EXPECT_EQ(f.Row(49).Name.substr(0, 3), "P49");
  EXPECT_TRUE(f.Row(50).IsEmpty());

  // The champion's row empties and keeps the month's dates.
  PlayerTable c = Table({Row("A", 30)});
  c.Row(1).LastOnDate = "11-30-2026";
  RemovePlayerRow(c, 1, "12-22-2026");
  EXPECT_TRUE(c.Row(1).IsEmpty());
  EXPECT_EQ(c.Row(1).MonthTotal, 0);
  EXPECT_EQ(c.Row(1).StartDate, "12-01-2026");
  EXPECT_EQ(c.Row(1).LastOnDate, "11-30-2026");
  EXPECT_EQ(c.Row(2).Name.substr(0, 1), "A");
}

TEST(PlayerTools, TheTableAsText) {
  const PlayerTable t = Table({Row("ALICE   ADAMS", 300.5f, 120), Row("BAD\x1b"
                                                                      "NAME",
                                                                      5)});
  EXPECT_EQ(PlayersText(t),
            "The month begun 12-01-2026\n"
            "Row  Name                       Month total  Best day  Last on\n"
            "  1  OLD CHAMP                          900       200  12-20-2026  (last month's "
            "champion)\n"
            "  2  ALICE   ADAMS                    300.5       120  12-20-2026\n"
            "  3  BAD NAME                             5         0  12-20-2026\n");
}

}  // namespace
}  // namespace game
