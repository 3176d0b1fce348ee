// The month end: both bulletins byte for byte against expected files, their
// widths on screen, writing them (and failing to), saving a day and the
// closing of a visit.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "door/door.h"
#include "game/calendar.h"
#include "game/month_end.h"
#include "game/play_screen.h"
#include "game/player_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/door_parts.h"
#include "tests/support/output_harness.h"
#include "tests/support/test_files.h"
#include "text/text_helpers.h"

namespace game {
namespace {

namespace fs = std::filesystem;

using testing_support::TempDir;

// Compares the month-end output built from a VisitState with expected files, then runs the
// writing, saving and closing calls on real files in a temporary directory. Two hand-built visits,
// one with players and one as for a new file, feed the comparisons of text, width and web page.
// The saving tests take another path: a player file is seeded on disk, a caller's visit is loaded
// from it, the call under test runs, and the file is loaded again to see what reached it. Seeding
// must come first, since the caller is looked up in the seeded table. The screen tests read a
// local screen instead.
std::string Fixture(const std::string& name) {
  auto bytes = platform::ReadWholeFile(std::string(CARDIX_FIXTURES) + "/bulletins/" + name);
  EXPECT_TRUE(bytes) << name;
  return bytes.value_or("");
}

// The last line gets its line end too, so an expected file has to finish with a carriage return
// and line feed.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// A line as it shows on the screen: the colour codes "@X" and two
// hexadecimal digits take no room.
std::string Shown(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // Both digits must exist before they are looked at. A code cut short at the end of the line is
    // not skipped, so it stays in the result and counts as width.
    if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size() &&
        std::isxdigit(static_cast<unsigned char>(line[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(line[i + 3]))) {
      // Three here and one from the loop's own step pass the four characters of a code, so
      // "@X0EAb" shows as "Ab".
      i += 3;
      continue;
    }
    out += line[i];
  }
  return out;
}

// Marks with the first `played` days played in a month of `days` days.
std::string Marks(int played, int days = 30) {
  // The result has 31 characters whatever the month: Marks(4) is four '2', twenty-six '0' and one
  // '1'. Neither played nor the difference may go negative, so played must lie between 0 and days,
  // and days must not pass 31.
  return std::string(played, '2') + std::string(days - played, '0') + std::string(31 - days, '1');
}

PlayerRecord Player(const std::string& name, const std::string& date, float total,
                    const std::string& marks) {
  PlayerRecord r = PlayerRecord::Empty("06-01-2024");
  r.Name = text::FixedWidth(name, 25);
  r.LastOnDate = date;
  r.MonthTotal = total;
  r.DayMarks = marks;
  return r;
}

// A new file's table, as created on June 10th.
VisitState NewFileVisit() {
  VisitState v;
  for (PlayerRecord& r : v.table.rows) r = PlayerRecord::Empty("06-10-2024");
  // Read after the loop has filled the rows, so the champion carries the name an empty record has.
  v.ChampionName = v.table.Row(1).Name;
  v.ChampionTotal = 0;
  return v;
}

// Players in the order they reached their totals, sorted as a save sorts:
// the two 90s keep their order, a player without a played day averages
// his total.
VisitState PlayersVisit() {
  VisitState v = NewFileVisit();
  // Row 1 is the champion's and the players start at row 2. They are entered out of order of
  // total, so the sort below has work to do.
  v.table.Row(1) = Player("Zed Champion", "06-01-2024", 1234, Marks(20));
  v.ChampionName = v.table.Row(1).Name;
  v.ChampionTotal = 1234;
  v.table.Row(2) = Player("Dan Dare", "06-02-2024", 40, Marks(0));
  v.table.Row(3) = Player("Bob Brown", "06-08-2024", 90, Marks(3));
  v.table.Row(4) = Player("Ann Leeds", "06-09-2024", 150, Marks(4));  // 150 / 4: 37
  v.table.Row(5) = Player("Carol King", "06-09-2024", 90, Marks(2));
  // This total is far above the champion's 1234, yet the page still has to highlight row 1: the
  // sort ranks the players and leaves the champion alone. Marks(31, 31) leaves no '0' or '1' in
  // the string.
  v.table.Row(6) = Player("Fay Big", "06-09-2024", 12345, Marks(31, 31));
  v.table.Row(7) = Player("Eve Zero", "06-05-2024", 0, Marks(1));
  SortPlayerTable(v.table);
  return v;
}

TEST(Bulletins, ByteForByte) {
  struct Case {
    const char* name;
    VisitState v;
  } cases[] = {{"players", PlayersVisit()}, {"new_file", NewFileVisit()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Joined(PlainBulletinLines(c.v)), Fixture(std::string(c.name) + ".asc"));
    EXPECT_EQ(Joined(ColourBulletinLines(c.v)), Fixture(std::string(c.name) + ".ans"));
    // EscapeBulletin takes the colour lines and returns the whole text, line ends included, so its
    // result does not go through Joined.
    EXPECT_EQ(EscapeBulletin(ColourBulletinLines(c.v)), Fixture(std::string(c.name) + "_sgr.ans"));
  }
}

TEST(Bulletins, EveryLineIsSeventyFourOrFiveWideOnScreen) {
  for (const VisitState& v : {PlayersVisit(), NewFileVisit()}) {
    for (const auto& lines : {PlainBulletinLines(v), ColourBulletinLines(v)}) {
      ASSERT_EQ(lines.size(), 18u);
      for (size_t i = 0; i < lines.size(); ++i) {
        std::string shown = Shown(lines[i]);
        EXPECT_EQ(shown.size(), i >= 7 && i <= 16 ? 75u : 74u) << "line " << i + 1;
        // An '@' left over means a colour code that Shown did not recognise, which a caller would
        // see as text.
        EXPECT_EQ(shown.find('@'), std::string::npos) << "line " << i + 1;
      }
    }
  }
}

class MonthEndTest : public ::testing::Test {
 protected:
  MonthEndTest() : clock_(platform::MakeTimestamp(2024, 6, 10, 21, 30)), door_(clock_) {
    door_.Session().MinutesAtStart = 60;  // the caller's hour, started now
    door_.StartCallerTime();
  }
  // The visit with its data file in this test's own directory: tests that
  // run at once never share a data file or its lock.
  VisitState Here(VisitState v) {
    v.data_path = dir_ / "CARDIX.DAT";
    return v;
  }
  platform::FakeClock clock_;
  testing_support::TestDoor door_;
  TempDir dir_;
};

TEST_F(MonthEndTest, WritesBothBulletinsWholeOrNotAtAll) {
  VisitState v = Here(PlayersVisit());
  v.settings.AsciiBulletinPath = dir_ / "cardix.asc";
  v.settings.AnsiBulletinPath = dir_ / "cardix.ans";
  // The stream is a temporary, closed at the end of the statement, so the old text is on disk
  // before the new bulletin is written. Being longer, it would leave a tail behind if the file
  // were overwritten in place without being cut.
  std::ofstream(dir_ / "cardix.asc")
      << "last visit's bulletin, rather longer than the new one " << std::string(4000, 'x');
  WriteBulletins(door_, v);
  // A missing file reads as an empty text here, so it fails the comparison instead of stopping the
  // test.
  EXPECT_EQ(platform::ReadWholeFile(dir_ / "cardix.asc").value_or(""), Fixture("players.asc"));
  EXPECT_EQ(platform::ReadWholeFile(dir_ / "cardix.ans").value_or(""), Fixture("players.ans"));
}

TEST_F(MonthEndTest, TheAnsFileAndTheWebPageOnlyWhenNamed) {
  struct Case {
    const char* esc;
    const char* html;
    // The case that writes has to stay last: the directory is shared by the loop, and its files
    // would still be there for a case that expects none.
    bool written;
  } cases[] = {{"", "", false}, {"NONE", "none", false}, {"sgr.ans", "page.html", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.esc) + " " + c.html);
    VisitState v = Here(PlayersVisit());
    v.settings.AsciiBulletinPath = dir_ / "cardix.asc";
    v.settings.AnsiBulletinPath = "NONE";
    // An off value is passed on exactly as it is; joined to the directory it would become an
    // ordinary file name.
    v.settings.EscBulletinPath = *c.esc && c.written ? dir_ / c.esc : c.esc;
    v.settings.HtmlBulletinPath = *c.html && c.written ? dir_ / c.html : c.html;
    WriteBulletins(door_, v);
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "cardix.asc").value_or(""), Fixture("players.asc"));
    EXPECT_EQ(fs::exists(dir_ / "sgr.ans"), c.written);
    EXPECT_EQ(fs::exists(dir_ / "page.html"), c.written);
    // Looks in the working directory: an off value must not turn into a file called "NONE", and a
    // real path must be used as given.
    EXPECT_FALSE(fs::exists(c.esc) || fs::exists(c.html));
    if (!c.written) continue;
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "sgr.ans").value_or(""), Fixture("players_sgr.ans"));
    // The page from the same table, in the table's month, with the time it
    // was written.
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "page.html").value_or(""),
              HtmlBulletinPage(HtmlStandings(v, "06-10-2024 21:30")));
  }
}

