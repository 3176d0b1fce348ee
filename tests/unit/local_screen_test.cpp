// The local screen's windows: bytes written, cells and cursor expected.
// Each table is one feature; each row pushes bytes and states the result.
#include "drivers/local_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using drivers::LocalScreen;

// Rows and columns are 1-based screen positions handed straight to At, not offsets into a window,
// so a cell of the status window is named by row 24 or 25. An attr left at -1 skips the attribute
// check.
struct CellIs {
  int row, col;
  char ch;
  int attr = -1;  // -1: any
};
// The text is padded to the full 80 columns before it is compared, so stray characters to its
// right fail the row, and an empty text demands a wholly blank row. Attributes are not looked at
// here.
struct RowIs {
  int row;
  std::string text;  // the row starts with this; the rest is blank
};
// The tables fill this by position. A row may stop after col and take the defaults, but one that
// sets window or other must first give cells and rows, as {} when it has none.
struct Case {
  const char* name;
  std::string input;               // written to the window under test
  int row, col;                    // the cursor afterwards, 1-based
  std::vector<CellIs> cells = {};  // cells to look at
  std::vector<RowIs> rows = {};    // rows to look at
  int window = 1;                  // the window written to
  std::string other = "";          // written to the other window first
};

// The door's two windows: 1 is rows 1-23, 2 is rows 24-25, both with ANSI.
LocalScreen DoorScreen() {
  // Window 1 covers rows 1-23 and window 2 rows 24-25, both the full 80 columns. ANSI is switched
  // on for each window separately; without it an escape sequence is written out as text.
  LocalScreen s;
  s.WinDefine(1, 0, 1, 1, 23, 80);
  s.WinSetAnsi(1);
  s.WinDefine(2, 0, 24, 1, 25, 80);
  s.WinSetAnsi(2);
  return s;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The text must be at most 80 bytes long: the subtraction is unsigned and would wrap to a huge
// count for a longer one.
std::string Padded(const std::string& s) {
  return s + std::string(80 - s.size(), ' ');
}

// Each row gets a fresh screen, so no cursor, attribute or half-read sequence leaks from one row
// to the next. A failed ASSERT returns from this helper and skips the rest of its table, while a
// failed EXPECT lets the following rows run.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalScreen s = DoorScreen();
    int err = 0;
    // The other window is written first because the hardware cursor is expected in the window
    // written last; the reverse order would break the CursorRow and CursorCol checks below.
    if (!c.other.empty()) {
      err = s.WinWrite(c.window == 1 ? 2 : 1, c.other);
      ASSERT_EQ(err, 0);
    }
    err = s.WinWrite(c.window, c.input);
    ASSERT_EQ(err, 0);
    // Zero is not a valid 1-based position, so a cursor that is never filled in cannot match an
    // expected one.
    int row = 0, col = 0;
    err = s.WinGetCursor(c.window, row, col);
    EXPECT_EQ(row, c.row) << "cursor row";
    EXPECT_EQ(col, c.col) << "cursor column";
    EXPECT_EQ(s.CursorRow(), c.row) << "hardware cursor row";
    EXPECT_EQ(s.CursorCol(), c.col) << "hardware cursor column";
    for (const CellIs& e : c.cells) {
      const drivers::Cell& cell = s.At(e.row, e.col);
      // The cast keeps a byte above 0x7F from comparing as a negative number where plain char is
      // signed.
      EXPECT_EQ(cell.ch, static_cast<unsigned char>(e.ch)) << "at " << e.row << "," << e.col;
      if (e.attr >= 0) {
        EXPECT_EQ(cell.attr, e.attr) << "attribute at " << e.row << "," << e.col;
      }
    }
    for (const RowIs& e : c.rows) EXPECT_EQ(s.RowText(e.row), Padded(e.text)) << "row " << e.row;
  }
}

