// Output with colour codes: what the caller receives and what the local
// screen shows for texts, colours, line ends, clearing and cursor moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "drivers/local_screen.h"
#include "tests/support/door_parts.h"
#include "tests/support/output_harness.h"

namespace {

using testing_support::OutputHarness;
using Mode = OutputHarness::Mode;
const auto Esc = OutputHarness::Esc;

struct LocalCell {
  int col;
  char ch;
  int attr;
};

struct TextCase {
  const char* name;
  int graphics;
  std::string text;
  std::string wire;  // '^' for ESC
  std::vector<LocalCell> row1;
  int foreground, background;  // the current colours afterwards
};

// Every case starts at row 1, column 1, in 7 on 0.
const TextCase kTextCases[] = {
    {"LightRed", 1, "@X0CHi", "^[1;31;40mHi", {{1, 'H', 0x0C}, {2, 'i', 0x0C}}, 12, 0},
    {"LightRedPlainCaller", 0, "@X0CHi", "Hi", {{1, 'H', 0x0C}, {2, 'i', 0x0C}}, 12, 0},
    {"WhiteOnBlue", 1, "@X1F*", "^[1;37;44m*", {{1, '*', 0x1F}}, 15, 1},
    {"BlackOnGrey", 1, "@X70*", "^[0;30;47m*", {{1, '*', 0x70}}, 0, 7},
    {"BlinkingBackground", 1, "@X8D*", "^[1;35;18m*", {{1, '*', 0x8D}}, 13, 8},
    {"LowerCaseDigit", 1, "@X0c*", "^[1;31;40m*", {{1, '*', 0x0C}}, 12, 0},
    {"BlinkThenSeven", 1, "@Xb7", "^[5m7", {{1, '7', 0x87}}, 7, 0},
    // The caller blinks on "@Xb"; so does the local screen, also on a
    // background of 8 to 15.
    {"BlinkOnBrightBackground", 1, "@X9C@Xb*", "^[1;31;19m^[5m*", {{1, '*', 0x9C}}, 12, 9},
    {"UpperCaseBBackground", 1, "@XB7*", "^[0;37;21m*", {{1, '*', 0xB7}}, 7, 11},
    {"NonHexDigitsAreZero", 1, "@XZ!*", "^[0;30;40m*", {{1, '*', 0x00}}, 0, 0},
    {"InverseKeepsColours", 1, "@X1C@Xi*", "^[1;31;44m^[7m*", {{1, '*', 0xC1}}, 12, 1},
    {"NormalRestates", 1, "@X1C@Xb@Xn*", "^[1;31;44m^[5m^[0m^[1;31;44m*", {{1, '*', 0x1C}}, 12, 1},
    {"AttributeCodesPlainCaller", 0, "@X1C@Xb@Xi@Xn*", "*", {{1, '*', 0x1C}}, 12, 1},
    {"LowerCaseXOpensMacro", 1, "a@x0C@b", "ab", {{1, 'a', 7}, {2, 'b', 7}}, 7, 0},
    {"LowerCaseXNoClosing", 1, "a@x0Cb", "a0Cb", {{1, 'a', 7}, {2, '0', 7}, {4, 'b', 7}}, 7, 0},
    {"DoubleAt", 1, "a@@b", "ab", {{1, 'a', 7}, {2, 'b', 7}}, 7, 0},
    {"AtAtTheEnd", 1, "ab@", "ab", {{2, 'b', 7}, {3, ' ', 7}}, 7, 0},
    {"UndefinedMacroKeepsSpaces",
     1,
     "one @NOPE@ two",
     "one  two",
     {{4, ' ', 7}, {5, ' ', 7}, {6, 't', 7}},
     7,
     0},
    {"EndsInColourCode", 1, "ab@X", "ab^[0;30;40m", {{2, 'b', 7}}, 0, 0},
    {"EndsInOneDigit", 1, "ab@X3", "ab^[0;30;46m", {{2, 'b', 7}}, 0, 3},
    {"ThreeLetterCodeAtTheEnd", 1, "a@Xn", "a^[0m^[0;37;40m", {{1, 'a', 7}}, 7, 0},
    {"ControlCharactersPass", 1, "ab\rc", "ab\rc", {{1, 'c', 7}, {2, 'b', 7}}, 7, 0},
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class ShowTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(ShowTextTable, CallerAndLocalScreen) {
  const TextCase& c = GetParam();
  OutputHarness h(Mode::kRemote, c.graphics);
  h.door.ShowText(c.text);
  EXPECT_EQ(h.Received(), Esc(c.wire));
  for (const LocalCell& cell : c.row1) {
    EXPECT_EQ(h.door.Screen().At(1, cell.col).ch, static_cast<unsigned char>(cell.ch))
        << "column " << cell.col;
    EXPECT_EQ(h.door.Screen().At(1, cell.col).attr, cell.attr) << "column " << cell.col;
  }
  EXPECT_EQ(h.door.Out().Foreground(), c.foreground);
  EXPECT_EQ(h.door.Out().Background(), c.background);
}

INSTANTIATE_TEST_SUITE_P(Codes, ShowTextTable, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiColor, Sequences) {
  struct {
    int f, b;
    const char* want;
  } cases[] = {
      {14, 0, "^[1;33;40m"}, {7, 1, "^[0;37;44m"},  {0, 7, "^[0;30;47m"},
      {12, 0, "^[1;31;40m"}, {7, 11, "^[0;37;21m"}, {23, 0, "^[1;15;40m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(door::Writer::AnsiColor(c.f, c.b), Esc(c.want)) << c.f << " on " << c.b;
}

// Keeping the colours in use is PrintColor's (no foreground), below.
TEST(SetColor, PlainCallerTakesTheColoursWithoutASequence) {
  OutputHarness h(Mode::kLocal, 0);
  h.door.Out().SetColor(3, 1);
  EXPECT_EQ(h.door.Out().Foreground(), 3);
  EXPECT_EQ(h.door.Out().Background(), 1);
  EXPECT_EQ(h.door.Out().SetColor(14, 0), "");  // plain text: no sequence, colours still taken
  EXPECT_EQ(h.door.Out().Foreground(), 14);
  h.door.Session().Graphics = door::GraphicsMode::kAnsi;
  EXPECT_EQ(h.door.Out().SetColor(14, 0), Esc("^[1;33;40m"));
}

// ANSI callers and AVATAR callers (who read ANSI as well) are placed.
TEST(MoveCursor, ClampsAndSendsTheValuesPassed) {
  for (int graphics : {1, 2}) {
    OutputHarness h(Mode::kRemote, graphics);
    int row = 30, col = 90;
    h.door.MoveCursor(row, col);
    EXPECT_EQ(h.Received(), Esc("^[30;90f")) << "graphics " << graphics;
    EXPECT_EQ(row, 23);
    EXPECT_EQ(col, 80);
    int r = 0, c = 0;
    h.door.Screen().WinGetCursor(1, r, c);
    EXPECT_EQ(r, 23);
    EXPECT_EQ(c, 80);

    row = 5, col = 10;
    h.door.MoveCursor(row, col);
    EXPECT_EQ(h.Received(), Esc("^[5;10f")) << "graphics " << graphics;
    h.door.Screen().WinGetCursor(1, r, c);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 10);
  }
}

TEST(MoveCursor, NothingForAPlainTextCaller) {
  {
    const int graphics = 0;
    OutputHarness h(Mode::kRemote, graphics);
    int row = 30, col = 90;
    h.door.MoveCursor(row, col);
    EXPECT_EQ(h.Received(), "") << "graphics " << graphics;
    EXPECT_EQ(row, 30);
    EXPECT_EQ(col, 90);
    int r = 0, c = 0;
    h.door.Screen().WinGetCursor(1, r, c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
  }
}

TEST(ClearScreen, FormFeedToEveryCallerAndLocalClear) {
  for (int graphics : {0, 1, 2}) {
    OutputHarness h(Mode::kRemote, graphics);
    h.door.PrintLine("@X1Etext", 0);
    h.Received();
    h.door.ClearScreen();
    EXPECT_EQ(h.Received(), "\f") << "graphics " << graphics;
    EXPECT_EQ(h.door.Screen().At(1, 1).ch, ' ');
    EXPECT_EQ(h.door.Screen().At(1, 1).attr, 0x1E);  // cleared in the current colours
    EXPECT_EQ(h.door.Screen().At(23, 80).attr, 0x1E);
    int r = 0, c = 0;
    h.door.Screen().WinGetCursor(1, r, c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
  }
}

TEST(PrintMulticolor, ColourCycle) {
  struct {
    int start;
    std::string wire;
    int attrs[3];
  } cases[] = {
      {9, "^[1;36;40ma^[1;32;40mb^[1;33;40mc", {11, 10, 14}},
      {7, "^[0;37;40ma^[0;37;40mb^[0;37;40mc", {7, 7, 7}},
      {13, "^[1;34;40ma^[1;36;40mb^[1;32;40mc", {9, 11, 10}},
  };
  for (const auto& c : cases) {
    OutputHarness h(Mode::kRemote, 1);
    h.door.PrintMulticolor("abc", 0, 0, c.start);
    EXPECT_EQ(h.Received(), Esc(c.wire)) << "start " << c.start;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.door.Screen().At(1, i + 1).attr, c.attrs[i]);
  }
}

TEST(PrintMulticolor, LineEndsThenBeep) {
  OutputHarness h(Mode::kRemote, 0);
  h.door.PrintMulticolor("ab", 1, 2, 9);
  EXPECT_EQ(h.Received(), "ab\r\n\r\n\a");
}

TEST(PrintColor, BeepOnlyForOneAndLineEnds) {
  struct {
    int beep, page_bell, line_ends;
    std::string wire;
    int local_bells;
  } cases[] = {
      {1, -1, 1, "^[1;33;40mHi\a\r\n", 1},
      {1, 0, 0, "^[1;33;40mHi\a", 0},
      {2, -1, 2, "^[1;33;40mHi\r\n\r\n", 0},
      {0, -1, 0, "^[1;33;40mHi", 0},
  };
  for (const auto& c : cases) {
    OutputHarness h(Mode::kRemote, 1);
    h.door.Session().PageBell = c.page_bell == -1;
    h.door.PrintColor("Hi", c.beep, c.line_ends, 14);
    EXPECT_EQ(h.Received(), Esc(c.wire)) << "beep " << c.beep;
    EXPECT_EQ(h.door.Screen().TakeBells(), c.local_bells) << "beep " << c.beep;
    EXPECT_EQ(h.door.Screen().At(1, 1).attr, 14);
  }
}

TEST(PrintColor, KeepColoursSendsNoSequence) {
  OutputHarness h(Mode::kRemote, 1);
  h.door.PrintColor("@X1Ca", 0, 0, 14);
  h.Received();
  h.door.In().PrintColor("b", 0, 0, std::nullopt);
  EXPECT_EQ(h.Received(), "b");
  EXPECT_EQ(h.door.Out().Foreground(), 12);
  EXPECT_EQ(h.door.Out().Background(), 1);
}

// A warning's own text does not look at the time again (it would warn
// again from inside itself); the text that brought it goes on after it.
TEST(PrintColor, WarningIsPrintedOnceBeforeTheText) {
  OutputHarness h(Mode::kRemote, 0);
  door::DoorSession& s = h.door.Session();
  s.ExpiryMinute = 10 * 60 + 5;  // 10:00:30: five minutes left
  h.door.PrintColor("x", 0, 0, 7);
  EXPECT_EQ(h.Received(), "\r\nYou have 5 minutes remaining.\a\r\nx");
  EXPECT_EQ(s.MinutesLeft, 5);
  EXPECT_EQ(h.door.Time().LastWarning(), 5);
}

// Out of time in the middle of output: the message is shown, the rest of
// the output is not, and the next wait ends the call with the goodbye.
TEST(PrintColor, TimeUpEndsTheCallAtTheNextWait) {
  OutputHarness h(Mode::kRemote, 0);
  h.door.Session().ExpiryMinute = 10 * 60;
  h.door.PrintColor("x", 0, 0, 7);
  h.door.PrintLine("not shown", 1);
  h.door.NewLines(1);
  EXPECT_EQ(h.door.PendingEnd(), door::EndReason::kTimeUp);
  EXPECT_EQ(h.Received(), "\r\n\r\nSorry, but your time is up!\a\r\n");
  EXPECT_THROW(h.door.WaitSeconds(5), door::DoorExit);
  std::string rest = h.caller.ReadAvailable();
  EXPECT_EQ(rest.find("Closing Door "), 0u) << rest;
  EXPECT_EQ(rest.find("not shown"), std::string::npos);
}

TEST(PrintLine, NoColourChange) {
  OutputHarness h(Mode::kRemote, 1);
  h.door.PrintLine("ab", 1);
  EXPECT_EQ(h.Received(), "ab\r\n");
  h.door.PrintLine("c", 0);
  EXPECT_EQ(h.Received(), "c");
}

TEST(NewLines, BothScreens) {
  OutputHarness h(Mode::kRemote, 1);
  h.door.PrintLine("abc", 0);
  h.door.NewLines(2);
  EXPECT_EQ(h.Received(), "abc\r\n\r\n");
  int r = 0, c = 0;
  h.door.Screen().WinGetCursor(1, r, c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 1);
  h.door.NewLines(0);
  h.door.NewLines(-1);
  EXPECT_EQ(h.Received(), "");
}

TEST(Beep, LocalBellFollowsPageBell) {
  OutputHarness h(Mode::kRemote, 1);
  h.door.Session().PageBell = true;
  h.door.Beep();
  EXPECT_EQ(h.Received(), "\a");
  EXPECT_EQ(h.door.Screen().TakeBells(), 1);
  h.door.Session().PageBell = false;
  h.door.Beep();
  EXPECT_EQ(h.Received(), "\a");
  EXPECT_EQ(h.door.Screen().TakeBells(), 0);
}

// Local mode: nothing reaches the line, and a caller who is not there never
// ends the call.
TEST(LocalMode, NothingSentAndNoCarrierNeeded) {
  OutputHarness h(Mode::kRemote, 1);
  h.door.Session().Line = door::LineMode::kLocal;
  h.caller.HangUp();
  h.door.Session().PageBell = true;
  h.door.PrintColor("@X0CHi@BEEP@", 1, 1, 14);
  h.door.PrintMulticolor("abc", 1, 1, 9);
  h.door.Out().SendRemote("x");
  int row = 3, col = 4;
  h.door.MoveCursor(row, col);
  h.door.ClearScreen();
  h.door.Link().Drain();
  EXPECT_EQ(h.door.Link().CarrierPresent(), 1);
  EXPECT_EQ(h.Received(), "");
  EXPECT_EQ(h.door.Screen().TakeBells(), 3);
}

TEST(LocalMode, LocalScreenGetsEverything) {
  OutputHarness h(Mode::kLocal, 1);
  h.door.PrintColor("@X0CHi", 0, 1, 14);
  h.door.PrintLine("there", 0);
  EXPECT_EQ(h.door.Screen().RowText(1).substr(0, 3), "Hi ");
  EXPECT_EQ(h.door.Screen().At(1, 1).attr, 0x0C);
  EXPECT_EQ(h.door.Screen().RowText(2).substr(0, 6), "there ");
}

// Output never ends the call, whatever it meets: a lost line is looked at
// when the door flushes, and the call ends at the wait that follows.
TEST(Carrier, LostLineEndsTheCallAtTheWaitNotInOutput) {
  struct Case {
    const char* what;
    std::function<void(testing_support::TestDoor&)> output;
  };
  const Case cases[] = {
      {"SendRemote", [](testing_support::TestDoor& d) { d.Out().SendRemote("x"); }},
      {"ShowText", [](testing_support::TestDoor& d) { d.ShowText("abc"); }},
      {"PrintColor", [](testing_support::TestDoor& d) { d.PrintColor("abc", 1, 1, 14); }},
      {"ClearScreen", [](testing_support::TestDoor& d) { d.ClearScreen(); }},
      {"NewLines", [](testing_support::TestDoor& d) { d.NewLines(2); }},
  };
  for (const Case& c : cases) {
    OutputHarness h(Mode::kRemote, 1);
    h.caller.HangUp();
    h.door.Link().Line()->Pump();
    EXPECT_EQ(h.door.Link().CarrierPresent(), 0) << c.what;
    EXPECT_NO_THROW(c.output(h.door)) << c.what;
    EXPECT_NO_THROW(h.door.Link().Flush()) << c.what;
    EXPECT_EQ(h.door.PendingEnd(), door::EndReason::kCarrierLost) << c.what;
    EXPECT_EQ(h.caller.ReadAvailable(), "") << c.what;
    EXPECT_THROW(h.door.WaitSeconds(1), door::DoorExit) << c.what;
    std::string screen;
    for (int r = 1; r <= 23; ++r) screen += h.door.Screen().RowText(r);
    EXPECT_NE(screen.find("Carrier Dropped..."), std::string::npos) << c.what;
  }
}

// What an answer gathers leaves in one piece at the flush.
TEST(Flush, AnAnswerLeavesInOneWrite) {
  OutputHarness h(Mode::kRemote, 1);
  int row = 5, col = 7;
  h.door.MoveCursor(row, col);
  h.door.PrintColor("ab", 0, 0, 14);
  h.door.NewLines(1);
  EXPECT_EQ(h.caller.ReadAvailable(), "") << "nothing before the flush";
  h.door.Link().Flush();
  EXPECT_EQ(h.caller.ReadAvailable(), Esc("^[5;7f^[1;33;40mab\r\n"));
}

// A door on a line of its own with the system clock, so that the waits for
// room really block in poll().
struct SystemClockDoor {
  platform::SystemClock clock;
  testing_support::PipeCaller caller;
  testing_support::TestDoor door{clock};
  SystemClockDoor() {
    door.SetUpLocalScreen();
    door.Session().Line = door::LineMode::kRemote;
    door.Session().PortSpeed = 2400;
    door.Session().ComPort = 1;
    door.Session().Graphics = door::GraphicsMode::kAnsi;
    door.Session().BbsType = door::BbsType::kLocal;
    caller.Attach(door, clock);
  }
};

// The characters of a long text never meet a full queue and vanish: the
// output waits for room while the caller reads. A text longer than the
// whole queue goes out too.
TEST(Queue, LongTextArrivesWhole) {
  SystemClockDoor s;
  std::string text;
  for (int i = 0; i < 100000; ++i) text += static_cast<char>('a' + i % 26);
  std::string long_piece(20000, 'y');
  const size_t want = text.size() + long_piece.size();
  std::string got;
  std::thread reader([&] {
    for (int idle = 0; got.size() < want && idle < 5000; ++idle) {
      std::string part = s.caller.ReadAvailable();
      if (part.empty()) {
        ::usleep(1000);
      } else {
        got += part;
        idle = 0;
      }
    }
  });
  s.door.ShowText(text);
  s.door.Out().SendRemote(long_piece);
  s.door.Link().Drain();
  reader.join();
  EXPECT_EQ(got.size(), want);
  EXPECT_TRUE(got == text + long_piece);
}

// A caller who stops reading ends the call once the line's stall limit has
// passed, instead of hanging the door.
TEST(Queue, StalledCallerEndsTheCall) {
  platform::FakeClock clock(platform::MakeTimestamp(1996, 3, 5, 10, 0, 0));
  testing_support::PipeCaller caller;
  testing_support::TestDoor d(clock);
  d.SetUpLocalScreen();
  d.Session().Line = door::LineMode::kRemote;
  d.Session().PortSpeed = 2400;
  d.Session().ComPort = 1;
  d.Session().BbsType = door::BbsType::kLocal;
  caller.Attach(d, clock, 5);
  ::alarm(60);  // a hang fails the test instead of blocking the suite
  d.ShowText(std::string(200000, 'z'));
  EXPECT_THROW(d.WaitSeconds(1), door::DoorExit);  // the flush before the wait gives up
  ::alarm(0);
  EXPECT_GE(clock.Now().SecondsSinceMidnight(), 10 * 3600 + 5);
}

}  // namespace
