// The sysop's status line, cell by cell: rows 24 and 25 as text, and their
// colours as one letter per cell:
//   r  yellow on red (the node)      g  black on light grey
//   b  blue on light grey            x  light grey blinking on black
//   .  light grey on black (a cell the status line never writes)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "platform/clock.h"
#include "tests/support/door_parts.h"

namespace {

using platform::MakeTimestamp;

// An 80-column row with texts placed at 1-based columns.
std::string RowWith(const std::vector<std::pair<int, std::string>>& pieces) {
  std::string row(80, ' ');
  // Columns are 1-based, so column 40 is index 39. The replaced stretch is as long as the text,
  // which keeps the row at 80 as long as no piece runs past the end.
  for (const auto& [col, text] : pieces) row.replace(col - 1, text.size(), text);
  return row;
}

// A colour row from runs of letters: {count, letter}, ending in column 80.
std::string Colours(const std::vector<std::pair<int, char>>& runs) {
  std::string row;
  for (const auto& [n, c] : runs) row.append(n, c);
  return row;
}

// Sets up a remote ANSI caller on node 12 with the fake clock at 14:37, the state from which the
// tests change single fields before they call StatusLine and read the cells back.
class StatusLineTest : public ::testing::Test {
 protected:
  StatusLineTest() : clock_(MakeTimestamp(2024, 5, 10, 14, 37, 12)), door_(clock_) {
    door_.SetUpLocalScreen();
    door::DoorSession& s = door_.Session();
    s.NetworkMode = 1;
    s.NodeNumber = 12;
    s.Line = door::LineMode::kRemote;
    s.PortSpeed = 2400;
    s.UserName = "JOHN DOE";
    s.PrinterOn = false;
    s.PageBell = true;
    s.CallerAlarm = false;
    s.Graphics = door::GraphicsMode::kAnsi;
    s.MinutesLeft = 45;
    // The name brings its own trailing space and another one precedes the version, hence the two
    // spaces in the expected row 25.
    s.DoorName = "Cardix ";
    s.DoorVersion = "V5.00";
    s.TimeEntered = "14:02";
  }

  std::string Text(int row) { return door_.Screen().RowText(row); }
  std::string ColourLetters(int row) {
    std::string out;
    for (int col = 1; col <= 80; ++col) {
      // The high digit is the background and the low one the text colour; 0x87 is 0x07 with the
      // blink bit. An attribute outside these five becomes '?', which matches no expected row.
      switch (door_.Screen().At(row, col).attr) {
        case 0x4E:
          out += 'r';
          break;
        case 0x70:
          out += 'g';
          break;
        case 0x71:
          out += 'b';
          break;
        case 0x87:
          out += 'x';
          break;
        case 0x07:
          out += '.';
          break;
        default:
          out += '?';
          break;
      }
    }
    return out;
  }

