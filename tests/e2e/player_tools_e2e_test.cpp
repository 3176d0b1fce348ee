// The player tools of the built program: the month's table as text, a
// rename and a removal, each under the data file's lock and logged, and
// what each refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

// Both bulletin names are NONE. As in the score file tests' Config, the 5 and the 3 are the games
// a day and the days a visit. SetUp writes no door.sys, so the tools have to work without a drop
// file.
const std::string kConfig = "door.sys\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";

// The one day mark, 20, agrees with the last-on date 12-20-2026, so each row is consistent in
// itself.
DataRecord Player(const std::string& name, float total, float best) {
  return {Padded25(name), "12-20-2026", total, best, "12-01-2026", DayMarks(31, {20})};
}

// Sized 51 so that r[k] is row k of the file; element 0 is left as it is. Rows 2 to 4 stand in
// falling order of month total: 300, 200, 100. The tests also compare the file with this table's
// bytes, so it must come out the same at each call.
std::vector<DataRecord> Table() {
  std::vector<DataRecord> r(51);
  for (int k = 1; k <= 50; ++k)
    r[k] = {Padded25("No One Yet"), "12-01-2026", 0, 0, "12-01-2026", DayMarks(31)};
  // Row 1 is last month's champion. This name is stored with one blank, while StoredName puts
  // three between the words (ALICE   ADAMS), so both spacings occur in the table.
  r[1] = Player("OLD CHAMP", 900, 200);
  r[2] = Player(StoredName("ALICE ADAMS"), 300, 120);
  r[3] = Player(StoredName("BOB BROWN"), 200, 90);
  r[4] = Player(StoredName("CAROL CLARK"), 100, 100);
  return r;
}

// GoogleTest builds a new fixture for each test, so no test sees the files another one changed.
class PlayerToolsTest : public testing::Test {
 protected:
  // Each stream is a temporary, closed at the end of its statement, so both files are complete
  // before a program runs.
  void SetUp() override {
    std::ofstream(dir_.path() + "/cardix.cfg") << kConfig;
    std::ofstream(dir_.path() + "/CARDIX.DAT", std::ios::binary) << DataFileBytes(Table());
  }
  // The program with `words`, in the directory; its standard output and
  // error together.
  std::string Run(const std::string& words, int& status) {
    // The words reach the shell as they are: a name with blanks needs its own quotes, and a $(...)
    // in them is run. The cd lets a test name cardix.cfg without a path.
    return RunCommand(
        "cd " + Quoted(dir_.path()) + " && " + Quoted(CARDIX_PROGRAM) + " " + words + " 2>&1",
        status);
  }
  // Parsed from the disk at each call, so rows fetched before a command do not show its change.
  std::vector<DataRecord> Rows() { return ParseDataFile(dir_.Read("CARDIX.DAT")); }

  SharedDir dir_{"player-tools"};
};