// In the first row the 80th character already moves the cursor to row 2, column 1. CR then changes
// nothing and LF goes on to row 3, which is why row 2 stays empty.
TEST(LocalScreenTest, ControlCharacters) {
  RunCases({
      {"80 characters, then CR LF, leave one empty row",
       std::string(80, 'a') + "\r\n",
       3,
       1,
       {},
       {{1, std::string(80, 'a')}, {2, ""}, {3, ""}}},
      {"CR goes to the left column", "abc\r", 1, 1, {}, {{1, "abc"}}},
      {"LF keeps the column", "abc\n", 2, 4, {}, {{1, "abc"}, {2, ""}}},
      {"BS in column 1 does nothing", "\b", 1, 1},
      {"BS erases nothing", "ab\b", 1, 2, {}, {{1, "ab"}}},
      {"BS then a character overwrites", "ab\bc", 1, 3, {}, {{1, "ac"}}},
      {"BEL is not shown", "a\ab", 1, 3, {}, {{1, "ab"}}},
      {"FF clears the main window only",
       "abc\n\x0c",
       1,
       1,
       {},
       {{1, ""}, {24, "status"}},
       1,
       "status"},
      {"FF in the status window clears rows 24 and 25",
       "x\x0c",
       24,
       1,
       {},
       {{24, ""}, {1, "main"}},
       2,
       "main"},
  });
}

// Stops lie every eight columns: 1, 9, 17 and so on to 73. After 71 characters the cursor is in
// column 72 and a tab reaches 73; after 72 it is in column 73, the next stop would be 81, and the
// cursor goes to column 1 of the next line instead.
TEST(LocalScreenTest, Tab) {
  RunCases({
      {"TAB from column 1 goes to column 9", "\t", 1, 9},
      {"TAB from column 2 goes to column 9", "a\t", 1, 9},
      {"TAB from column 9 goes to column 17", "\t\t", 1, 17},
      {"TAB writes nothing", "abc\r\t", 1, 9, {}, {{1, "abc"}}},
      {"TAB from column 72 goes to column 73", std::string(71, 'a') + "\t", 1, 73},
      {"TAB past the edge goes to the next line", std::string(72, 'a') + "\t", 2, 1},
      {"TAB past the edge on the bottom row scrolls",
       "\x1b[23;75Hz\t",
       23,
       1,
       {},
       {{22, std::string(74, ' ') + "z"}, {23, ""}}},
  });
}

// LF keeps the column, so the first row needs its CR before "last": 22 line feeds bring the cursor
// to row 23, "last" leaves it in column 5, and the final LF scrolls without moving it. "first"
// leaves at the top of the window. Attribute 0x17 is background 1 with foreground 7.
TEST(LocalScreenTest, Scrolling) {
  RunCases({
      {"LF on row 23 scrolls rows 1-23, the status rows stay",
       "first" + std::string(22, '\n') + "\rlast\n",
       23,
       5,
       {},
       {{1, ""}, {22, "last"}, {23, ""}, {24, "status"}},
       1,
       "status"},
      {"the row scrolled in has the window's attribute",
       "\x1b[23;1Hx\x1b[44m\n",
       23,
       2,
       {{22, 1, 'x', 0x07}, {23, 1, ' ', 0x17}, {23, 80, ' ', 0x17}}},
      {"writing past the end of row 23 scrolls",
       "\x1b[23;1H" + std::string(81, 'b'),
       23,
       2,
       {},
       {{22, std::string(80, 'b')}, {23, "b"}}},
      {"LF on row 25 scrolls the status window only",
       "one\r\ntwo\r\n",
       25,
       1,
       {},
       {{24, "two"}, {25, ""}, {1, "main"}},
       2,
       "main"},
  });
}