TEST(HtmlStandings, TheSameTableInItsMonth) {
  VisitState v = PlayersVisit();
  HtmlBulletin page = HtmlStandings(v, "06-10-2024 21:30");
  EXPECT_EQ(page.subtitle, "Standings for June 2024");
  EXPECT_EQ(page.highlight, "Zed Champion");
  EXPECT_EQ(page.highlight_detail, "with 1234 points");
  ASSERT_EQ(page.rows.size(), 10u);
  // The columns are name, last visit, total, days played and average. 150 over 4 days is 37.5,
  // shown as 37, and the padding of the stored name is gone.
  const std::vector<std::string> ann = {"Ann Leeds", "06-09-2024", "150", "4", "37"};
  const std::vector<std::string> dan = {"Dan Dare", "06-02-2024", "40", "0", "40"};
  const std::vector<std::string> empty = {"No One Yet", "06-10-2024", "0", "0", "0"};
  EXPECT_EQ(page.rows[1], ann);
  EXPECT_EQ(page.rows[4], dan);
  // Six players fill rows 0 to 5, so the last of the ten rows comes from an empty record.
  EXPECT_EQ(page.rows[9], empty);
  EXPECT_EQ(page.footer, "Written 06-10-2024 21:30");
  // A first record without a readable start date: no month rather than a wrong one.
  v.table.Row(1).StartDate = "13-01-2024";
  // Month 13 has no name, and the whole subtitle is dropped rather than showing the year alone.
  EXPECT_EQ(HtmlStandings(v, "").subtitle, "");
}