  // Declared before door_, which is built on it: members are constructed in the order of their
  // declaration.
  platform::FakeClock clock_;
  testing_support::TestDoor door_;
};

// Name and version, 13 characters, are centred in the 48 columns from 15 to 62: (48 - 13) / 2
// gives 17 blanks, so they start at column 32.
const std::string kRow25Plain =
    RowWith({{1, " Gateline 4.0B"}, {32, "Cardix  V5.00"}, {68, "14:02"}, {74, "14:37"}});

TEST_F(StatusLineTest, FullLayout) {
  door_.Out().StatusLine();
  EXPECT_EQ(
      Text(24),
      RowWith({{1, "12 (2400) JOHN DOE"}, {40, "(B)"}, {46, "(GR)"}, {62, "Timeleft :  45"}}));
  // Two red cells for the node, grey up to column 79, and column 80 left as it was.
  EXPECT_EQ(ColourLetters(24), Colours({{2, 'r'}, {77, 'g'}, {1, '.'}}));
  EXPECT_EQ(Text(25), kRow25Plain);
  EXPECT_EQ(ColourLetters(25), Colours({{14, 'b'}, {65, 'g'}, {1, '.'}}));
}

TEST_F(StatusLineTest, Row24Fields) {
  struct Case {
    const char* what;
    void (*set)(door::DoorSession&);
    std::string row;
    std::string colours;
  };
  const std::string grey_rest = Colours({{77, 'g'}, {1, '.'}});
  // A one-digit node is padded to two cells, and without a network those cells are blank and grey.
  // The long name has 33 characters and ends in column 43, so (B) and (GR) follow it directly
  // instead of standing at 40 and 46, while Timeleft keeps column 62.
  const std::vector<Case> cases = {
      {"single-digit node", [](door::DoorSession& s) { s.NodeNumber = 3; },
       RowWith({{1, "3  (2400) JOHN DOE"}, {40, "(B)"}, {46, "(GR)"}, {62, "Timeleft :  45"}}),
       Colours({{2, 'r'}}) + grey_rest},
      {"no network", [](door::DoorSession& s) { s.NetworkMode = 0; },
       RowWith({{3, " (2400) JOHN DOE"}, {40, "(B)"}, {46, "(GR)"}, {62, "Timeleft :  45"}}),
       Colours({{79, 'g'}, {1, '.'}})},
      {"local caller", [](door::DoorSession& s) { s.Line = door::LineMode::kLocal; },
       RowWith({{1, "12 (Local) JOHN DOE"}, {40, "(B)"}, {46, "(GR)"}, {62, "Timeleft :  45"}}),
       Colours({{2, 'r'}}) + grey_rest},
      {"all flags",
       [](door::DoorSession& s) {
         s.PrinterOn = true;
         s.CallerAlarm = true;
       },
       RowWith({{1, "12 (2400) JOHN DOE"}, {40, "(PBA)"}, {46, "(GR)"}, {62, "Timeleft :  45"}}),
       Colours({{2, 'r'}}) + grey_rest},
      {"no flags, AVATAR",
       [](door::DoorSession& s) {
         s.PageBell = false;
         s.Graphics = door::GraphicsMode::kAvatar;
       },
       RowWith({{1, "12 (2400) JOHN DOE"}, {40, "()"}, {46, "(AVT)"}, {62, "Timeleft :  45"}}),
       Colours({{2, 'r'}}) + grey_rest},
      {"plain text", [](door::DoorSession& s) { s.Graphics = door::GraphicsMode::kPlain; },
       RowWith({{1, "12 (2400) JOHN DOE"}, {40, "(B)"}, {46, "(NGR)"}, {62, "Timeleft :  45"}}),
       Colours({{2, 'r'}}) + grey_rest},
      {"unknown graphics", [](door::DoorSession& s) { s.Graphics = door::GraphicsMode::kOther; },
       RowWith({{1, "12 (2400) JOHN DOE"}, {40, "(B)"}, {46, "()"}, {62, "Timeleft :  45"}}),
       Colours({{2, 'r'}}) + grey_rest},
      {"minutes left", [](door::DoorSession& s) { s.MinutesLeft = 1439; },
       RowWith({{1, "12 (2400) JOHN DOE"}, {40, "(B)"}, {46, "(GR)"}, {62, "Timeleft :  1439"}}),
       Colours({{2, 'r'}}) + grey_rest},
      {"name past column 40",
       [](door::DoorSession& s) { s.UserName = "A VERY LONG NAME OF THIRTY-TWO CH"; },
       RowWith({{1, "12 (2400) A VERY LONG NAME OF THIRTY-TWO CH(B)(GR)"}, {62, "Timeleft :  45"}}),
       Colours({{2, 'r'}}) + grey_rest},
  };
  for (const auto& c : cases) {
    door::DoorSession saved = door_.Session();
    c.set(door_.Session());
    door_.Out().StatusLine();
    EXPECT_EQ(Text(24), c.row) << c.what;
    EXPECT_EQ(ColourLetters(24), c.colours) << c.what;
    EXPECT_EQ(Text(25), kRow25Plain) << c.what;
    // Puts the fixture's values back, so that a case differs from them in its own fields alone.
    // The screen is not cleared: after 1439 minutes the next row must also blank the leftover 39.
    door_.Session() = saved;
  }
}

TEST_F(StatusLineTest, Row25ExitFlagsAndDoorName) {
  struct Case {
    const char* what;
    // -1 stands for a flag that is set, 0 for one that is not; the loop turns them into bools.
    float exit, next;
    std::string door_name;
    std::string row;
    std::string colours;
  };
  // Column 73 lies between the two times. One flag fills it and the clock stays at 74; with both,
  // X and N take 73 and 74 and the clock moves to 75, ending at 79. The short name makes 8
  // characters, so (48 - 8) / 2 = 20 blanks put it at column 35, while 42 + 1 + 5 characters fill
  // the 48 columns.
  const std::vector<Case> cases = {
      {"exit", -1, 0, "Cardix ",
       RowWith({{1, " Gateline 4.0B"}, {32, "Cardix  V5.00"}, {68, "14:02X14:37"}}),
       Colours({{14, 'b'}, {58, 'g'}, {1, 'x'}, {6, 'g'}, {1, '.'}})},
      {"next", 0, -1, "Cardix ",
       RowWith({{1, " Gateline 4.0B"}, {32, "Cardix  V5.00"}, {68, "14:02N14:37"}}),
       Colours({{14, 'b'}, {58, 'g'}, {1, 'x'}, {6, 'g'}, {1, '.'}})},
      {"both", -1, -1, "Cardix ",
       RowWith({{1, " Gateline 4.0B"}, {32, "Cardix  V5.00"}, {68, "14:02XN14:37"}}),
       Colours({{14, 'b'}, {58, 'g'}, {2, 'x'}, {5, 'g'}, {1, '.'}})},
      {"short name centred", 0, 0, "Ab",
       RowWith({{1, " Gateline 4.0B"}, {35, "Ab V5.00"}, {68, "14:02 14:37"}}),
       Colours({{14, 'b'}, {65, 'g'}, {1, '.'}})},
      {"48 characters: no spaces", 0, 0, std::string(42, 'D'),
       RowWith({{1, " Gateline 4.0B" + std::string(42, 'D') + " V5.00"}, {68, "14:02 14:37"}}),
       Colours({{14, 'b'}, {65, 'g'}, {1, '.'}})},
  };
  for (const auto& c : cases) {
    door_.Session().SysopExit = c.exit == -1;
    door_.Session().SysopNext = c.next == -1;
    door_.Session().DoorName = c.door_name;
    door_.Out().StatusLine();
    EXPECT_EQ(Text(25), c.row) << c.what;
    EXPECT_EQ(ColourLetters(25), c.colours) << c.what;
  }
}

// An overlong text is cut at column 79: the status rows never wrap or scroll.
TEST_F(StatusLineTest, LongTextsStayOnTheirRow) {
  door_.Session().UserName = std::string(90, 'N');
  door_.Session().DoorName = std::string(80, 'D');
  door_.Out().StatusLine();
  // The 10 characters before the name leave room for 69 of the 90 N's up to column 79; on row 25,
  // 14 + 65 gives the same limit.
  EXPECT_EQ(Text(24), "12 (2400) " + std::string(69, 'N') + " ");
  EXPECT_EQ(Text(25), " Gateline 4.0B" + std::string(65, 'D') + " ");
  // Had writing row 25 scrolled the screen, the text of row 24 would show up here.
  EXPECT_EQ(Text(23), std::string(80, ' '));
}

// The main window gets its cursor back, shown, with its colour unchanged.
TEST_F(StatusLineTest, MainWindowLeftAsItWas) {
  door_.Screen().WinSetAttribute(1, 0x1E);
  door_.Screen().WinSetCursor(1, 7, 33);
  // Hidden first, so the check below passes only if StatusLine shows the cursor.
  door_.Screen().SetCursorVisible(false);
  door_.Out().StatusLine();
  int row = 0, col = 0;
  door_.Screen().WinGetCursor(1, row, col);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 33);
  EXPECT_EQ(door_.Screen().CursorRow(), 7);
  EXPECT_EQ(door_.Screen().CursorCol(), 33);
  EXPECT_TRUE(door_.Screen().CursorVisible());
  EXPECT_EQ(door_.Screen().WinGetAttribute(1), 0x1E);
  // Printing shows that the next text still lands at the window's old place and in its own colour,
  // which differs from those of the status rows.
  door_.PrintLocal("x", 0);
  EXPECT_EQ(door_.Screen().At(7, 33).ch, 'x');
  EXPECT_EQ(door_.Screen().At(7, 33).attr, 0x1E);
}