TEST(LocalScreenTest, WrapModes) {
  // With 75 letters and a space, "hello" starts in column 77, so four of its letters fit and the
  // "o" falls past column 80. Mode 0 leaves it split; mode 1 blanks columns 77-80 and puts the
  // whole word at the start of the next row, with the cursor in column 6.
  const std::string a75(75, 'a');
  RunCases({
      {"mode 0 breaks a word at the edge",
       a75 + " hello",
       2,
       2,
       {},
       {{1, a75 + " hell"}, {2, "o"}}},
      {"mode 1 carries the partial word down",
       "\x1b[7h" + a75 + " hello",
       2,
       6,
       {},
       {{1, a75}, {2, "hello"}}},
      {"mode 1 with a space in the last column moves nothing",
       "\x1b[7h" + std::string(79, 'a') + " x",
       2,
       2,
       {},
       {{1, std::string(79, 'a')}, {2, "x"}}},
      {"mode 1 without a space breaks as mode 0",
       "\x1b[7h" + std::string(81, 'a'),
       2,
       2,
       {},
       {{1, std::string(80, 'a')}, {2, "a"}}},
      {"mode 1 on the bottom row scrolls and carries",
       "\x1b[23;1H\x1b[7h" + a75 + " hello",
       23,
       6,
       {},
       {{22, a75}, {23, "hello"}}},
      {"the carried word keeps its colours",
       "\x1b[7h" + a75 + " \x1b[31mhello",
       2,
       6,
       {{2, 1, 'h', 0x04}, {1, 77, ' ', 0x04}}},
      {"ESC[l returns to mode 0",
       "\x1b[7h\x1b[l" + a75 + " hello",
       2,
       2,
       {},
       {{1, a75 + " hell"}, {2, "o"}}},
      {"ESC[5h is not mode 1", "\x1b[5h" + a75 + " hello", 2, 2, {}, {{2, "o"}}},
  });
}

// Positions in a sequence are screen positions forced into the window, not offsets from its
// corner: in the status window row 1 becomes 24, while row 25 stays 25. The 20-digit count is more
// than 64 bits can hold and must still act as a plain large count, stopping at row 1.
TEST(LocalScreenTest, CursorPositioning) {
  RunCases({
      {"ESC[5;10H", "\x1b[5;10H", 5, 10},
      {"ESC[H is the top left", "abc\x1b[H", 1, 1},
      {"ESC[;5H takes the missing row as 1", "\x1b[;5H", 1, 5},
      {"ESC[0;0f takes zeros as 1", "\x1b[9;9H\x1b[0;0f", 1, 1},
      {"ESC[30;1H is clamped to row 23", "\x1b[30;1H", 23, 1},
      {"ESC[10;99H is clamped to column 80", "\x1b[10;99H", 10, 80},
      {"ESC[1;1H in the status window is row 24", "\x1b[1;1H", 24, 1, {}, {}, 2},
      {"ESC[25;5H in the status window", "\x1b[25;5H", 25, 5, {}, {}, 2},
      {"ESC[2A", "\x1b[5;10H\x1b[2A", 3, 10},
      {"ESC[A moves one row", "\x1b[5;10H\x1b[A", 4, 10},
      {"ESC[0A moves one row", "\x1b[5;10H\x1b[0A", 4, 10},
      {"ESC[99A stops at the top", "\x1b[5;10H\x1b[99A", 1, 10},
      {"ESC[99B stops at row 23", "\x1b[5;10H\x1b[99B", 23, 10},
      {"ESC[3C", "\x1b[5;10H\x1b[3C", 5, 13},
      {"ESC[99C stops at column 80", "\x1b[5;10H\x1b[99C", 5, 80},
      {"ESC[99D stops at column 1", "\x1b[5;10H\x1b[99D", 5, 1},
      {"ESC[B in the status window stops at row 25", "\x1b[5B", 25, 1, {}, {}, 2},
      {"ESC[s and ESC[u", "\x1b[5;10H\x1b[s\x1b[1;1Hab\x1b[u", 5, 10, {}, {{1, "ab"}}},
      {"a long count neither overflows nor escapes the window",
       "\x1b[5;10H\x1b[99999999999999999999A", 1, 10},
  });
}