TEST_F(MonthEndTest, NoneTurnsABulletinOff) {
  for (const char* off : {"NONE", "none"}) {
    VisitState v = Here(NewFileVisit());
    v.settings.AsciiBulletinPath = off;
    v.settings.AnsiBulletinPath = dir_ / "only.ans";
    WriteBulletins(door_, v);
    EXPECT_FALSE(fs::exists(off));
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "only.ans").value_or(""), Fixture("new_file.ans"));
    // Without this the second pass could succeed on the file left by the first.
    fs::remove(dir_ / "only.ans");
  }
  // Any other spelling is a file name.
  VisitState v = Here(NewFileVisit());
  v.settings.AsciiBulletinPath = dir_ / "None";
  v.settings.AnsiBulletinPath = "NONE";
  WriteBulletins(door_, v);
  EXPECT_TRUE(fs::exists(dir_ / "None"));
}

TEST_F(MonthEndTest, ABulletinThatCannotBeWrittenLeavesTheVisitGoingOn) {
  VisitState v = Here(NewFileVisit());
  v.settings.AsciiBulletinPath = dir_ / "no/such/dir/cardix.asc";
  fs::create_directory(dir_ / "taken.ans");  // a directory where the file should be
  v.settings.AnsiBulletinPath = dir_ / "taken.ans";
  EXPECT_NO_THROW(WriteBulletins(door_, v));
  // The missing parent directories must not be created on the way to a failure.
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.ans"));
}

TEST_F(MonthEndTest, ABulletinLinkedIntoTheBbsStaysALink) {
  fs::create_directory(dir_ / "bbs");
  std::ofstream(dir_ / "bbs/bull5.asc") << "old";
  fs::create_symlink(dir_ / "bbs/bull5.asc", dir_ / "cardix.asc");
  VisitState v = Here(NewFileVisit());
  v.settings.AsciiBulletinPath = dir_ / "cardix.asc";
  v.settings.AnsiBulletinPath = "none";
  WriteBulletins(door_, v);
  // Putting a new file in the link's place would leave "old" in the linked file and turn the link
  // into a plain file, so both ends are checked.
  EXPECT_TRUE(fs::is_symlink(dir_ / "cardix.asc"));
  EXPECT_EQ(platform::ReadWholeFile(dir_ / "bbs/bull5.asc").value_or(""), Fixture("new_file.asc"));
}