// The rows are laid out again whenever a field they show has changed since
// the last text: each change shows at the next one.
TEST_F(StatusLineTest, EachChangedFieldShowsAtTheNextText) {
  struct Case {
    const char* what;
    void (*set)(door::DoorSession&, platform::FakeClock&);
    int row, col;
    std::string text;
  };
  // The changes add up, since nothing is restored: the name case expects the speed set before it,
  // the hour case the new entry time. The order therefore matters. Trailing blanks in the texts
  // check that old characters are gone, such as the 2 of node 12 once the node is 7.
  const std::vector<Case> cases = {
      {"speed", [](door::DoorSession& s, platform::FakeClock&) { s.PortSpeed = 19200; }, 24, 1,
       "12 (19200) JOHN DOE "},
      {"name", [](door::DoorSession& s, platform::FakeClock&) { s.UserName = "JANE ROE"; }, 24, 1,
       "12 (19200) JANE ROE "},
      {"node", [](door::DoorSession& s, platform::FakeClock&) { s.NodeNumber = 7; }, 24, 1, "7 "},
      {"minutes", [](door::DoorSession& s, platform::FakeClock&) { s.MinutesLeft = 44; }, 24, 62,
       "Timeleft :  44 "},
      {"page bell", [](door::DoorSession& s, platform::FakeClock&) { s.PageBell = false; }, 24, 40,
       "()    (GR)"},
      {"door version", [](door::DoorSession& s, platform::FakeClock&) { s.DoorVersion = "V5.01"; },
       25, 32, "Cardix  V5.01"},
      {"time entered", [](door::DoorSession& s, platform::FakeClock&) { s.TimeEntered = "09:15"; },
       25, 68, "09:15 14:37"},
      {"hour",
       [](door::DoorSession&, platform::FakeClock& c) {
         c.Set(MakeTimestamp(2024, 5, 10, 15, 37, 0));
       },
       25, 68, "09:15 15:37"},
  };
  for (const auto& c : cases) {
    // Draws the old values first, so the second call has to notice the change by itself.
    door_.Out().StatusLine();
    c.set(door_.Session(), clock_);
    door_.Out().StatusLine();
    EXPECT_EQ(Text(c.row).substr(c.col - 1, c.text.size()), c.text) << c.what;
  }
}