// Only parameter 2 makes J a clear, which also sends the cursor to the window's top left. ESC[K
// includes the cursor's own cell: from column 3 of "abcdef" it leaves "ab".
TEST(LocalScreenTest, Erasing) {
  RunCases({
      {"ESC[J writes the letter J", "ab\x1b[J", 1, 4, {}, {{1, "abJ"}}},
      {"ESC[0J writes the letter J", "\x1b[0J", 1, 2, {}, {{1, "J"}}},
      {"ESC[2J clears only the window",
       "abc\r\nxyz\x1b[2J",
       1,
       1,
       {},
       {{1, ""}, {2, ""}, {24, "status"}},
       1,
       "status"},
      {"ESC[2J in the status window leaves the main window",
       "x\x1b[2J",
       24,
       1,
       {},
       {{24, ""}, {1, "main"}},
       2,
       "main"},
      {"ESC[K blanks to the right edge, the cursor stays",
       "abcdef\x1b[1;3H\x1b[K",
       1,
       3,
       {},
       {{1, "ab"}}},
      {"ESC[K uses the window's attribute",
       "abcdef\x1b[1;3H\x1b[44m\x1b[K",
       1,
       3,
       {{1, 2, 'b', 0x07}, {1, 3, ' ', 0x17}, {1, 80, ' ', 0x17}}},
      {"FF clears in the window's attribute",
       "\x1b[44m\x0c",
       1,
       1,
       {{1, 1, ' ', 0x17}, {23, 80, ' ', 0x17}, {24, 1, ' ', 0x07}}},
  });
}

// Bits 0-2 are the foreground, bit 3 bright, bits 4-6 the background and bit 7 blink. ESC[1;33;44m
// gives 6 + 8 + 0x10 = 0x1E; ESC[7m then swaps only the two three-bit colours, 6 and 1, for 0x69.
// ANSI numbers red 1 and blue 4, the attribute has them the other way round, so 31 gives 4 and 34
// gives 1.
TEST(LocalScreenTest, Attributes) {
  RunCases({
      {"ESC[1;33;44m is yellow on blue", "\x1b[1;33;44mx", 1, 2, {{1, 1, 'x', 0x1E}}},
      {"then ESC[7m exchanges them, bright kept",
       "\x1b[1;33;44mx\x1b[7my",
       1,
       3,
       {{1, 1, 'x', 0x1E}, {1, 2, 'y', 0x69}}},
      {"ESC[7m keeps the blink bit",
       "\x1b[5;31mx\x1b[7my",
       1,
       3,
       {{1, 1, 'x', 0x84}, {1, 2, 'y', 0xC0}}},
      {"ESC[0m is attribute 7", "\x1b[1;44m\x1b[0mx", 1, 2, {{1, 1, 'x', 0x07}}},
      {"ESC[m is attribute 7", "\x1b[1;44m\x1b[mx", 1, 2, {{1, 1, 'x', 0x07}}},
      {"1 then 2 switch bright on and off",
       "\x1b[1mx\x1b[2my",
       1,
       3,
       {{1, 1, 'x', 0x0F}, {1, 2, 'y', 0x07}}},
      {"4 is blue", "\x1b[44;1m\x1b[4mx", 1, 2, {{1, 1, 'x', 0x11}}},
      {"5 is blink", "\x1b[5mx", 1, 2, {{1, 1, 'x', 0x87}}},
      {"8 is attribute 0", "\x1b[1;44m\x1b[8mx", 1, 2, {{1, 1, 'x', 0x00}}},
      {"30-37 in ANSI order",
       "\x1b[30ma\x1b[31mb\x1b[32mc\x1b[33md\x1b[34me\x1b[35mf\x1b[36mg\x1b[37mh",
       1,
       9,
       {{1, 1, 'a', 0x00},
        {1, 2, 'b', 0x04},
        {1, 3, 'c', 0x02},
        {1, 4, 'd', 0x06},
        {1, 5, 'e', 0x01},
        {1, 6, 'f', 0x05},
        {1, 7, 'g', 0x03},
        {1, 8, 'h', 0x07}}},
      {"40-47 in ANSI order",
       "\x1b[41ma\x1b[43mb\x1b[46mc",
       1,
       4,
       {{1, 1, 'a', 0x47}, {1, 2, 'b', 0x67}, {1, 3, 'c', 0x37}}},
      {"30-37 and 40-47 keep bright and blink", "\x1b[1;5m\x1b[32;47mx", 1, 2, {{1, 1, 'x', 0xFA}}},
      {"other values do nothing", "\x1b[3;6;9;38;48;99mx", 1, 2, {{1, 1, 'x', 0x07}}},
      {"more than 10 parameters stay on the last",
       "\x1b[" + Repeat("1;", 15) + "mx",
       1,
       2,
       {{1, 1, 'x', 0x0F}}},
  });
}