// A caller in the middle of a visit on June 10th, table loaded from the file.
VisitState CallerVisit(const std::string& data_path) {
  // The table is loaded first because the leader, the caller's row and the caller's figures are
  // all taken from it.
  VisitState v;
  v.data_path = data_path;
  EXPECT_TRUE(LoadPlayerTable(data_path, v.table));
  v.Today = v.PlayDay = 10;
  v.month = 6;
  v.year = 2024;
  v.TopScorer = v.table.Row(2).Name;
  v.TopScore = v.table.Row(2).MonthTotal;  // as the start-up takes it
  bool found = false;
  v.CallerName = "Ann Leeds";
  v.CallerRow = FindCallerAtStart(v.table, v.CallerName, found);
  EXPECT_TRUE(found);
  const PlayerRecord& row = v.table.Row(v.CallerRow);
  // The visit works on its own copies of the caller's figures; a save has to bring them back to
  // the row.
  v.MonthTotal = row.MonthTotal;
  v.BestTurn = row.BestTurn;
  v.DayMarks = row.DayMarks;
  v.LastOnDate = row.LastOnDate;
  // Bulletins are off unless a test names a path, so the saving tests leave no other files behind.
  v.settings.AsciiBulletinPath = "NONE";
  v.settings.AnsiBulletinPath = "NONE";
  return v;
}

// A failed ASSERT leaves only this function, not the test that called it, and it needs a void
// return type.
void SeedFile(const std::string& path) {
  ASSERT_TRUE(CreatePlayerFile(path, "06-01-2024"));
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  for (PlayerRecord r : {Player("Bob Brown", "06-08-2024", 90, Marks(3)),
                         Player("Ann Leeds", "06-09-2024", 60, Marks(2))}) {
    // Best turns become 45 for Bob Brown and 30 for Ann Leeds. After both saves Bob is in row 2
    // with 90 and Ann in row 3 with 60, which the row numbers in the tests rely on.
    r.BestTurn = r.MonthTotal / 2;
    ASSERT_TRUE(SavePlayerTable(path, t, r.Name, r));
  }
}

TEST_F(MonthEndTest, SavingADayAddsItAndMovesTheCallerUp) {
  std::string path = dir_ / "CARDIX.DAT";
  SeedFile(path);
  VisitState v = CallerVisit(path);
  ASSERT_EQ(v.CallerRow, 3);
  v.DayTotal = 45;
  v.BestTurn = 45;
  v.AnotherDay = true;
  SaveDay(door_, v);
  EXPECT_EQ(v.MonthTotal, 105);
  EXPECT_EQ(v.DayTotal, 0);
  EXPECT_EQ(v.TopScore, 105);
  EXPECT_EQ(v.TopScorer, v.CallerName);
  EXPECT_EQ(v.DayMarks[9], '2');
  EXPECT_EQ(v.CallerRow, 2) << "found again after the sort";

  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  EXPECT_EQ(back.Row(2).Name, text::FixedWidth("Ann Leeds", 25));
  EXPECT_EQ(back.Row(2).MonthTotal, 105);
  EXPECT_EQ(back.Row(2).BestTurn, 45);
  EXPECT_EQ(back.Row(2).LastOnDate, "06-10-2024");
  EXPECT_EQ(back.Row(2).StartDate, "06-01-2024");
  EXPECT_EQ(back.Row(2).DayMarks, v.DayMarks);
  EXPECT_EQ(back.Row(3).Name, text::FixedWidth("Bob Brown", 25));
  EXPECT_TRUE(TurnUsed(back.Row(2).LastOnDate, "06-10-2024", back.Row(2).DayMarks, 10));
}

