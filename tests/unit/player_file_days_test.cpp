// Days into CARDIX.DAT: each saved day adds its points to the caller's row
// as the file holds it, once, by the day marks the row keeps; pending days
// of a node the lock kept out are merged the same way, and their files are
// named by the process, a count and the seconds since the epoch.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "game/player_file.h"
#include "platform/files.h"
#include "tests/support/test_files.h"

namespace game {
namespace {

using testing_support::TempDir;

const std::string kStart = "04-01-2026";

std::string Stored(const std::string& name) {
  std::string out = name.substr(0, 25);
  out.resize(25, ' ');
  return out;
}

// April's marks with the days given played.
std::string Marks(std::initializer_list<int> played) {
  std::string marks = std::string(30, '0') + "1";
  for (int d : played) marks[static_cast<size_t>(d - 1)] = '2';
  return marks;
}

// A file with Alice at 50 points over days 1 and 2 (best 30), and Bob at 90.
void SeedFile(const std::string& path) {
  ASSERT_TRUE(CreatePlayerFile(path, kStart));
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  PlayerRecord bob = PlayerRecord::Empty(kStart);
  bob.Name = Stored("Bob");
  bob.MonthTotal = 90;
  bob.BestTurn = 50;
  bob.DayMarks = Marks({1, 2, 3});
  PlayerRecord alice = bob;
  alice.Name = Stored("Alice");
  alice.MonthTotal = 50;
  alice.BestTurn = 30;
  alice.DayMarks = Marks({1, 2});
  ASSERT_TRUE(SavePlayerTable(path, t, bob.Name, bob));
  ASSERT_TRUE(SavePlayerTable(path, t, alice.Name, alice));
}

// Alice's day as a visit makes it from the row it loaded: the visit's
// figures (the loaded total plus the day) and the day marked.
DayRecord AliceDay(const PlayerTable& loaded, int day, float points) {
  const int row = StoredRowOf(loaded, Stored("Alice"));
  PlayerRecord base = row ? loaded.Row(row) : PlayerRecord::Empty(kStart);
  if (!row) base.Name = Stored("Alice");
  DayRecord d;
  d.table_start = loaded.Row(1).StartDate;
  d.row = base;
  d.row.LastOnDate = "04-" + std::to_string(day) + "-2026";
  d.row.MonthTotal = base.MonthTotal + points;
  d.row.BestTurn = std::max(base.BestTurn, points);
  d.row.DayMarks[static_cast<size_t>(day - 1)] = '2';
  d.day = day;
  d.points = points;
  return d;
}

PlayerRecord AliceInFile(const std::string& path) {
  PlayerTable t;
  EXPECT_TRUE(LoadPlayerTable(path, t));
  const int row = StoredRowOf(t, Stored("Alice"));
  EXPECT_NE(row, 0);
  return row ? t.Row(row) : PlayerRecord{};
}

const platform::LockPause kNoWait = [](const platform::LockWaitState&) { return false; };

// Saves made from tables loaded before other saves of the same caller: the
// file's row gets each day once, whatever total the visit had in memory.
TEST(PlayerFileDays, EachDayAddsToTheRowAsTheFileHoldsItOnce) {
  struct Save {
    int node;  // which node's loaded table the day comes from
    int day;
    float points;
    DaySaved outcome;
  };
  struct Case {
    const char* what;
    std::vector<Save> saves;
    float total, best;
    std::string marks;
  } cases[] = {
      {"one day", {{1, 29, 21, DaySaved::kSaved}}, 71, 30, Marks({1, 2, 29})},
      {"two nodes, two days, from the same old row",
       {{1, 29, 21, DaySaved::kSaved}, {2, 30, 19, DaySaved::kSaved}},
       90,
       30,
       Marks({1, 2, 29, 30})},
      {"the same caller on two nodes at once, the same day",
       {{1, 30, 20, DaySaved::kSaved}, {2, 30, 15, DaySaved::kCounted}},
       70,
       30,
       Marks({1, 2, 30})},
      {"a best day above the row's", {{2, 30, 45, DaySaved::kSaved}}, 95, 45, Marks({1, 2, 30})},
      {"a day the file has marked already, played again",
       {{1, 2, 40, DaySaved::kCounted}},
       50,
       30,
       Marks({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "CARDIX.DAT";
    SeedFile(path);
    PlayerTable node[3];
    ASSERT_TRUE(LoadPlayerTable(path, node[1]));
    ASSERT_TRUE(LoadPlayerTable(path, node[2]));
    for (const Save& s : c.saves) {
      DayRecord d = AliceDay(node[s.node], s.day, s.points);
      DaySaved saved = DaySaved::kSaved;
      bool pending = true;
      ASSERT_EQ(SavePlayerDay(path, node[s.node], d, platform::SleepingLockPause, &saved, &pending),
                FileResult::kDone);
      EXPECT_FALSE(pending);
      EXPECT_EQ(saved, s.outcome) << "day " << s.day;
      const int row = StoredRowOf(node[s.node], Stored("Alice"));
      ASSERT_NE(row, 0);
      EXPECT_EQ(EncodeRecord(node[s.node].Row(row)), EncodeRecord(AliceInFile(path)))
          << "the node's table is the file's after the save";
    }
    const PlayerRecord alice = AliceInFile(path);
    EXPECT_EQ(alice.MonthTotal, c.total);
    EXPECT_EQ(alice.BestTurn, c.best);
    EXPECT_EQ(alice.DayMarks, c.marks);
    EXPECT_EQ(alice.StartDate, kStart);
  }
}

// A caller the file does not hold (new, or pushed out of a full table
// since the visit loaded) is put in with the visit's whole row.
TEST(PlayerFileDays, ARowTheFileLacksIsPutInWhole) {
  TempDir dir;
  const std::string path = dir / "CARDIX.DAT";
  SeedFile(path);
  DaySaved saved = DaySaved::kCounted;
  PlayerTable fresh;
  ASSERT_TRUE(LoadPlayerTable(path, fresh));
  DayRecord newcomer = AliceDay(fresh, 5, 33);
  newcomer.row.Name = Stored("Carol");
  newcomer.row.MonthTotal = 33;
  ASSERT_EQ(SavePlayerDay(path, fresh, newcomer, kNoWait, &saved), FileResult::kDone);
  EXPECT_EQ(saved, DaySaved::kSaved);
  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  const int carol = StoredRowOf(back, Stored("Carol"));
  ASSERT_NE(carol, 0);
  EXPECT_EQ(back.Row(carol).MonthTotal, 33);
  EXPECT_EQ(back.Row(carol).DayMarks[4], '2');
}

// A day the lock kept out goes to a pending file; the caller's next visit
// loads without the lock (the old row) and saves another day: both count,
// and the same day again does not.
TEST(PlayerFileDays, APendingDayAndALaterVisitFromTheOldRowBothCountOnce) {
  TempDir dir;
  const std::string path = dir / "CARDIX.DAT";
  SeedFile(path);
  PlayerTable first, second;
  ASSERT_TRUE(LoadPlayerTable(path, first));
  {
    testing_support::LockHolder stopped(dir / "CARDIX.LCK");
    ASSERT_TRUE(stopped.held());
    bool pending = false;
    ASSERT_EQ(SavePlayerDay(path, first, AliceDay(first, 29, 21), kNoWait, nullptr, &pending),
              FileResult::kDone);
    ASSERT_TRUE(pending);
    ASSERT_EQ(PendingDayFiles(path).size(), 1u);
    // The second visit's load, made without the lock, reads the old row.
    ASSERT_TRUE(LoadPlayerTable(path, second, kNoWait));
    ASSERT_EQ(second.Row(StoredRowOf(second, Stored("Alice"))).MonthTotal, 50);
  }
  const PlayerTable old_row = second;
  DaySaved saved = DaySaved::kCounted;
  ASSERT_EQ(SavePlayerDay(path, second, AliceDay(second, 30, 19), kNoWait, &saved),
            FileResult::kDone);
  EXPECT_EQ(saved, DaySaved::kSaved);
  EXPECT_TRUE(PendingDayFiles(path).empty());
  PlayerRecord alice = AliceInFile(path);
  EXPECT_EQ(alice.MonthTotal, 90);
  EXPECT_EQ(alice.DayMarks, Marks({1, 2, 29, 30}));
  // The pending day played again from the old row is not counted again.
  PlayerTable third = old_row;
  ASSERT_EQ(SavePlayerDay(path, third, AliceDay(old_row, 29, 25), kNoWait, &saved),
            FileResult::kDone);
  EXPECT_EQ(saved, DaySaved::kCounted);
  EXPECT_EQ(AliceInFile(path).MonthTotal, 90);
}

// A pending file of an earlier version holds the whole row and no day: it
// is still counted, as a whole row that is not older than the file's.
TEST(PlayerFileDays, APendingFileWithoutADayStillCounts) {
  TempDir dir;
  const std::string path = dir / "CARDIX.DAT";
  SeedFile(path);
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  PlayerRecord row = t.Row(StoredRowOf(t, Stored("Alice")));
  row.MonthTotal = 77;
  ASSERT_TRUE(WritePendingDay(path, {kStart, row}));
  EXPECT_EQ(AliceInFile(path).MonthTotal, 77);
  EXPECT_TRUE(PendingDayFiles(path).empty());
}

// The name ends in the seconds since the epoch (a later process of the same
// number never meets a file left), and every part is a number.
TEST(PlayerFileDays, PendingFileNamesEndInSecondsSinceTheEpoch) {
  TempDir dir;
  const std::string path = dir / "CARDIX.DAT";
  SeedFile(path);
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  testing_support::LockHolder stopped(dir / "CARDIX.LCK");
  ASSERT_TRUE(stopped.held());
  const long long before = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  ASSERT_TRUE(WritePendingDay(path, AliceDay(t, 29, 21)));
  ASSERT_TRUE(WritePendingDay(path, AliceDay(t, 30, 19)));
  const long long after = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  const std::vector<std::string> names = PendingDayFiles(path);
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(name.rfind("CARDIX.PND.", 0), 0u);
    std::vector<std::string> parts;
    size_t at = 11;
    for (size_t dot; (dot = name.find('.', at)) != std::string::npos; at = dot + 1)
      parts.push_back(name.substr(at, dot - at));
    parts.push_back(name.substr(at));
    ASSERT_EQ(parts.size(), 3u);
    for (const std::string& part : parts)
      EXPECT_EQ(part.find_first_not_of("0123456789"), std::string::npos) << part;
    const long long seconds = std::stoll(parts[2]);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
  }
  EXPECT_NE(names[0], names[1]);
}

// A pending file damaged after it was written is no day: left as it is.
TEST(PlayerFileDays, ADamagedPendingDayIsLeft) {
  TempDir dir;
  const std::string path = dir / "CARDIX.DAT";
  SeedFile(path);
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  {
    testing_support::LockHolder stopped(dir / "CARDIX.LCK");
    ASSERT_TRUE(stopped.held());
    ASSERT_TRUE(WritePendingDay(path, AliceDay(t, 29, 21)));
  }
  const std::string file = dir / PendingDayFiles(path).at(0);
  std::string bytes = platform::ReadWholeFile(file).value_or("");
  ASSERT_FALSE(bytes.empty());
  bytes[99] ^= 1;  // the day's number
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  EXPECT_EQ(AliceInFile(path).MonthTotal, 50);
  EXPECT_EQ(PendingDayFiles(path).size(), 1u);
}

}  // namespace
}  // namespace game