TEST_F(PlayerToolsTest, PlayersShowsTheMonthsTable) {
  int status = -1;
  // The whole output is compared, so the empty rows 5 to 50 must not be listed and nothing may
  // appear on standard error.
  EXPECT_EQ(Run("--players cardix.cfg", status),
            dir_.path() +
                "/CARDIX.DAT\n"
                "The month begun 12-01-2026\n"
                "Row  Name                       Month total  Best day  Last on\n"
                "  1  OLD CHAMP                          900       200  12-20-2026  (last month's "
                "champion)\n"
                "  2  ALICE   ADAMS                      300       120  12-20-2026\n"
                "  3  BOB   BROWN                        200        90  12-20-2026\n"
                "  4  CAROL   CLARK                      100       100  12-20-2026\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir_.Read("CARDIX.DAT"), DataFileBytes(Table()));  // only read
}

TEST_F(PlayerToolsTest, RenameAndRemoveChangeOneRowAndAreLogged) {
  int status = -1;
  // The old name as --players shows it, or in any letter case and spacing.
  EXPECT_EQ(Run("--rename-player cardix.cfg 'bob brown' 'ROBERT BROWN'", status),
            "cardix: renamed \"BOB   BROWN\" to \"ROBERT BROWN\" (row 3) in " + dir_.path() +
                "/CARDIX.DAT\n");
  EXPECT_EQ(status, 0);
  std::vector<DataRecord> rows = Rows();
  std::vector<DataRecord> want = Table();
  // The new name is stored as typed, with its single blank, not in StoredName's spacing.
  want[3].name = Padded25("ROBERT BROWN");
  for (int k = 1; k <= 50; ++k) {
    EXPECT_EQ(rows[k].name, want[k].name) << k;
    EXPECT_EQ(rows[k].total, want[k].total) << k;
    EXPECT_EQ(rows[k].marks, want[k].marks) << k;
  }

  // Works on the file the rename left, so a failure above can show up here too.
  EXPECT_EQ(Run("--remove-player cardix.cfg 'ALICE   ADAMS'", status),
            "cardix: removed \"ALICE   ADAMS\" (row 2, month total 300) in " + dir_.path() +
                "/CARDIX.DAT\n");
  EXPECT_EQ(status, 0);
  rows = Rows();
  // The removal closes the gap: rows 3 and 4 move up to 2 and 3, and row 4 becomes an empty one.
  // The champion's row stays.
  EXPECT_EQ(rows[1].name, Padded25("OLD CHAMP"));
  EXPECT_EQ(rows[2].name, Padded25("ROBERT BROWN"));
  EXPECT_EQ(rows[3].name, Padded25(StoredName("CAROL CLARK")));
  EXPECT_EQ(rows[4].name, Padded25("No One Yet"));
  EXPECT_EQ(rows[50].name, Padded25("No One Yet"));

  const std::string log = dir_.Read("CARDIX.LOG");
  EXPECT_NE(log.find("player tool: renamed \"BOB   BROWN\" to \"ROBERT BROWN\" (row 3)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("player tool: removed \"ALICE   ADAMS\" (row 2, month total 300)\n"),
            std::string::npos)
      << log;
  // The lock file beside the data file was taken; no temporary file stays.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/CARDIX.LCK"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/CARDIX.DAT.TMP"));
}

TEST_F(PlayerToolsTest, RefusalsChangeNothing) {
  const std::string path = dir_.path() + "/CARDIX.DAT";
  // Names are matched without regard to letter case or the number of blanks, so 'bob  brown'
  // collides with row 3. The name that is too long has 30 characters. printf makes a real escape
  // byte, which the message shows as a blank.
  struct Case {
    std::string words, said;
  } cases[] = {
      {"--rename-player cardix.cfg NOBODY X",
       "cardix: no player is named \"NOBODY\" (see cardix --players)\n"},
      {"--rename-player cardix.cfg 'ALICE ADAMS' 'bob  brown'",
       "cardix: \"bob  brown\" is refused: row 3 is named so already\n"},
      {"--rename-player cardix.cfg 'ALICE ADAMS' 'A NAME LONGER THAN TWENTY-FIVE'",
       "cardix: \"A NAME LONGER THAN TWENTY-FIVE\" is refused: a name holds at most 25 "
       "characters\n"},
      {"--rename-player cardix.cfg 'ALICE ADAMS' \"$(printf 'X\\033[2J')\"",
       "cardix: \"X [2J\" is refused: a name cannot hold control characters\n"},
      {"--rename-player cardix.cfg 'ALICE ADAMS' 'No One Yet'",
       "cardix: \"No One Yet\" is refused: a name beginning \"No One\" reads as an empty row\n"},
      {"--remove-player cardix.cfg 'No One Yet'",
       "cardix: no player is named \"No One Yet\" (see cardix --players)\n"},
      {"--remove-player cardix.cfg",
       "cardix: usage: cardix --remove-player CONFIGFILE NAME (a name with blanks in quotes, as "
       "the BBS gives it)\n"},
      {"--rename-player cardix.cfg A B C",
       "cardix: usage: cardix --rename-player CONFIGFILE OLD NEW (a name with blanks in quotes, "
       "as the BBS gives it)\n"},
      {"--players missing.cfg",
       "cardix: missing.cfg: No such file or directory: name the door's configuration file\n"},
  };
  // The cases share one directory, so the bytes are checked after each: a change let through would
  // give the next case another table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    int status = -1;
    EXPECT_EQ(Run(c.words, status), c.said);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dir_.Read("CARDIX.DAT"), DataFileBytes(Table()));
  }
  // A refused command leaves no line in the log either.
  EXPECT_EQ(dir_.Read("CARDIX.LOG"), "");

  // No data file, or one that holds no table.
  std::filesystem::remove(path);
  int status = -1;
  EXPECT_EQ(Run("--players cardix.cfg", status),
            "cardix: there is no " + path + ": no day has been saved in this directory yet\n");
  EXPECT_EQ(status, 1);
  // Five bytes where a table should be: the tool must refuse them and leave them as they are.
  std::ofstream(path) << "short";
  EXPECT_EQ(Run("--remove-player cardix.cfg X", status),
            "cardix: " + path + " holds no table of players\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dir_.Read("CARDIX.DAT"), "short");
}

}  // namespace
}  // namespace e2e