// The caller's row is looked up in the file by its stored name, whatever
// name the visit began with: every player is listed once.
TEST_F(MonthEndTest, BulletinsListTheCallerOnce) {
  std::string path = dir_ / "CARDIX.DAT";
  SeedFile(path);
  VisitState v = CallerVisit(path);
  v.CallerName = "Ann Lee";  // shorter than the row's stored name
  v.settings.AsciiBulletinPath = dir_ / "cardix.asc";
  WriteBulletins(door_, v);
  const std::string plain = platform::ReadWholeFile(dir_ / "cardix.asc").value_or("");
  size_t rows = 0;
  for (size_t at = plain.find("Ann Leeds"); at != std::string::npos;
       at = plain.find("Ann Leeds", at + 1))
    ++rows;
  EXPECT_EQ(rows, 1u) << plain;
}

TEST_F(MonthEndTest, OneGameWithoutPointsLeavesTheFileButWritesTheBulletins) {
  std::string path = dir_ / "CARDIX.DAT";
  SeedFile(path);
  std::string before = platform::ReadWholeFile(path).value_or("");
  VisitState v = CallerVisit(path);
  v.GamesThisTurn = 1;
  v.DayTotal = 0;
  v.QuitState = 0;
  v.settings.AsciiBulletinPath = dir_ / "cardix.asc";
  Ending(door_, v);
  EXPECT_EQ(platform::ReadWholeFile(path).value_or(""), before);
  EXPECT_TRUE(fs::exists(dir_ / "cardix.asc"));
  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  // Ann is still in row 3 with June 9th as her last visit and day 10 open.
  EXPECT_FALSE(TurnUsed(back.Row(3).LastOnDate, "06-10-2024", back.Row(3).DayMarks, 10))
      << "a second visit today is not refused";
}

TEST_F(MonthEndTest, EndingSavesTheDay) {
  std::string path = dir_ / "CARDIX.DAT";
  SeedFile(path);
  VisitState v = CallerVisit(path);
  v.GamesThisTurn = 3;
  v.DayTotal = 10;
  v.QuitState = 2;
  Ending(door_, v);
  PlayerTable back;
  ASSERT_TRUE(LoadPlayerTable(path, back));
  // 60 and 10 make 70, still below Bob Brown's 90, so the caller stays in row 3.
  EXPECT_EQ(back.Row(3).MonthTotal, 70);
  EXPECT_EQ(back.Row(3).DayMarks[9], '2');
}

TEST_F(MonthEndTest, ADataFileThatCannotBeWrittenLosesNothingElse) {
  std::string path = dir_ / "CARDIX.DAT";
  SeedFile(path);
  VisitState v = CallerVisit(path);
  // Removed only after the visit has loaded its table, since CallerVisit needs the file.
  fs::remove(path);
  fs::create_directory(path);  // the file's place taken: neither readable nor replaceable
  v.DayTotal = 45;
  EXPECT_NO_THROW(SaveDay(door_, v));
  EXPECT_EQ(v.MonthTotal, 105) << "the visit goes on with the caller's figures";
  // 105 would have moved the caller to row 2, but the failed save leaves the row number as it was.
  EXPECT_EQ(v.CallerRow, 3);
  EXPECT_TRUE(fs::is_directory(path));
}

TEST(MonthEndScreen, ScoresScreenShowsTheColourLines) {
  testing_support::OutputHarness h(testing_support::OutputHarness::Mode::kLocal);
  VisitState v = PlayersVisit();
  ShowScores(h.door, v);
  std::vector<std::string> lines = ColourBulletinLines(v);
  for (int row = 1; row <= 18; ++row) {
    // Screen rows count from 1 and the lines from 0. Only the line's own width is compared, as the
    // row goes on to the right of it.
    std::string want = Shown(lines[row - 1]);
    EXPECT_EQ(h.door.Screen().RowText(row).substr(0, want.size()), want) << "row " << row;
  }
}

// Names that read as macros or colour codes, as another caller's BBS may
// have stored them.
VisitState MacroNamesVisit() {
  VisitState v = NewFileVisit();
  v.table.Row(1) = Player("@X4F@BEEP@", "06-01-2024", 500, Marks(5));
  v.ChampionName = v.table.Row(1).Name;
  v.ChampionTotal = 500;
  v.table.Row(2) = Player("@HOMEPHONE@ @CITY@", "06-02-2024", 90, Marks(2));
  v.table.Row(3) = Player("@CLS@@X1F", "06-03-2024", 40, Marks(1));
  return v;
}

