// CARDIX.DAT byte by byte: the record layout, short and damaged files, the
// exchange sort, finding the caller, saves that merge other nodes' rows, the
// month rollover, and files that cannot be read or written.
#include "game/player_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "game/month_rollover.h"
#include "platform/files.h"
#include "tests/support/test_files.h"

namespace game {
namespace {

using testing_support::TempDir;

namespace fs = std::filesystem;

// Player puts this date in its records, so a test that dates its file to another month still saves
// players whose own dates are 03-15-2024.
const std::string kToday = "03-15-2024";

// An unreadable file gives the same empty string as a file of no bytes, so tests check the size
// before they look at offsets.
std::string Bytes(const std::string& path) {
  return platform::ReadWholeFile(path).value_or("");
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes are in the file before the next call reads it.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Cuts first, then fills with blanks, so the result is n characters whatever goes in: Pad("Bob",
// 5) gives "Bob" and two blanks. Names come out of the file at their full 25 characters, and a
// comparison with an unpadded name would fail.
std::string Pad(const std::string& s, size_t n) {
  std::string out = s.substr(0, n);
  out.resize(n, ' ');
  return out;
}

// Starts from an empty record so that the dates and day marks hold valid values, then sets the
// fields by which a player is found and ranked.
PlayerRecord Player(const std::string& name, float total, float best = 0) {
  PlayerRecord r = PlayerRecord::Empty(kToday);
  r.Name = Pad(name, 25);
  r.MonthTotal = total;
  r.BestTurn = best;
  return r;
}

// Fills row 1 as well as the players' rows. The empty rows matter to the searches, which hand a
// new caller the first one they meet.
PlayerTable EmptyTable(const std::string& date = kToday) {
  PlayerTable t;
  for (PlayerRecord& r : t.rows) r = PlayerRecord::Empty(date);
  return t;
}

TEST(PlayerFileLayout, NewFileByteByByte) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  std::string b = Bytes(path);
  ASSERT_EQ(b.size(), 4283u);
  // The 83 bytes before record 1. With 50 records of 84 bytes behind them the file comes to 83 +
  // 4200 = 4283.
  EXPECT_EQ(b.substr(0, 83), std::string(83, '\0'));
  EXPECT_EQ(b.substr(83, 25), "No One Yet" + std::string(15, ' '));
  for (int k = 1; k <= 50; ++k) {
    // Record k starts at offset 84k - 1: record 1 at 83, record 2 at 167, record 50 at 4199, whose
    // last byte is the last of the file.
    std::string rec = b.substr(84 * k - 1, 84);
    SCOPED_TRACE(k);
    // The fields follow each other without gaps: 25 for the name, 10 for a date, 4 and 4 for the
    // numbers, 10 for a date and 31 for the marks, 84 in all.
    EXPECT_EQ(rec.substr(0, 25), "No One Yet" + std::string(15, ' '));
    EXPECT_EQ(rec.substr(25, 10), kToday);
    EXPECT_EQ(rec.substr(35, 8), std::string(8, '\0'));  // two single-precision zeros
    EXPECT_EQ(rec.substr(43, 10), kToday);
    EXPECT_EQ(rec.substr(53, 31), std::string(31, '0'));
  }
}

TEST(PlayerFileLayout, RecordFields) {
  PlayerRecord r;
  r.Name = "Ann Smith!";  // 10 characters
  r.LastOnDate = "03-14-2024";
  r.MonthTotal = 150;  // 0x43160000
  r.BestTurn = -2.5f;  // 0xC0200000
  r.StartDate = "03-01-2024";
  r.DayMarks = std::string(29, '0') + "11";
  std::string e = EncodeRecord(r);
  ASSERT_EQ(e.size(), 84u);
  EXPECT_EQ(e.substr(0, 25), "Ann Smith!" + std::string(15, ' '));
  EXPECT_EQ(e.substr(25, 10), "03-14-2024");
  // The low byte comes first, so 0x43160000 is stored as 00 00 16 43. The length is given because
  // the leading zero bytes would otherwise end the string at once.
  EXPECT_EQ(e.substr(35, 4), std::string("\x00\x00\x16\x43", 4));
  EXPECT_EQ(e.substr(39, 4), std::string("\x00\x00\x20\xC0", 4));
  EXPECT_EQ(e.substr(43, 10), "03-01-2024");
  EXPECT_EQ(e.substr(53, 31), r.DayMarks);

  PlayerRecord d = DecodeRecord(e);
  // The blanks added by encoding are kept on the way back, so a decoded name equals the padded
  // form and not the ten characters that went in.
  EXPECT_EQ(d.Name, "Ann Smith!" + std::string(15, ' '));
  EXPECT_EQ(d.MonthTotal, 150);
  EXPECT_EQ(d.BestTurn, -2.5f);
  EXPECT_EQ(d.DayMarks, r.DayMarks);

  // Text fields are cut at their width.
  r.Name = std::string(30, 'x');
  r.LastOnDate = "03-14-2024 and more";
  e = EncodeRecord(r);
  // An overlong name that was not cut would push every later field off its offset. The record size
  // and the date at offset 25 both show that nothing moved.
  ASSERT_EQ(e.size(), 84u);
  EXPECT_EQ(e.substr(0, 25), std::string(25, 'x'));
  EXPECT_EQ(e.substr(25, 10), "03-14-2024");
}

TEST(PlayerFileLayout, DamagedNumbersAndShortRecordsDecodeSafely) {
  // The values are given as bits and written straight into an encoded record, so the decoder meets
  // them as a damaged file would hold them.
  struct Case {
    uint32_t bits;
    float expect;
  } cases[] = {
      {0x7FC00000, 0},       // NaN
      {0x7F800000, 0},       // +infinity
      {0xFF800000, 0},       // -infinity
      {0x42C80000, 100},     // an ordinary value stays
      {0x00000001, 1e-45f},  // a denormal is finite and stays
  };
  for (const Case& c : cases) {
    std::string e = EncodeRecord(Player("X", 0));
    // Low byte first, as in the file: 0x42C80000 becomes 00 00 C8 42 at offsets 35 to 38, which is
    // 100. The next line does the same for BestTurn at 39.
    for (int i = 0; i < 4; ++i) e[35 + i] = static_cast<char>((c.bits >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) e[39 + i] = static_cast<char>((c.bits >> (8 * i)) & 0xFF);
    PlayerRecord d = DecodeRecord(e);
    // A NaN is not equal to anything, itself included, so this comparison passes only if the
    // decoder has really replaced it by 0.
    EXPECT_EQ(d.MonthTotal, c.expect) << std::hex << c.bits;
    EXPECT_EQ(d.BestTurn, c.expect) << std::hex << c.bits;
  }
  // The part of a record beyond its end reads as zero bytes (a name shows
  // them as blanks).
  PlayerRecord d = DecodeRecord("Bob");
  EXPECT_EQ(d.Name, Pad("Bob", 25));
  EXPECT_EQ(d.MonthTotal, 0);
  // These are zero bytes, not the character '0' that an empty record has in its marks. Text fields
  // other than the name keep them as they are.
  EXPECT_EQ(d.DayMarks, std::string(31, '\0'));
}

TEST(PlayerFileLoad, ShortFilesReadAsZeroBytes) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";

  // A file of no bytes still loads with success. Callers therefore can't take a true result as
  // proof that the table holds proper records.
  WriteBytes(path, "");
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  for (int k = 1; k <= 50; ++k) {
    EXPECT_EQ(t.Row(k).Name, std::string(25, ' '));
    // No date at all, which sets such a row apart from an empty record, whose dates are filled in.
    EXPECT_EQ(t.Row(k).StartDate, std::string(10, '\0'));
    EXPECT_EQ(t.Row(k).MonthTotal, 0);
  }

  // A file that ends inside record 2: record 1 whole, record 2 in part.
  std::string full(83, '\0');
  full += EncodeRecord(Player("Champ", 300));
  full += EncodeRecord(Player("Cut Short", 90));
  // The 30 bytes kept of record 2 are its 25-character name and the first 5 of its date, "03-15".
  // The total lies at offset 35 of the record, past the cut, so it loads as 0 and not as 90.
  WriteBytes(path, full.substr(0, 83 + 84 + 30));
  ASSERT_TRUE(LoadPlayerTable(path, t));
  EXPECT_EQ(t.Row(1).Name, Pad("Champ", 25));
  EXPECT_EQ(t.Row(1).MonthTotal, 300);
  EXPECT_EQ(t.Row(2).Name, Pad("Cut Short", 25));
  EXPECT_EQ(t.Row(2).LastOnDate, std::string("03-15") + std::string(5, '\0'));
  EXPECT_EQ(t.Row(2).MonthTotal, 0);
  // The same table object was loaded before, so rows past the cut must be filled again as blanks
  // on each load.
  EXPECT_EQ(t.Row(3).Name, std::string(25, ' '));
}

TEST(PlayerFileSort, EqualTotalsKeepTheirOrder) {
  PlayerTable t = EmptyTable();
  // Row 1 has a lower total than three of the players and still stays on top: the sort ranks rows
  // from 2 on and leaves the champion's row alone.
  t.Row(1) = Player("Champion", 5);
  t.Row(2) = Player("Forty", 40);
  t.Row(3) = Player("Ninety First", 90);
  t.Row(4) = Player("Ninety Second", 90);
  t.Row(5) = Player("Ten", 10);
  // The empty records below have a total of 0 too, so this row keeps its place only because equal
  // totals are not exchanged.
  t.Row(6) = Player("Zero", 0);
  SortPlayerTable(t);
  // Highest total first. The two nineties stood in rows 3 and 4, both pass Forty, and the one that
  // was first stays first.
  const char* order[] = {"Champion", "Ninety First", "Ninety Second", "Forty", "Ten", "Zero"};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(t.Row(k).Name, Pad(order[k - 1], 25)) << k;
  // A player with 0 stays above the empty records.
  EXPECT_TRUE(t.Row(7).IsEmpty());
  EXPECT_TRUE(t.Row(50).IsEmpty());
}

TEST(PlayerFileSort, SaveWritesTheSortedTable) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  const std::pair<const char*, float> players[] = {
      {"Forty", 40}, {"Ninety First", 90}, {"Ninety Second", 90}, {"Ten", 10}};
  for (auto [name, total] : players) {
    PlayerRecord r = Player(name, total);
    // Each save leaves its merged and sorted table in t, and the next builds on it. Forty starts
    // in row 2, moves to 3 when the first 90 arrives and to 4 with the second, and Ten ends in row
    // 5.
    ASSERT_TRUE(SavePlayerTable(path, t, r.Name, r));
  }
  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  const char* order[] = {"Ninety First", "Ninety Second", "Forty", "Ten"};
  for (int k = 2; k <= 5; ++k) {
    EXPECT_EQ(back.Row(k).Name, Pad(order[k - 2], 25)) << k;
    EXPECT_EQ(t.Row(k).Name, back.Row(k).Name) << "table in memory is the table written";
  }
  EXPECT_TRUE(back.Row(6).IsEmpty());
}

TEST(PlayerFileFind, CallerAtStartAndAgain) {
  // Rows 2 to 4 are taken below, which makes row 5 the answer for each caller who isn't in the
  // table.
  PlayerTable t = EmptyTable();
  t.Row(2) = Player("Ann Leeds", 90);
  t.Row(3) = Player("Bob Brown", 50);
  t.Row(4) = Player("ann lee", 40);
  struct Case {
    const char* name;
    int row;
    bool found;
  } cases[] = {
      // The whole stored name: the beginning of an earlier row's name is
      // someone else.
      {"Ann Leeds", 2, true},     {"Ann Lee", 5, false},
      {"Bob Brown", 3, true},     {"ann lee", 4, true},      // letter case counts
      {"Bob Browning", 5, false}, {"Carol King", 5, false},  // the first empty row
  };
  for (const Case& c : cases) {
    // Set to true beforehand, so a miss passes only if the search itself writes false.
    bool found = true;
    // The names go in without padding while the rows hold 25 characters, so the search has to
    // match across the trailing blanks and still tell "Ann Lee" from "Ann Leeds".
    EXPECT_EQ(FindCallerAtStart(t, c.name, found), c.row) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
  EXPECT_EQ(FindCallerRow(t, "Bob Brown"), 3);
  // For an unknown name this search gives the last row, where FindCallerAtStart gives the first
  // empty one. It has no found flag, so a caller must compare the row's name to know whether it is
  // a hit.
  EXPECT_EQ(FindCallerRow(t, "Carol King"), 50);

  // The search stops at the first empty row.
  t.Row(3) = PlayerRecord::Empty(kToday);
  bool found = true;
  // "ann lee" is still in row 4 but lies behind the gap, so the caller counts as new. The players'
  // rows must stay packed, as the sort leaves them, or returning players are missed.
  EXPECT_EQ(FindCallerAtStart(t, "ann lee", found), 3);
  EXPECT_FALSE(found);

  // A full table: a new caller is given row 50.
  for (int k = 2; k <= 50; ++k) t.Row(k) = Player("P" + std::to_string(k), 100 - k);
  EXPECT_EQ(FindCallerAtStart(t, "Newcomer", found), 50);
  EXPECT_FALSE(found);
}

TEST(PlayerFileFind, TenCharacterNameFoundOnALaterVisit) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  bool found = true;
  int row = FindCallerAtStart(t, "Jane Smith", found);
  ASSERT_FALSE(found);
  // Row 1 of a new file is also an empty record, but it belongs to the champion, so the first row
  // a caller can get is 2.
  ASSERT_EQ(row, 2);
  PlayerRecord me = Player("Jane Smith", 75);
  // The record holds the padded name while the searches before and after use the bare one. Both
  // must lead to the same player, or each visit would enrol the caller again.
  ASSERT_TRUE(SavePlayerTable(path, t, me.Name, me));
  EXPECT_EQ(Bytes(path).substr(84 * 2 - 1, 25), "Jane Smith" + std::string(15, ' '));

  PlayerTable later;
  ASSERT_TRUE(LoadPlayerTable(path, later));
  EXPECT_EQ(FindCallerAtStart(later, "Jane Smith", found), 2);
  EXPECT_TRUE(found);
  EXPECT_EQ(later.Row(2).MonthTotal, 75);
}

TEST(PlayerFileSave, NewCallerInAFullTableTakesRowFifty) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  for (int k = 2; k <= 50; ++k) {
    // Totals fall from 198 to 150 in the order of saving, so each player sorts in below the
    // earlier ones and player k ends in row k.
    PlayerRecord r = Player("Player " + std::to_string(k), static_cast<float>(200 - k));
    ASSERT_TRUE(SavePlayerTable(path, t, r.Name, r));
  }
  ASSERT_EQ(t.Row(50).Name, Pad("Player 50", 25));
  bool found = true;
  ASSERT_EQ(FindCallerAtStart(t, "Newcomer", found), 50);
  PlayerRecord me = Player("Newcomer", 500);
  // The newcomer replaces Player 50, the lowest with 150, before the sort. Their 500 then goes to
  // row 2 and the rest move down one, which puts Player 49 in row 50.
  ASSERT_TRUE(SavePlayerTable(path, t, me.Name, me));
  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  EXPECT_EQ(back.Row(2).Name, Pad("Newcomer", 25));
  for (int k = 2; k <= 50; ++k) EXPECT_NE(back.Row(k).Name, Pad("Player 50", 25)) << k;
  EXPECT_EQ(back.Row(50).Name, Pad("Player 49", 25));
}

TEST(PlayerFileSave, KeepsOtherNodesRowsAndTheBytesAroundTheRecords) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  // Someone's bytes before record 1 and after record 50 stay as they are.
  std::string b = Bytes(path);
  std::string header(83, '\0');
  // Values 1 to 83, all different and none zero, so a header that was cleared, shifted or rebuilt
  // would show.
  for (int i = 0; i < 83; ++i) header[i] = static_cast<char>(i + 1);
  WriteBytes(path, header + b.substr(83) + "TRAILER");