// A byte that cannot continue a sequence ends it and is written itself, so in ESC[?25h the "?"
// closes the sequence and "25h" follows as ordinary text. A control character is carried out
// without ending the sequence around it.
TEST(LocalScreenTest, EscapeParsing) {
  RunCases({
      {"ESC x shows x, never the ESC", "\x1bx", 1, 2, {}, {{1, "x"}}},
      {"ESC then a space shows the space", "\x1b a", 1, 3, {}, {{1, " a"}}},
      {"an unknown letter ends the sequence and is written", "\x1b[2X", 1, 2, {}, {{1, "X"}}},
      {"any other final byte is written", "\x1b[?25h", 1, 5, {}, {{1, "?25h"}}},
      {"= is ignored", "\x1b[=5;10H", 5, 10},
      {"controls act inside a sequence", "ab\x1b[5\r;10H", 5, 10, {}, {{1, "ab"}}},
  });
  LocalScreen s = DoorScreen();
  int row = 0, col = 0;
  // The sequence is cut in the middle of its parameters: the parser's state has to last from one
  // WinWrite to the next, as output may arrive in pieces.
  s.WinWrite(1, "\x1b[5;");
  s.WinWrite(1, "10H");
  s.WinGetCursor(1, row, col);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 10);
}

// ANSI is never switched on here, so the ESC byte takes up a cell like any other character and
// nothing is cleared.
TEST(LocalScreenTest, WindowWithoutAnsiShowsEscape) {
  LocalScreen s;
  s.WinDefine(1, 0, 1, 1, 23, 80);
  s.WinWrite(1, "\x1b[2J");
  EXPECT_EQ(s.RowText(1), Padded("\x1b[2J"));
}

// The count is shared by both windows, 2 + 1 = 3, and taking it resets it to zero, so a bell is
// reported once.
TEST(LocalScreenTest, BellsAreCountedForTheView) {
  LocalScreen s = DoorScreen();
  s.WinWrite(1, "\a\a");
  s.WinWrite(2, "\a");
  EXPECT_EQ(s.TakeBells(), 3);
  EXPECT_EQ(s.TakeBells(), 0);
}