// Every form of the bulletin shows a name as it is stored: the plain one
// byte for byte, the "@X" one with each "@" of a name followed by the
// name's colour again, the .ans one with the name's bytes between its
// colours.
TEST(Bulletins, NamesStandAsTheyAreStored) {
  const VisitState v = MacroNamesVisit();
  const std::string plain = Joined(PlainBulletinLines(v));
  const std::string colour = Joined(ColourBulletinLines(v));
  const std::string ans = EscapeBulletin(ColourBulletinLines(v));
  const std::string red = "\x1b[1;31;40m", green = "\x1b[0;32;40m";
  struct Case {
    std::string stored, in_colour_file;
  } cases[] = {
      {"@X4F@BEEP@", "@@X0CX4F@@X0CBEEP@@X0C"},
      {"@HOMEPHONE@ @CITY@", "@@X0CHOMEPHONE@@X0C @@X0CCITY@@X0C"},
      {"@CLS@@X1F", "@@X0CCLS@@X0C@@X0CX1F"},
  };
  for (const Case& c : cases) {
    const std::string padded = text::FixedWidth(c.stored, 25);
    const std::string blanks(25 - c.stored.size(), ' ');
    EXPECT_NE(plain.find(" " + padded + " "), std::string::npos) << c.stored;
    EXPECT_NE(colour.find(c.in_colour_file + blanks), std::string::npos) << c.stored;
    EXPECT_NE(ans.find(padded), std::string::npos) << c.stored;
  }
  // The rows' names are followed by the frame's own colour as before.
  EXPECT_NE(colour.find(" @X0C@@X0CHOMEPHONE@@X0C @@X0CCITY@@X0C        @X02"), std::string::npos);
  EXPECT_NE(ans.find(red + text::FixedWidth("@HOMEPHONE@ @CITY@", 25) + " " + green),
            std::string::npos);
}

// The scores screen shows each name as stored, on the caller's screen and
// the sysop's: no macro runs (no clear, no bell, no caller's own data), no
// code in a name changes the colour.
TEST(MonthEndScreen, ScoresScreenShowsNamesAsStored) {
  testing_support::OutputHarness h(testing_support::OutputHarness::Mode::kRemote, 1);
  h.door.Session().HomePhone = "555-000-1111 ";
  h.door.Session().City = text::FixedWidth("VIEWERSVILLE", 24);
  const VisitState v = MacroNamesVisit();
  ShowScores(h.door, v);
  const std::string got = h.Received();
  EXPECT_EQ(got.find('\a'), std::string::npos);
  EXPECT_EQ(got.rfind('\f'), 0u) << "one clear, the screen's own";
  EXPECT_EQ(got.find("555-000-1111"), std::string::npos);
  EXPECT_EQ(got.find("VIEWERSVILLE"), std::string::npos);
  EXPECT_EQ(got.find("\x1b[1;37;44m"), std::string::npos) << "@X1F acted on";
  EXPECT_EQ(got.find("\x1b[1;37;41m"), std::string::npos) << "@X4F acted on";
  EXPECT_NE(
      got.find("\x1b[1;31;40m" + text::FixedWidth("@HOMEPHONE@ @CITY@", 25) + " \x1b[0;32;40m"),
      std::string::npos);
  // The sysop's screen: the same rows, in the names' light red.
  const struct {
    int row;
    std::string name;
  } rows[] = {{4, "@X4F@BEEP@"}, {8, "@HOMEPHONE@ @CITY@"}, {9, "@CLS@@X1F"}};
  for (const auto& r : rows) {
    const std::string text = h.door.Screen().RowText(r.row);
    const size_t at = text.find(r.name);
    ASSERT_NE(at, std::string::npos) << "row " << r.row << ": " << text;
    EXPECT_EQ(h.door.Screen().At(r.row, static_cast<int>(at) + 1).attr, 0x0C) << r.name;
  }
}