  PlayerTable node1, node2;  // both loaded at their start-up
  ASSERT_TRUE(LoadPlayerTable(path, node1));
  ASSERT_TRUE(LoadPlayerTable(path, node2));
  PlayerRecord alice = Player("Alice", 30);
  PlayerRecord bob = Player("Bob", 60);
  // Both nodes put their own player in row 2 of their own table. If a save wrote that table as it
  // stands, the second would wipe out the first.
  node1.Row(2) = alice;
  node2.Row(2) = bob;
  ASSERT_TRUE(SavePlayerTable(path, node1, alice.Name, alice));
  // The save takes the other rows from the file as it is now and adds only its own player: Alice
  // with 30 is read back, Bob with 60 sorts above her.
  ASSERT_TRUE(SavePlayerTable(path, node2, bob.Name, bob));  // node 2 never saw Alice
  // Alice plays on and saves again from her table.
  alice.MonthTotal = 80;
  // This node's table has not seen Bob yet. The save picks him up from the file, and Alice's 80
  // replaces her 30 and passes his 60.
  ASSERT_TRUE(SavePlayerTable(path, node1, alice.Name, alice));

  std::string after = Bytes(path);
  ASSERT_EQ(after.size(), 4283u + 7);
  EXPECT_EQ(after.substr(0, 83), header);
  EXPECT_EQ(after.substr(4283), "TRAILER");
  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  EXPECT_EQ(back.Row(2).Name, Pad("Alice", 25));
  EXPECT_EQ(back.Row(2).MonthTotal, 80);
  EXPECT_EQ(back.Row(3).Name, Pad("Bob", 25));
  EXPECT_EQ(back.Row(3).MonthTotal, 60);
  EXPECT_TRUE(back.Row(4).IsEmpty());
  // A successful save also brings the caller's table up to date, not only the file.
  EXPECT_EQ(FindCallerRow(node1, "Bob"), 3) << "the saver's table holds the other node's row";
}

