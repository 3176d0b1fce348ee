// The two sides of an answer: what the caller is sent and what the local
// window shows, from one stream.
#include "door/output.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_session.h"
#include "drivers/local_screen.h"

namespace door {
namespace {

// The window is 23 rows by 80 columns. The output is built from the screen and the session, so it
// has to be declared after both.
struct Sides {
  drivers::LocalScreen screen;
  DoorSession session;
  Output output{screen, session};
  Sides() {
    screen.WinDefine(1, 0, 1, 1, 23, 80);
    screen.WinSetAnsi(1);
    session.Line = door::LineMode::kRemote;
    session.PortSpeed = 2400;
  }
  // Ten columns are enough for these texts, and the expected rows are padded to ten.
  std::string Row(int r) const { return screen.RowText(r).substr(0, 10); }
};

// A cursor sent past the edge stops there on the local side, so 30;90 becomes 23,80, while the
// gathered bytes keep the numbers as sent.
TEST(Output, BothSidesGetTheSameBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    int row, col;  // the local cursor afterwards
    std::string row1, row2;
  };
  const Case cases[] = {
      {"text and a line end", "ab\r\nc", 2, 2, "ab        ", "c         "},
      {"rub out", "abc\b \b", 1, 3, "ab        ", "          "},
      {"cursor placed", "\x1b[2;4fx", 2, 5, "          ", "   x      "},
      {"cursor beyond the window", "\x1b[30;90f", 23, 80, "          ", "          "},
      {"form feed clears", "ab\r\ncd\f", 1, 1, "          ", "          "},
  };
  for (const Case& c : cases) {
    Sides s;
    s.output.Both(c.bytes);
    EXPECT_EQ(s.output.Gathered(), c.bytes) << c.what;
    EXPECT_EQ(s.screen.CursorRow(), c.row) << c.what;
    EXPECT_EQ(s.screen.CursorCol(), c.col) << c.what;
    EXPECT_EQ(s.Row(1), c.row1) << c.what;
    EXPECT_EQ(s.Row(2), c.row2) << c.what;
  }
}

TEST(Output, OneSideOnly) {
  Sides s;
  s.output.Caller("\x1b[1;33;40m");
  s.output.Local("L");
  EXPECT_EQ(s.output.Gathered(), "\x1b[1;33;40m");
  EXPECT_EQ(s.Row(1), "L         ");
  EXPECT_EQ(s.screen.At(1, 1).attr, 7) << "the caller's colour is not the window's";
  // 23 is 16 + 7. The 16 stands for blinking, which is the top bit of the attribute, so the cell
  // holds 0x80 + 0x07.
  s.output.LocalColour(23, 0);  // blinking light grey
  s.output.Local("B");
  EXPECT_EQ(s.screen.At(1, 2).attr, 0x87);
  s.output.Clear();
  EXPECT_EQ(s.output.Gathered(), "");
}

TEST(Output, LocalModeGathersNothing) {
  Sides s;
  // The mode is changed after the output was built and still counts, so Output consults the
  // session as it goes. Both keeps showing the text locally.
  s.session.Line = door::LineMode::kLocal;
  s.output.Both("hi");
  s.output.Caller("x");
  EXPECT_EQ(s.output.Gathered(), "");
  EXPECT_EQ(s.Row(1), "hi        ");
}

}  // namespace
}  // namespace door