// The side panel's names (the top scorer, the caller) as they are stored.
TEST(MonthEndScreen, SidePanelShowsNamesAsStored) {
  testing_support::OutputHarness h(testing_support::OutputHarness::Mode::kRemote, 1);
  VisitState v = NewFileVisit();
  v.TopScorer = text::FixedWidth("@CLS@@BEEP@", 25);
  v.CallerName = text::FixedWidth("@X1F@USER@", 25);
  DrawSidePanel(h.door, v, 2024);
  const std::string got = h.Received();
  EXPECT_EQ(got.find('\a'), std::string::npos);
  EXPECT_EQ(got.find('\f'), std::string::npos);
  EXPECT_EQ(got.find("\x1b[1;37;44m"), std::string::npos);
  EXPECT_EQ(h.door.Screen().RowText(14).substr(53, 25), v.TopScorer);
  EXPECT_EQ(h.door.Screen().RowText(16).substr(53, 25), v.CallerName);
}

// The save repaints the side panel's leader only when the day's month
// total passes the top score there (the points of a game cut off in play,
// which no end of a game has counted yet), and never once the door is
// closing: the end's message and the goodbye are on the screen then.
TEST(MonthEndScreen, SavingShowsTheCallerWhoTookTheLeadOnlyWhenTheSavePassesIt) {
  struct Case {
    const char* what;
    float top_score;  // as the panel has it before the save
    bool caller_leads;
    bool closing;
    bool repainted;
  } cases[] = {
      {"the save passes Bob's 90", 90, false, false, true},
      {"the end of the game made the caller leader already", 105, true, false, false},
      {"the save passes Bob's 90 as the door closes", 90, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::OutputHarness h(testing_support::OutputHarness::Mode::kRemote);
    TempDir dir;
    std::string path = dir / "CARDIX.DAT";
    SeedFile(path);
    VisitState v = CallerVisit(path);
    DrawSidePanel(h.door, v, 2024);
    ASSERT_EQ(h.door.Screen().RowText(14).substr(53, 25), text::FixedWidth("Bob Brown", 25));
    h.Received();
    v.DayTotal = 45;  // 60 + 45
    v.TopScore = c.top_score;
    if (c.caller_leads) v.TopScorer = v.CallerName;
    if (c.closing) h.door.End().MarkClosing();
    SaveDay(h.door, v);
    EXPECT_EQ(v.TopScore, 105);
    EXPECT_EQ(v.TopScorer, v.CallerName);
    const std::string sent = h.Received();
    // The leader's name, in colour 9 at row 14, column 54.
    const std::string name_at = h.Esc("^[14;54f");
    EXPECT_EQ(sent.find(name_at) != std::string::npos, c.repainted) << sent;
    EXPECT_EQ(h.door.Screen().RowText(14).substr(53, 25) == text::FixedWidth("Ann Leeds", 25),
              c.repainted);
    if (c.repainted) {
      EXPECT_EQ(h.door.Screen().RowText(15).substr(53, 6), " 105  ");
    }
  }
}

TEST(MonthEndScreen, TroubleIsToldOnTheMessageLine) {
  testing_support::OutputHarness h(testing_support::OutputHarness::Mode::kLocal);
  TempDir dir;
  VisitState v = NewFileVisit();
  v.data_path = dir / "missing/CARDIX.DAT";
  v.DayTotal = 10;
  SaveDay(h.door, v);
  // The trailing blanks are part of the message and clear what a longer one left on the line.
  EXPECT_EQ(h.door.Screen().RowText(22).substr(41, 36), " Your Scores Could Not Be Saved !   ");
  v.settings.AsciiBulletinPath = "NONE";
  v.settings.AnsiBulletinPath = dir / "missing/cardix.ans";
  WriteBulletins(h.door, v);
  EXPECT_EQ(h.door.Screen().RowText(22).substr(41, 35), " Could Not Write ANSI Bulletin !   ");
  // The setting that failed before is switched off each time, so the message read next can only
  // come from the newly named path.
  v.settings.AnsiBulletinPath = "NONE";
  v.settings.HtmlBulletinPath = dir / "missing/cardix.html";
  WriteBulletins(h.door, v);
  EXPECT_EQ(h.door.Screen().RowText(22).substr(41, 35), " Could Not Write Web Bulletin !    ");
  v.settings.EscBulletinPath = dir / "missing/cardix.ans";
  v.settings.HtmlBulletinPath = "";
  WriteBulletins(h.door, v);
  EXPECT_EQ(h.door.Screen().RowText(22).substr(41, 35), " Could Not Write .ANS Bulletin !   ");
}

}  // namespace
}  // namespace game