TEST(PlayerFileSave, AMissingFileIsWrittenFromTheTable) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  PlayerTable t = EmptyTable();
  t.Row(2) = Player("Kept", 20);
  PlayerRecord me = Player("Me", 10);
  // With no file to merge with, the rows in memory are the base. Kept has 20 and stays in row 2,
  // and the player being saved goes below with 10.
  ASSERT_TRUE(SavePlayerTable(path, t, me.Name, me));
  std::string b = Bytes(path);
  ASSERT_EQ(b.size(), 4283u);
  EXPECT_EQ(b.substr(0, 83), std::string(83, '\0'));
  EXPECT_EQ(b.substr(84 * 2 - 1, 4), "Kept");
  EXPECT_EQ(b.substr(84 * 3 - 1, 2), "Me");
}

TEST(PlayerFileMonth, RolloverCrownsTheLeaderOnce) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, "02-01-2024"));
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  PlayerRecord first = Player("First Place", 90, 40);
  // 5 + 24 + 2 marks make the full 31, and the uneven pattern shows that the champion's marks are
  // carried over and not reset.
  first.DayMarks = std::string(5, '2') + std::string(24, '0') + "11";
  // The same total with a better BestTurn. It must not win: the tie goes to the player standing
  // higher in the table, which is the one saved first.
  PlayerRecord second = Player("Second Place", 90, 50);
  ASSERT_TRUE(SavePlayerTable(path, t, first.Name, first));
  ASSERT_TRUE(SavePlayerTable(path, t, second.Name, second));

  PlayerTable loaded;
  ASSERT_TRUE(LoadPlayerTable(path, loaded));
  // The dates in the file are of February, so a date in March starts the new month: the leader's
  // record goes to row 1 and the rows below are cleared.
  ASSERT_TRUE(StartNewMonth(path, loaded, "03-02-2024"));
  // A second node that loaded the February table decides again under the
  // lock and leaves the March file alone.
  ASSERT_TRUE(StartNewMonth(path, loaded, "03-02-2024"));

  PlayerTable march;
  ASSERT_TRUE(LoadPlayerTable(path, march));
  EXPECT_EQ(march.Row(1).Name, Pad("First Place", 25)) << "the tie's earlier player";
  EXPECT_EQ(march.Row(1).MonthTotal, 90);
  EXPECT_EQ(march.Row(1).BestTurn, 40);
  EXPECT_EQ(march.Row(1).DayMarks, first.DayMarks);
  EXPECT_EQ(march.Row(1).LastOnDate, "03-02-2024");
  EXPECT_EQ(march.Row(1).StartDate, "03-02-2024");
  for (int k = 2; k <= 50; ++k) {
    EXPECT_TRUE(march.Row(k).IsEmpty());
    EXPECT_EQ(march.Row(k).MonthTotal, 0);
    EXPECT_EQ(march.Row(k).LastOnDate, "03-02-2024");
    // This was row 1's start date before the rollover. The two players were saved with 03-15-2024,
    // so the cleared rows don't keep the dates of those who stood there. Row 1 alone has the new
    // month's start date.
    EXPECT_EQ(march.Row(k).StartDate, "02-01-2024");
    EXPECT_EQ(march.Row(k).DayMarks, std::string(31, '0'));
  }
  bool found = true;
  // First Place is in row 1 now, but the search leaves the champion's row out and offers the first
  // empty row, 2.
  EXPECT_EQ(FindCallerAtStart(march, "First Place", found), 2);
  EXPECT_FALSE(found) << "an old month's player is enrolled anew";
  EXPECT_EQ(Bytes(path).size(), 4283u);
}