TEST(LocalScreenTest, ErrorsAndClamping) {
  LocalScreen s;
  int err = 0;
  // This has to come before window 1 is defined: a valid number without a window gives -11, while
  // 0 and 3, which are no window numbers, give -1.
  err = s.WinWrite(1, "x");
  EXPECT_EQ(err, -11) << "window never defined";
  err = s.WinDefine(3, 0, 1, 1, 23, 80);
  EXPECT_EQ(err, -1);
  err = s.WinWrite(0, "x");
  EXPECT_EQ(err, -1);
  err = s.WinDefine(1, 4, 1, 1, 23, 80);
  EXPECT_EQ(err, -10);

  err = s.WinDefine(1, 0, 1, 1, 23, 80);
  EXPECT_EQ(err, 0);
  int row = 0, col = 0;
  // Both values are out of range on purpose: the call succeeds, row 40 is lowered to 23 and column
  // 0 raised to 1.
  err = s.WinSetCursor(1, 40, 0);
  EXPECT_EQ(err, 0);
  err = s.WinGetCursor(1, row, col);
  EXPECT_EQ(row, 23);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(s.CursorRow(), 23);

  // A rectangle off the screen is brought onto it.
  err = s.WinDefine(2, 0, 24, 70, 30, 99);
  err = s.WinSetAnsi(2);
  // The two jumps probe opposite corners of the clipped window. The "a" lands at its top left,
  // 24,70, and the cursor ends at its bottom right, 25,80.
  err = s.WinWrite(2, "\x1b[1;1Ha\x1b[99;99H");
  err = s.WinGetCursor(2, row, col);
  EXPECT_EQ(row, 25);
  EXPECT_EQ(col, 80);
  EXPECT_EQ(s.At(24, 70).ch, 'a');
}

TEST(LocalScreenTest, ClearAndAttribute) {
  LocalScreen s = DoorScreen();
  s.WinWrite(1, "abc");
  s.WinWrite(2, "status");
  s.WinSetAttribute(1, 0x1F);
  EXPECT_EQ(s.WinGetAttribute(1), 0x1F);
  // Window 2 was written last, so the checks below also show that clearing window 1 brings the
  // hardware cursor to its top left. The cleared cells take the attribute set just before.
  s.WinClear(1);
  EXPECT_EQ(s.At(1, 1), (drivers::Cell{' ', 0x1F}));
  EXPECT_EQ(s.At(23, 80), (drivers::Cell{' ', 0x1F}));
  EXPECT_EQ(s.RowText(24), Padded("status"));
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorCol(), 1);
}

TEST(LocalScreenTest, HiddenPagesAreNotShown) {
  LocalScreen s;
  int err = 0;
  // Page 1 is accepted, unlike page 4 in the test above, but text written there must not appear in
  // the rows read back from the screen.
  err = s.WinDefine(1, 1, 1, 1, 23, 80);
  ASSERT_EQ(err, 0);
  err = s.WinWrite(1, "hidden");
  EXPECT_EQ(s.RowText(1), Padded(""));
}

TEST(LocalScreenTest, GenerationMovesOnChangeOnly) {
  LocalScreen s = DoorScreen();
  int row = 0, col = 0;
  // Read after the windows are set up, so that defining them does not count. The checks ask only
  // for a greater number, not for one step per change.
  uint64_t g = s.Generation();
  s.WinGetCursor(1, row, col);
  (void)s.RowText(1);
  EXPECT_EQ(s.Generation(), g);
  s.WinWrite(1, "x");
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.WinSetCursor(1, 5, 5);
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.Cells()[0].ch = 'q';  // the writable buffer counts as a change
  EXPECT_GT(s.Generation(), g);
}

TEST(ColorAttributeTest, Table) {
  struct {
    int f, b, attr;
  } cases[] = {
      {7, 0, 0x07},
      {14, 1, 0x1E},
      {15, 4, 0x4F},
      {0, 7, 0x70},
      {23, 0, 0x87},  // above 15: blinking light grey
      {31, 1, 0x9F},
      // Blinking on a background of 8 to 15: bit 7 and the background's hue.
      {20, 9, 0x94},
      {16, 8, 0x80},
      {31, 15, 0xFF},
  };
  // A foreground above 15 is a colour plus 16 for blink, and the background keeps only its low
  // three bits. So 20 on 9 is 4 with bit 7 set, 0x84, plus background 1, 0x10, which makes 0x94.
  for (const auto& c : cases)
    EXPECT_EQ(drivers::ColorAttribute(c.f, c.b), c.attr) << c.f << " on " << c.b;
}

}  // namespace