// Redraws are skipped only when the rows already show what a redraw would
// write: a change of the clock or a field, or cells overwritten from
// elsewhere (a restored screen), are always brought back.
TEST_F(StatusLineTest, RedrawWheneverTheRowsDiffer) {
  door_.Out().StatusLine();
  clock_.Set(MakeTimestamp(2024, 5, 10, 14, 38, 0));
  door_.Out().StatusLine();
  // Index 73 is column 74, where the clock starts; the checks below begin one earlier to take in
  // the flag's cell.
  EXPECT_EQ(Text(25).substr(73, 5), "14:38");
  door_.Session().SysopExit = true;
  door_.Out().StatusLine();
  EXPECT_EQ(Text(25).substr(72, 6), "X14:38");
  door_.Session().SysopExit = false;
  door_.Out().StatusLine();
  EXPECT_EQ(Text(25).substr(72, 6), " 14:38");
  EXPECT_EQ(ColourLetters(25)[72], 'g');

  auto& cells = door_.Screen().Cells();
  // Row 24, column 11, the J of JOHN: (24 - 1) * 80 + (11 - 1). No field or clock change goes with
  // it, so comparing fields alone would skip the redraw and leave the # standing.
  cells[23 * 80 + 10] = {'#', 0x1F};
  door_.Out().StatusLine();
  EXPECT_EQ(Text(24).substr(10, 1), "J");
  EXPECT_EQ(door_.Screen().At(24, 11).attr, 0x70);
}

}  // namespace