TEST(PlayerFileCreate, AZeroLengthFileCountsAsNoFile) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  WriteBytes(path, "");
  EXPECT_TRUE(PlayerFileMissing(path)) << "created, not rolled over";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  EXPECT_FALSE(PlayerFileMissing(path));
  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  EXPECT_EQ(Bytes(path).size(), 4283u);
  for (int k = 1; k <= 50; ++k) {
    // Comparing the encoded records checks all 84 bytes at once, so no field can differ unnoticed.
    EXPECT_EQ(EncodeRecord(back.Row(k)), EncodeRecord(PlayerRecord::Empty(kToday))) << k;
  }
  // A short file that holds something is left to the rollover.
  WriteBytes(path, "x");
  EXPECT_FALSE(PlayerFileMissing(path));
  // True means that a file is there afterwards, not that this call made it. The single byte is
  // left as it was.
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  EXPECT_EQ(Bytes(path), "x");
}

TEST(PlayerFileSave, AFileCutShortSinceStartUpIsWrittenFromTheTable) {
  // No bytes, the header alone, a cut inside record 11 (bytes 923 to 1006), and one byte short of
  // a whole file.
  for (size_t length : {size_t{0}, size_t{83}, size_t{1000}, size_t{4282}}) {
    TempDir dir;
    std::string path = dir / "CARDIX.DAT";
    PlayerTable t = EmptyTable();
    t.Row(2) = Player("Kept", 20);
    // Loading would accept this file and read its rows as zero bytes. A save must not take those
    // as other nodes' rows, or Kept would be lost from the table.
    WriteBytes(path, std::string(length, '\0'));
    PlayerRecord me = Player("Me", 10);
    ASSERT_TRUE(SavePlayerTable(path, t, me.Name, me)) << length;
    std::string b = Bytes(path);
    ASSERT_EQ(b.size(), 4283u) << length;
    EXPECT_EQ(b.substr(84 * 2 - 1, 4), "Kept") << length;
    EXPECT_EQ(b.substr(84 * 3 - 1, 2), "Me") << "the day is saved, not dropped; " << length;
  }
}

