// The harness's own parts: the BBS terminal that draws the caller's bytes, and
// the session around a program (a shell stands in for the door here).
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

struct TextCase {
  const char* name;
  Terminal::Kind kind;
  bool telnet;
  std::string bytes;
  int row, col;
  std::string text;  // expected at row, col
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalText : public testing::TestWithParam<TextCase> {};

TEST_P(TerminalText, DrawsBytesAsABbsTerminal) {
  const TextCase& c = GetParam();
  Terminal t(c.kind, c.telnet);
  t.Feed(c.bytes);
  int length = 0;
  for (unsigned char b : c.text) length += (b & 0xC0) != 0x80;  // code points
  EXPECT_EQ(t.TextAt(c.row, c.col, length), c.text) << t.Dump();
}

using K = Terminal::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalText,
    testing::Values(
        TextCase{"suits", K::kBbsCp437, false, "\x03\x04\x05\x06", 1, 1, "♥♦♣♠"},
        TextCase{"box", K::kBbsCp437, false, "\xc9\xcd\xbb\xdb\xb0", 1, 1, "╔═╗█░"},
        TextCase{"low_glyphs", K::kBbsCp437, false, "\x01\x0e\x10\x7f", 1, 1, "☺♫►⌂"},
        TextCase{"cr_lf", K::kBbsCp437, false, "AB\r\nC", 2, 1, "C"},
        TextCase{"lf_keeps_column", K::kBbsCp437, false, "AB\nC", 2, 3, "C"},
        TextCase{"backspace", K::kBbsCp437, false, "AB\b\bX", 1, 1, "XB"},
        TextCase{"form_feed_clears", K::kBbsCp437, false, "\x1b[3;3fOLD\x0cNEW", 1, 1, "NEW  "},
        TextCase{"form_feed_clears_row", K::kBbsCp437, false, "\x1b[3;3fOLD\x0c", 3, 3, "   "},
        TextCase{"hvp", K::kBbsCp437, false, "\x1b[17;48fX", 17, 48, "X"},
        TextCase{"cup", K::kBbsCp437, false, "\x1b[15;14HY", 15, 14, "Y"},
        TextCase{"utf8", K::kBbsUtf8, false, "\xe2\x99\xa5\x0c\xe2\x99\xa0", 1, 1, "♠"},
        TextCase{"telnet_taken_out", K::kBbsCp437, true,
                 "\xff\xfb\x01\xff\xfd\x03\xff\xfa\x18\x01\xff\xf0OK", 1, 1, "OK"},
        TextCase{"telnet_doubled_ff", K::kBbsCp437, true,
                 "A\xff\xff"
                 "B",
                 1, 1,
                 "A\xc2\xa0"
                 "B"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct ColourCase {
  std::string bytes;  // ends by drawing the cell at 1,1
  int fg, bg;
  bool blink;
};

// A read may end inside a UTF-8 sequence: the terminal draws the glyph
// once the rest has come, as a real terminal does.
TEST(Terminal, Utf8CutBetweenTwoReadsIsOneGlyph) {
  const std::string text = "A\u2665\U0001F600\u00E9B";  // 3, 4 and 2 bytes
  for (Terminal::Kind kind : {Terminal::Kind::kXterm, Terminal::Kind::kBbsUtf8}) {
    for (size_t cut = 1; cut < text.size(); ++cut) {
      Terminal t(kind);
      t.Feed(text.substr(0, cut));
      t.Feed(text.substr(cut));
      EXPECT_EQ(t.TextAt(1, 1, 2), "A\u2665") << cut;
      EXPECT_EQ(t.CellAt(1, 5).text + t.CellAt(1, 6).text, "\u00E9B") << cut;
    }
  }
}

TEST(Terminal, ColoursArePcColours) {
  const ColourCase cases[] = {
      {"A", 7, 0, false},                   // a PC's light grey on black
      {"\x1b[1;36mA", 11, 0, false},        // light cyan
      {"\x1b[0;1;33mA", 14, 0, false},      // yellow
      {"\x1b[0;31;44mA", 4, 1, false},      // red on blue
      {"\x1b[0;5;1;32mA", 10, 0, true},     // blinking light green
      {"\x1b[1;31m\x1b[0mA", 7, 0, false},  // reset
      {"\x1b[1mA", 15, 0, false},           // bold default: white
  };
  for (const ColourCase& c : cases) {
    Terminal t(Terminal::Kind::kBbsCp437);
    t.Feed(c.bytes);
    Cell cell = t.CellAt(1, 1);
    EXPECT_EQ(cell.fg, c.fg) << testing::PrintToString(c.bytes);
    EXPECT_EQ(cell.bg, c.bg) << testing::PrintToString(c.bytes);
    EXPECT_EQ(cell.blink, c.blink) << testing::PrintToString(c.bytes);
  }
}

TEST(Terminal, XtermKeepsDefaultsAndReadsBrightColours) {
  Terminal t(Terminal::Kind::kXterm);
  t.Feed("A\x1b[96;40mB\x1b[38;5;200mC");
  EXPECT_EQ(t.CellAt(1, 1).fg, -1);
  EXPECT_EQ(t.CellAt(1, 1).bg, -1);
  EXPECT_EQ(t.CellAt(1, 2).fg, 11);
  EXPECT_EQ(t.CellAt(1, 2).bg, 0);
  EXPECT_EQ(t.CellAt(1, 3).fg, -2);
}

TEST(Terminal, KeysFollowTheCursorKeyMode) {
  Terminal t(Terminal::Kind::kXterm);
  t.PressKey(Key::kUp);
  t.PressKey(Key::kF1);
  t.PressKey(Key::kF5);
  EXPECT_EQ(t.TakeReply(), "\x1b[A\x1bOP\x1b[15~");
  t.Feed("\x1b[?1h");  // what ncurses sends with keypad on
  t.PressKey(Key::kUp);
  EXPECT_EQ(t.TakeReply(), "\x1bOA");
}

TEST(Terminal, AnswersACursorPositionQuery) {
  Terminal t(Terminal::Kind::kBbsCp437);
  t.Feed("\x1b[5;7f\x1b[6n");
  EXPECT_EQ(t.TakeReply(), "\x1b[5;7R");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The harness itself, around a shell in place of the door.
Options Shell(Line line = Line::kLocal) {
  Options o;
  o.program = "/bin/sh";
  o.line = line;
  o.faketime = "@2026-12-22 10:00:00";
  return o;
}

TEST(Harness, ReadsScreenStandardErrorAndExitCode) {
  auto s = Session::Start({"-c", "date +%F; printf '\\033[5;10fHi'; echo oops >&2; read x; exit 3"},
                          Shell());
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Hi")) << s->ScreenDump(Side::kSysop);
  EXPECT_EQ(s->RowText(Side::kSysop, 1).substr(0, 10), "2026-12-22");
  EXPECT_EQ(s->TextAt(Side::kSysop, 5, 10, 2), "Hi");
  ASSERT_TRUE(s->Settle());
  s->Type("\r");
  EXPECT_EQ(s->WaitExit(), 3);
  EXPECT_EQ(s->Stderr(), "oops\n");
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

TEST(Harness, SeesATerminalLeftInRawMode) {
  auto s = Session::Start({"-c", "stty raw -echo"}, Shell());
  ASSERT_TRUE(s->Started());
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_NE(s->ModesNow(), s->ModesBefore());
}

TEST(Harness, SocketLineIsTheCallerAndThePtyTheSysop) {
  // The shell gets SOCKET=3 as $0; it answers on fd 3 what it reads there.
  auto s = Session::Start(
      {"-c", "printf 'sysop' ; printf 'caller\\377\\377\\r\\n' >&3; head -c 4 <&3 >&3"},
      Shell(Line::kSocket));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "caller\xc2\xa0")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "sysop")) << s->ScreenDump(Side::kSysop);
  s->Type(Side::kCaller, "ok\xff");  // 0xFF goes doubled: four bytes
  EXPECT_TRUE(s->WaitForOutput(Side::kCaller, "ok\xff\xff"));
  EXPECT_EQ(s->WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