// A January visit still playing when another node's first February visit
// rolls the file over: its day counts for January, and crowns the caller
// when it lifts their January total above the champion's.
TEST(PlayerFileMonth, ADaySavedAfterAnotherNodesRolloverCountsForTheMonthThatEnded) {
  struct Case {
    const char* what;
    // The leader's total is 60 in each case. The sums are 30, 60, 70, 70 and 65: only those above
    // 60 crown the caller, and the level one does not.
    float loaded, day;  // the caller's January row as loaded, and this day
    DaySaved outcome;
  } cases[] = {
      {"below the champion", 10, 20, DaySaved::kEndedMonth},
      {"level with the champion", 40, 20, DaySaved::kEndedMonth},
      {"above it by this day", 50, 20, DaySaved::kCrowned},
      {"a newcomer above it", 0, 70, DaySaved::kCrowned},
      {"the champion itself, higher now", 60, 5, DaySaved::kCrowned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "CARDIX.DAT";
    ASSERT_TRUE(CreatePlayerFile(path, "01-01-2024"));
    PlayerTable january;
    ASSERT_TRUE(LoadPlayerTable(path, january));
    // A loaded total of 60 equals the leader's and marks the case where both are the same player.
    const bool champion_is_me = c.loaded == 60;
    PlayerRecord leader = Player(champion_is_me ? "Late Player" : "Leader", 60, 30);
    leader.DayMarks = std::string(3, '2') + std::string(28, '0');
    ASSERT_TRUE(SavePlayerTable(path, january, leader.Name, leader));
    PlayerRecord me = Player("Late Player", c.loaded, 9);
    // The newcomer has no January row to save, and in the champion's case the leader saved above
    // already is the caller's row.
    if (c.loaded > 0 && !champion_is_me) {
      ASSERT_TRUE(SavePlayerTable(path, january, me.Name, me));
    }
    // The late node's table as it loaded it; then February begins.
    PlayerTable late_node;
    // This load must come before the rollover. The January start date in row 1 of the table is
    // what differs from the file when the day is saved.
    ASSERT_TRUE(LoadPlayerTable(path, late_node));
    ASSERT_TRUE(StartNewMonth(path, late_node, "02-01-2024"));
    std::string february = Bytes(path);
    PlayerTable before;
    ASSERT_TRUE(LoadPlayerTable(path, before));

    me.MonthTotal = c.loaded + c.day;
    me.BestTurn = 21;
    me.DayMarks = std::string(2, '2') + std::string(29, '0');
    // Both results start with values the call should not leave, so a save that forgot to set them
    // would fail the checks.
    DaySaved saved = DaySaved::kSaved;
    bool pending = true;
    ASSERT_EQ(SavePlayerTable(path, late_node, me, platform::SleepingLockPause, &saved, &pending),
              FileResult::kDone);
    EXPECT_EQ(saved, c.outcome);
    EXPECT_FALSE(pending);
    EXPECT_EQ(late_node.Row(1).StartDate, "01-01-2024") << "the visit's table stays January's";

    PlayerTable after;
    ASSERT_TRUE(LoadPlayerTable(path, after));
    // A January day may change the champion's row at most. The caller must not turn up among
    // February's players with January's total.
    for (int k = 2; k <= 50; ++k)
      EXPECT_EQ(EncodeRecord(after.Row(k)), EncodeRecord(before.Row(k))) << "February's row " << k;
    const PlayerRecord& champion = after.Row(1);
    if (c.outcome == DaySaved::kCrowned) {
      EXPECT_EQ(champion.Name, Pad("Late Player", 25));
      EXPECT_EQ(champion.MonthTotal, me.MonthTotal);
      EXPECT_EQ(champion.BestTurn, 21);
      EXPECT_EQ(champion.DayMarks, me.DayMarks);
      // A champion crowned late gets the dates that the rollover gave to row 1, not the ones in
      // the saved record.
      EXPECT_EQ(champion.LastOnDate, "02-01-2024");
      EXPECT_EQ(champion.StartDate, "02-01-2024");
    } else {
      EXPECT_EQ(Bytes(path), february) << "January's champion stays";
    }
  }
}

// CARDIX.DAT linked to a shared file that no node has made yet: the file is
// made where the link points, and the link stays.
TEST(PlayerFileCreate, ALinkToAFileNotMadeYetIsFollowed) {
  TempDir dir;
  fs::create_directory(dir / "shared");
  fs::create_directory(dir / "node1");
  // The target is relative, so it is resolved from node1, where the link lies, and not from the
  // working directory.
  fs::create_symlink("../shared/cardix.dat", dir / "node1/CARDIX.DAT");
  const std::string path = dir / "node1/CARDIX.DAT";
  // The link itself exists but leads nowhere, and that counts as a missing file.
  EXPECT_TRUE(PlayerFileMissing(path));
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(Bytes(dir / "shared/cardix.dat").size(), 4283u);
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  PlayerRecord me = Player("Linked", 5);
  ASSERT_TRUE(SavePlayerTable(path, t, me.Name, me));
  // Checked again because a save that put its new file at the link's own path would replace the
  // link, and this node would drift away from the shared table.
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(Bytes(dir / "shared/cardix.dat").substr(84 * 2 - 1, 6), "Linked");
}

// A node stopped while it holds the lock: a save waits only as long as its
// pause allows, then keeps the day in a pending file beside the data file,
// with the data file's mode; the next node that holds the lock merges it.
TEST(PlayerFileSave, ADayTheLockKeptOutIsMergedByTheNextNode) {
  TempDir dir;
  const std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  // The mode is set by hand so that the pending file's mode can be told from one it might get by
  // default.
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  const std::string before = Bytes(path);
  PlayerRecord me = Player("Kept Out", 35, 20);
  {
    testing_support::LockHolder stopped(dir / "CARDIX.LCK");
    ASSERT_TRUE(stopped.held());
    int pauses = 0;
    bool pending = false;
    // The pause function is asked after each failed try and returns true three times, then false,
    // so the save gives up at the fourth. The result is still kDone, since the day is kept;
    // pending tells the two outcomes apart.
    EXPECT_EQ(SavePlayerTable(
                  path, t, me, [&](const platform::LockWaitState&) { return ++pauses < 4; },
                  nullptr, &pending),
              FileResult::kDone);
    EXPECT_TRUE(pending);
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(Bytes(path), before) << "nothing written without the lock";
    EXPECT_TRUE(t.Row(2).IsEmpty()) << "the table in memory stays";
    // A second day of the same caller, and an older one written late.
    PlayerRecord later = me;
    later.MonthTotal = 50;
    // A pause that refuses at once makes the save go to a pending file without waiting.
    ASSERT_EQ(SavePlayerTable(path, t, later, [](const platform::LockWaitState&) { return false; }),
              FileResult::kDone);
    PlayerRecord older = me;
    older.MonthTotal = 10;
    // The day is stored with row 1's start date, which says to which month it belongs.
    ASSERT_TRUE(WritePendingDay(path, {t.Row(1).StartDate, older}));
    std::vector<std::string> files = PendingDayFiles(path);
    // Totals of 35, 50 and 10, each in its own file: a later day of the same caller doesn't
    // overwrite an earlier one.
    ASSERT_EQ(files.size(), 3u);
    struct stat st;
    // The list holds bare file names, so the directory has to be put in front.
    ASSERT_EQ(::stat((dir / files[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    // A pending file cut short (a node killed while writing it by hand) is
    // no day, and is left.
    WriteBytes(dir / "CARDIX.PND.damaged", "CXPD");
  }
  PlayerTable other;
  // The lock is free again and no save comes in between, so it is this load that merges the
  // pending days. Loading can therefore change the file.
  ASSERT_TRUE(LoadPlayerTable(path, other));
  EXPECT_EQ(other.Row(2).Name, Pad("Kept Out", 25));
  EXPECT_EQ(other.Row(2).MonthTotal, 50) << "the highest total of the caller's days";
  EXPECT_TRUE(other.Row(3).IsEmpty());
  // Merged days are removed, so they can't be counted twice.
  EXPECT_EQ(PendingDayFiles(path), std::vector<std::string>{"CARDIX.PND.damaged"});
}

TEST(PlayerFileCreate, AnExistingFileIsNeverReplaced) {
  TempDir dir;
  std::string path = dir / "CARDIX.DAT";
  WriteBytes(path, "someone else's");
  // Success without writing: the content is not a valid table, and it is kept all the same.
  EXPECT_TRUE(CreatePlayerFile(path, kToday));
  EXPECT_EQ(Bytes(path), "someone else's");
}

TEST(PlayerFileCreate, FoundInAnyLetterCaseAndThroughALink) {
  TempDir dir;
  ASSERT_TRUE(CreatePlayerFile(dir / "cardix.dat", kToday));
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(dir / "CARDIX.DAT", t));
  PlayerRecord me = Player("Case", 5);
  ASSERT_TRUE(SavePlayerTable(dir / "CARDIX.DAT", t, me.Name, me));
  // The save was given the name in capitals but must write to the file it found in small letters,
  // or the nodes would split over two tables.
  EXPECT_FALSE(fs::exists(dir / "CARDIX.DAT")) << "no second file in other letters";
  EXPECT_EQ(Bytes(dir / "cardix.dat").substr(84 * 2 - 1, 4), "Case");

  // A node directory whose CARDIX.DAT links to a shared file.
  fs::create_directory(dir / "node2");
  fs::create_symlink("../cardix.dat", dir / "node2/CARDIX.DAT");
  PlayerTable t2;
  ASSERT_TRUE(LoadPlayerTable(dir / "node2/CARDIX.DAT", t2));
  PlayerRecord other = Player("Linked", 7);
  ASSERT_TRUE(SavePlayerTable(dir / "node2/CARDIX.DAT", t2, other.Name, other));
  EXPECT_TRUE(fs::is_symlink(dir / "node2/CARDIX.DAT")) << "the link stays";
  PlayerTable shared;
  ASSERT_TRUE(LoadPlayerTable(dir / "cardix.dat", shared));
  // The row saved through the link, with 7, sorts above Case with 5, so both paths work on one
  // table.
  EXPECT_EQ(shared.Row(2).Name, Pad("Linked", 25));
  EXPECT_EQ(shared.Row(3).Name, Pad("Case", 25));
}

TEST(PlayerFileFailure, NothingIsWrittenWhereItCannotBe) {
  TempDir dir;
  // No such directory.
  std::string missing = dir / "no/such/dir/CARDIX.DAT";
  PlayerTable t = EmptyTable();
  PlayerRecord me = Player("Me", 1);
  EXPECT_FALSE(CreatePlayerFile(missing, kToday));
  EXPECT_FALSE(LoadPlayerTable(missing, t));
  EXPECT_FALSE(SavePlayerTable(missing, t, me.Name, me));
  EXPECT_FALSE(StartNewMonth(missing, t, kToday));
  // The calls fail without making the missing directories on the way.
  EXPECT_FALSE(fs::exists(dir / "no"));

  // A name that is a directory: it cannot be read or replaced, and the
  // table in memory stays as it was.
  std::string taken = dir / "TAKEN.DAT";
  fs::create_directory(taken);
  EXPECT_FALSE(LoadPlayerTable(taken, t));
  EXPECT_TRUE(CreatePlayerFile(taken, kToday)) << "it exists: left alone";
  EXPECT_FALSE(SavePlayerTable(taken, t, me.Name, me));
  // Me is not in the table, so a save that fails leaves the caller's memory unchanged and can be
  // tried again.
  EXPECT_TRUE(t.Row(2).IsEmpty());
  EXPECT_FALSE(StartNewMonth(taken, t, kToday));
  EXPECT_TRUE(fs::is_directory(taken));
  // A lock file may remain, but a temporary or pending file left by a failed call would show up
  // here.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().filename() == "TAKEN.DAT" || e.path().extension() == ".LCK")
        << "left behind: " << e.path();
}

TEST(PlayerFileLock, LivesBesideTheFile) {
  TempDir dir;
  ASSERT_TRUE(CreatePlayerFile(dir / "CARDIX.DAT", kToday));
  // The lock's name replaces the extension of the data file; a name without one, as below, has
  // .LCK added.
  EXPECT_TRUE(fs::exists(dir / "CARDIX.LCK"));
  ASSERT_TRUE(CreatePlayerFile(dir / "scores", kToday));
  EXPECT_TRUE(fs::exists(dir / "scores.LCK"));
}

}  // namespace
}  // namespace game
