// The sysop's side of a visit, on the built program: the status line and the
// flag keys (and that they do nothing outside an input field), the chat
// inside an input field (local, and on a socket line where caller and sysop
// type at once) with its minutes given back, the shell on F5 with and
// without the SHELL keyword, locally and on a socket line, and a caller's
// function-key sequences, which never act as sysop keys.
//
// The input fields used are the game's own: the quit prompt of the play
// screen (one key) and the make-up day prompt (two characters).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "drivers/cp437.h"
#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kConfig = "door.sys\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";

// DOOR.SYS as a Linux BBS writes it: COM1:, 38400 bps, page bell and caller
// alarm on, printer off, ANSI ("GR").
const std::string kDoorSys =
    "COM1:\n38400\n8\n1\nN\nY\nN\nY\nY\nJOHN SMITH\nSpringfield, IL\n555-123-4567\n"
    "555-765-4321\nSECRET\n100\n12\n12/20/26\n3600\n60\nGR\n24\nN\n1,2,3\n1\n12/31/99\n7\nZ\n"
    "0\n0\n0\n9999\n";

// A stand-in for the sysop's shell: it keeps a copy of the screen file as it
// found it, writes over the terminal and leaves at once.
const std::string kFakeShell =
    "#!/bin/sh\n"
    "cp GL40.BSV screen-in-shell.bsv\n"
    "printf '\\033[2J\\033[HSHELL WAS HERE\\r\\n'\n"
    ": > shell-ran\n";

const std::string kQuitPrompt = " QUIT GAME !  YOU SURE? (Y/N) ";
const std::string kMakeUpPrompt = " What Day To Make Up ?       ";

Options LocalOptions() {
  Options o;
  o.line = Line::kLocal;
  o.files["cardix.cfg"] = kConfig;
  o.files["fake-shell"] = kFakeShell;
  o.executables = {"fake-shell"};
  o.env = {"SHELL=./fake-shell"};
  return o;
}

Options CallerOptions(Line line) {
  Options o = LocalOptions();
  o.line = line;
  o.files["door.sys"] = kDoorSys;
  return o;
}

bool Exists(Session& s, const std::string& name) {
  return fs::exists(s.WorkDir() + "/" + name);
}

std::string ReadFile(Session& s, const std::string& name) {
  return e2e::ReadFile(s.WorkDir() + "/" + name);
}

// The first row holding `text` and the column where it starts, or {0, 0}.
std::pair<int, int> Find(Session& s, Side side, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    std::string line = s.RowText(side, row);
    size_t at = line.find(text);
    if (at == std::string::npos) continue;
    int col = 1;
    for (size_t i = 0; i < at; ++i) col += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    return {row, col};
  }
  return {0, 0};
}

// The cells of a row from `first_col` to `last_col`: glyph and colours.
std::string CellText(Session& s, Side side, int row, int first_col = 1, int last_col = 80) {
  std::string text;
  for (int col = first_col; col <= last_col; ++col) {
    Cell c = s.CellAt(side, row, col);
    text += c.text + "/" + std::to_string(c.fg) + "," + std::to_string(c.bg) +
            (c.blink ? "b" : "") + " ";
  }
  return text;
}

// Every cell of rows `first`..`last`.
std::vector<std::string> Cells(Session& s, Side side, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(CellText(s, side, row));
  return rows;
}

// Rows `first`..`last` as the eye sees them: each cell's glyph and colours,
// a blank by its background alone (its foreground shows nowhere).
std::vector<std::string> Looks(Session& s, Side side, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) {
    std::string text;
    for (int col = 1; col <= 80; ++col) {
      Cell c = s.CellAt(side, row, col);
      text += c.text == " " ? "/" + std::to_string(c.bg) + " "
                            : c.text + "/" + std::to_string(c.fg) + "," + std::to_string(c.bg) +
                                  (c.blink ? "b " : " ");
    }
    rows.push_back(text);
  }
  return rows;
}

// Waits for `text` on the side and for the door to sit in its next wait.
void Reach(Session& s, Side side, const std::string& text) {
  ASSERT_TRUE(s.WaitForText(side, text)) << "no \"" << text << "\"\n" << s.ScreenDump(side);
  ASSERT_TRUE(s.Settle()) << s.ScreenDump(side);
}

void LogOnLocally(Session& s) {
  Reach(s, Side::kSysop, "Please enter your full complete name");
  s.Type("jane doe\r");
  Reach(s, Side::kSysop, "Do you want ANSI graphics (Y/N)");
  s.Type("Y\r");
  Reach(s, Side::kSysop, "Your Choice ?");
}

// From the main menu to the quit prompt of the first game, typed on the
// player's side.
void ToQuitPrompt(Session& s) {
  s.Type("3");
  Reach(s, s.PlayerSide(), "Waiting For Your Move");
  s.Type("q");
  Reach(s, s.PlayerSide(), kQuitPrompt);
}

// From the main menu to the make-up day prompt: a second game, quit, and
// "Y" to another day.
void ToMakeUpPrompt(Session& s) {
  s.Type("3");
  Reach(s, s.PlayerSide(), "Waiting For Your Move");
  s.Type("n");
  Reach(s, s.PlayerSide(), "Play Another Game ?");
  s.Type("y");
  Reach(s, s.PlayerSide(), "Game 2 of 5");
  Reach(s, s.PlayerSide(), "Waiting For Your Move");
  s.Type("q");
  Reach(s, s.PlayerSide(), kQuitPrompt);
  s.Type("y");
  Reach(s, s.PlayerSide(), "Play Another Day");
  s.Type("y");
  Reach(s, s.PlayerSide(), kMakeUpPrompt);
}

// ---- The status line ----

TEST(StatusLine, LocalViewShowsTheCallerAndFollowsTheFlagKeys) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;

  const Side kS = Side::kSysop;
  // Row 24: node, line and caller, flags, graphics, time left.
  EXPECT_EQ(s->TextAt(kS, 24, 1, 2), "1 ");
  EXPECT_TRUE(s->SpanHasColours(kS, 24, 1, 2, 14, 4));
  EXPECT_EQ(s->TextAt(kS, 24, 3, 17), " (Local) JANE DOE");
  EXPECT_TRUE(s->SpanHasColours(kS, 24, 3, 77, 0, 7));
  EXPECT_EQ(s->TextAt(kS, 24, 40, 4), "(BA)");
  EXPECT_EQ(s->TextAt(kS, 24, 46, 4), "(GR)");
  EXPECT_EQ(s->TextAt(kS, 24, 62, 18), "Timeleft :  500   ");
  // Row 25: the kit, the door centred in 48 columns, time entered, flags, clock.
  EXPECT_EQ(s->TextAt(kS, 25, 1, 14), " Gateline 4.0B");
  EXPECT_TRUE(s->SpanHasColours(kS, 25, 1, 14, 1, 7));
  EXPECT_EQ(s->TextAt(kS, 25, 15, 30), std::string(17, ' ') + "Cardix  V5.00");
  EXPECT_EQ(s->TextAt(kS, 25, 68, 12), "10:00 10:00 ");
  EXPECT_TRUE(s->SpanHasColours(kS, 25, 15, 65, 0, 7));
  if (HasFailure()) ADD_FAILURE() << s->ScreenDump(kS);

  struct Toggle {
    const char* name;
    std::string bytes;  // as the sysop's xterm sends the key
    std::string flags;  // row 24 from column 40
    std::string exits;  // row 25, column 73
  };
  const Toggle toggles[] = {
      {"F3 printer", "\x1bOR", "(PBA) ", " "},
      {"F4 page bell", "\x1bOS", "(PA)  ", " "},
      {"F7 caller alarm", "\x1b[18~", "(P)   ", " "},
      {"F3 again", "\x1bOR", "()    ", " "},
      {"Alt-X", "\x1bx", "()    ", "X"},
      {"Alt-N clears X", "\x1bn", "()    ", "N"},
      {"Alt-X clears N", "\x1bx", "()    ", "X"},
      {"Alt-X again", "\x1bx", "()    ", " "},
      {"F7 again", "\x1b[18~", "(A)   ", " "},
  };
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.name);
    s->Type(kS, t.bytes);
    ASSERT_TRUE(s->Settle());
    EXPECT_EQ(s->TextAt(kS, 24, 40, 6), t.flags);
    EXPECT_EQ(s->TextAt(kS, 24, 46, 4), "(GR)");
    EXPECT_EQ(s->TextAt(kS, 25, 73, 1), t.exits);
    Cell flag = s->CellAt(kS, 25, 73);
    if (t.exits != " ") {
      // Light grey blinking on black.
      EXPECT_TRUE(flag.blink);
      EXPECT_EQ(flag.fg, 7);
      EXPECT_EQ(flag.bg, 0);
    } else {
      EXPECT_EQ(flag.bg, 7);
    }
    EXPECT_EQ(s->TextAt(kS, 25, 74, 5), "10:00");
    // The keys act on the status line only: the prompt waits on.
    EXPECT_EQ(s->TextAt(kS, 22, 42, kQuitPrompt.size()), kQuitPrompt);
    if (HasFailure()) ADD_FAILURE() << s->ScreenDump(kS);
  }

  s->Type("n");
  Reach(*s, kS, "Waiting For Your Move");
}

TEST(StatusLine, F8SendsTheCallerBackToTheBoard) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  s->TypeKey(Side::kSysop, Key::kF8);
  const std::string message = "Sysop requested you return to Cardix Test BBS...";
  EXPECT_TRUE(s->WaitForText(Side::kSysop, message)) << s->ScreenDump(Side::kSysop);
  auto [row, col] = Find(*s, Side::kSysop, message);
  EXPECT_TRUE(s->SpanHasColours(Side::kSysop, row, col, message.size(), 12, 0));
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

// The sysop's keys act where the game waits for one key too: the main
// menu and the board. F3 shows on the status line; F10 chats on a cleared
// screen and ESC gives the menu back as it was, and the menu still takes
// the caller's choice.
TEST(StatusLine, SysopKeysWorkAtTheMenuAndTheBoard) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  const Side kS = Side::kSysop;
  const std::vector<std::string> menu = Looks(*s, kS, 1, 23);
  const std::pair<int, int> menu_cursor = s->Cursor(kS);
  s->TypeKey(kS, Key::kF3);
  ASSERT_TRUE(s->WaitForText(kS, "(P")) << s->ScreenDump(kS);

  s->TypeKey(kS, Key::kF10);
  Reach(*s, kS, "Sysop started chat at 10:00");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Find(*s, kS, "Your Choice ?").first, 0) << "the chat has a screen of its own";
  s->Type("hello");
  ASSERT_TRUE(s->WaitForText(kS, "Jane Sysop. hello")) << s->ScreenDump(kS);
  s->TypeKey(kS, Key::kEscape);
  ASSERT_TRUE(s->WaitForText(kS, "Your Choice ?")) << s->ScreenDump(kS);
  ASSERT_TRUE(s->Settle());
  EXPECT_EQ(Looks(*s, kS, 1, 23), menu) << s->ScreenDump(kS);
  EXPECT_EQ(s->Cursor(kS), menu_cursor);

  // On the board.
  s->Type("3");
  Reach(*s, kS, "Waiting For Your Move");
  if (HasFatalFailure()) return;
  const std::vector<std::string> board = Looks(*s, kS, 1, 23);
  s->TypeKey(kS, Key::kF10);
  Reach(*s, kS, "Sysop started chat at 10:00");
  if (HasFatalFailure()) return;
  s->TypeKey(kS, Key::kEscape);
  ASSERT_TRUE(s->WaitForText(kS, "Waiting For Your Move")) << s->ScreenDump(kS);
  ASSERT_TRUE(s->Settle());
  EXPECT_EQ(Looks(*s, kS, 1, 23), board) << s->ScreenDump(kS);
  s->Type("q");
  Reach(*s, kS, kQuitPrompt);
  if (HasFatalFailure()) return;
  s->Type("y");
  ASSERT_TRUE(s->WaitForText(kS, "DO YOU WANT TO SEE THE SCORES?", 20)) << s->ScreenDump(kS);
  s->Type("n");
  EXPECT_EQ(s->WaitExit(), 0);
}

// ---- Chat ----

TEST(Chat, LocalChatSuspendsTheFieldAndGivesItBack) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  ToMakeUpPrompt(*s);
  if (HasFatalFailure()) return;
  const Side kS = Side::kSysop;

  s->Type("1");
  ASSERT_TRUE(s->WaitForText(kS, kMakeUpPrompt + "1")) << s->ScreenDump(kS);
  ASSERT_TRUE(s->Settle());
  const std::vector<std::string> before_chat = Looks(*s, kS, 1, 23);
  const std::pair<int, int> cursor_before_chat = s->Cursor(kS);
  s->TypeKey(kS, Key::kF10);
  const std::string greeting = "Hello, JANE DOE. This is Jane Sysop. ";
  Reach(*s, kS, greeting);

  // Three line ends (the first ends the prompt's row, the second passes the
  // frame below it), the start line in white, an empty line, the greeting in
  // light green; the typing goes on after the greeting.
  auto [start_row, start_col] = Find(*s, kS, "Sysop started chat at 10:00");
  ASSERT_GT(start_row, 3) << s->ScreenDump(kS);
  EXPECT_EQ(start_col, 1);
  EXPECT_TRUE(s->SpanHasColours(kS, start_row, 1, 27, 15, 0));
  EXPECT_EQ(s->TextAt(kS, start_row - 3, 42, kMakeUpPrompt.size() + 2), kMakeUpPrompt + "1 ");
  for (int row : {start_row - 1, start_row + 1})
    EXPECT_EQ(s->RowText(kS, row), std::string(80, ' ')) << row;
  const int chat_row = start_row + 2;
  EXPECT_EQ(s->TextAt(kS, chat_row, 1, greeting.size()), greeting);
  EXPECT_TRUE(s->SpanHasColours(kS, chat_row, 1, greeting.size(), 10, 0));
  EXPECT_EQ(s->Cursor(kS), std::make_pair(chat_row, static_cast<int>(greeting.size()) + 1));

  // The field's limit of two is put aside: the sysop types a whole line.
  s->Type("how are you");
  ASSERT_TRUE(s->WaitForText(kS, greeting + "how are you")) << s->ScreenDump(kS);
  EXPECT_TRUE(s->SpanHasColours(kS, chat_row, greeting.size() + 1, 11, 10, 0));
  // Enter starts a new chat line in column 1; Backspace rubs out.
  s->Type("\rfinx\x7f");
  s->Type("e");
  ASSERT_TRUE(s->Settle());
  auto [line_row, line_col] = Find(*s, kS, "how are you");
  EXPECT_EQ(s->TextAt(kS, line_row + 1, 1, 6), "fine  ") << s->ScreenDump(kS);
  EXPECT_TRUE(s->SpanHasColours(kS, line_row + 1, 1, 4, 10, 0));
  EXPECT_EQ(s->Cursor(kS), std::make_pair(line_row + 1, 5));

  // ESC: the screen as the chat found it, the prompt with the digit typed
  // before F10 in its place, the cursor after it.
  s->TypeKey(kS, Key::kEscape);
  ASSERT_TRUE(s->WaitForText(kS, kMakeUpPrompt + "1")) << s->ScreenDump(kS);
  ASSERT_TRUE(s->Settle());
  EXPECT_EQ(Looks(*s, kS, 1, 23), before_chat) << s->ScreenDump(kS);
  EXPECT_EQ(s->Cursor(kS), cursor_before_chat);

  // The limit of two is back: "59" is cut to "5", and Enter returns "15".
  s->Type("59");
  ASSERT_TRUE(s->Settle());
  EXPECT_EQ(s->TextAt(kS, 22, 42 + kMakeUpPrompt.size(), 3), "15 ") << s->ScreenDump(kS);
  s->Type("\r");
  EXPECT_TRUE(s->WaitForText(kS, "For 12/15/2026")) << s->ScreenDump(kS);
}

// A day refused at the make-up prompt: the message stands alone on the
// message line, without the end of the prompt or the day typed after it.
TEST(DayPrompt, ARefusalReplacesThePromptWhole) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  ToMakeUpPrompt(*s);
  if (HasFatalFailure()) return;
  const Side kS = Side::kSysop;
  s->Type("22\r");  // today, played a moment ago
  Reach(*s, kS, "Day Already Been Played");
  if (HasFatalFailure()) return;
  EXPECT_EQ(s->TextAt(kS, 22, 42, 36), " Day Already Been Played" + std::string(12, ' '))
      << s->ScreenDump(kS);
  Reach(*s, kS, kMakeUpPrompt);  // after five seconds, asked again
  if (HasFatalFailure()) return;
  s->Type("q\r");
  ASSERT_TRUE(s->WaitForText(kS, "DO YOU WANT TO SEE THE SCORES?", 20)) << s->ScreenDump(kS);
  s->Type("n");
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST(Chat, SocketLineShowsCallerAndSysopInTheirColoursOnBothScreens) {
  auto s = Session::Start({"cardix.cfg", "DOORSYS"}, CallerOptions(Line::kSocket));
  ASSERT_TRUE(s->Started());
  Reach(*s, Side::kCaller, "Your Choice ?");
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(s->WaitForText(Side::kSysop, kQuitPrompt)) << s->ScreenDump(Side::kSysop);
  ASSERT_TRUE(s->Settle());
  const std::vector<std::string> before_chat[] = {Looks(*s, Side::kSysop, 1, 23),
                                                  Looks(*s, Side::kCaller, 1, 23)};

  s->TypeKey(Side::kSysop, Key::kF10);
  const std::string greeting = "Hello, JOHN SMITH. This is Jane Sysop. ";
  for (Side side : {Side::kSysop, Side::kCaller}) Reach(*s, side, greeting);
  if (HasFatalFailure()) return;

  // The two sides type in turns, one key at a time.
  struct Turn {
    Side side;
    char key;
  };
  const Turn turns[] = {{Side::kSysop, 'a'},  {Side::kCaller, 'b'}, {Side::kSysop, 'c'},
                        {Side::kCaller, 'd'}, {Side::kCaller, 'e'}, {Side::kSysop, 'f'}};
  std::string typed;
  for (const Turn& t : turns) {
    s->Type(t.side, std::string(1, t.key));
    typed += t.key;
    for (Side side : {Side::kSysop, Side::kCaller})
      ASSERT_TRUE(s->WaitForText(side, greeting + typed)) << s->ScreenDump(side);
  }
  ASSERT_TRUE(s->Settle());
  for (Side side : {Side::kSysop, Side::kCaller}) {
    SCOPED_TRACE(side == Side::kSysop ? "sysop's screen" : "caller's screen");
    auto [row, col] = Find(*s, side, greeting);
    ASSERT_EQ(col, 1) << s->ScreenDump(side);
    auto [start_row, start_col] = Find(*s, side, "Sysop started chat at 10:00");
    EXPECT_EQ(start_row, row - 2);
    EXPECT_TRUE(s->SpanHasColours(side, start_row, 1, 27, 15, 0));
    EXPECT_TRUE(s->SpanHasColours(side, row, 1, greeting.size(), 10, 0));
    for (size_t i = 0; i < std::size(turns); ++i) {
      int fg = turns[i].side == Side::kCaller ? 11 : 10;
      EXPECT_EQ(s->CellAt(side, row, greeting.size() + 1 + i).fg, fg) << "key " << i;
    }
    EXPECT_EQ(s->Cursor(side),
              std::make_pair(row, static_cast<int>(greeting.size() + typed.size()) + 1));
  }

  // Past column 78 the last partial word moves to a new line, on both
  // screens. The line holds 45 characters; 33 more reach column 78.
  const std::string words = " and now a rather long sentence ";  // 32
  s->Type(Side::kCaller, words + "wrapping");
  for (Side side : {Side::kSysop, Side::kCaller})
    ASSERT_TRUE(s->WaitForText(side, "wrapping")) << s->ScreenDump(side);
  ASSERT_TRUE(s->Settle());
  for (Side side : {Side::kSysop, Side::kCaller}) {
    SCOPED_TRACE(side == Side::kSysop ? "sysop's screen" : "caller's screen");
    auto [row, col] = Find(*s, side, greeting);
    EXPECT_EQ(s->RowText(side, row), (greeting + typed + words).substr(0, 77) + "   ")
        << s->ScreenDump(side);
    EXPECT_EQ(s->TextAt(side, row + 1, 1, 9), "wrapping ") << s->ScreenDump(side);
    EXPECT_TRUE(s->SpanHasColours(side, row + 1, 1, 8, 11, 0));
  }

  // The caller's Enter starts a new chat line; only the sysop's ESC ends it.
  s->Type(Side::kCaller, "\rok");
  for (Side side : {Side::kSysop, Side::kCaller})
    ASSERT_TRUE(s->WaitForText(side, "ok")) << s->ScreenDump(side);
  // ESC: both screens as the chat found them, the board and the quit
  // prompt; nothing of the chat is left under the board's messages.
  s->TypeKey(Side::kSysop, Key::kEscape);
  EXPECT_TRUE(s->WaitForOutput(Side::kCaller, "Sysop ended chat at 10:00"));
  for (Side side : {Side::kSysop, Side::kCaller})
    ASSERT_TRUE(s->WaitForText(side, kQuitPrompt)) << s->ScreenDump(side);
  ASSERT_TRUE(s->Settle());
  for (Side side : {Side::kSysop, Side::kCaller}) {
    SCOPED_TRACE(side == Side::kSysop ? "sysop's screen" : "caller's screen");
    EXPECT_EQ(Looks(*s, side, 1, 23), before_chat[side == Side::kSysop ? 0 : 1])
        << s->ScreenDump(side);
    EXPECT_EQ(Find(*s, side, "Sysop ended chat").first, 0);
  }

  // The quit prompt takes its one key again.
  s->Type(Side::kCaller, "n");
  Reach(*s, Side::kCaller, "Waiting For Your Move");
  EXPECT_TRUE(s->WaitForText(Side::kSysop, "Waiting For Your Move"));
}

TEST(Chat, TheChatsWholeMinutesAreGivenBack) {
  Options o = LocalOptions();
  o.movable_clock = true;
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, o);
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  const Side kS = Side::kSysop;
  EXPECT_EQ(s->TextAt(kS, 24, 62, 15), "Timeleft :  500");

  s->TypeKey(kS, Key::kF10);
  Reach(*s, kS, "Sysop started chat at 10:00");
  if (HasFatalFailure()) return;
  s->Type("x");  // a key in the chat: the inactivity limit starts again
  ASSERT_TRUE(s->WaitForText(kS, "Jane Sysop. x")) << s->ScreenDump(kS);
  // Some four and a quarter minutes of chat.
  s->SetFakeTime("@2026-12-22 10:04:20");
  ASSERT_TRUE(s->WaitForText(kS, "10:04")) << s->ScreenDump(kS);
  EXPECT_EQ(s->TextAt(kS, 25, 74, 5), "10:04");
  // Row 24 is drawn before row 25: the chat's minutes were credited as they
  // passed, so the time left stands where the chat found it.
  EXPECT_EQ(s->TextAt(kS, 24, 62, 15), "Timeleft :  500") << s->ScreenDump(kS);

  s->TypeKey(kS, Key::kEscape);
  Reach(*s, kS, kQuitPrompt);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(s->WaitForText(kS, "Timeleft :  500")) << s->ScreenDump(kS);
  s->Type("n");
  Reach(*s, kS, "Waiting For Your Move");
}

// PCBoard 12 takes the caller's time back from PCBOARD.SYS: the seconds
// left at offset 76. The chat's minutes are in the minutes left already, so
// an hour's caller who chats for four minutes still has 3600 seconds.
TEST(Chat, PcBoard12GetsTheSecondsLeftWithTheChatCountedOnce) {
  Options o = LocalOptions();
  o.line = Line::kSocket;
  o.movable_clock = true;
  o.files["cardix.cfg"] = "pcboard.sys\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
  o.files["pcboard.sys"] = SourceFile("tests/fixtures/dropfiles/pcboard12.sys");  // 3630 s
  auto s = Session::Start({"cardix.cfg", "PCB121"}, o);
  ASSERT_TRUE(s->Started());
  Reach(*s, Side::kCaller, "Your Choice ?");
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  s->TypeKey(Side::kSysop, Key::kF10);
  Reach(*s, Side::kSysop, "Sysop started chat at 10:00");
  if (HasFatalFailure()) return;
  s->Type(Side::kSysop, "x");  // a key in the chat: the inactivity limit starts again
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Jane Sysop. x")) << s->ScreenDump(Side::kSysop);
  s->SetFakeTime("@2026-12-22 10:04:20");  // four whole minutes given back
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "10:04")) << s->ScreenDump(Side::kSysop);
  s->TypeKey(Side::kSysop, Key::kEscape);
  ASSERT_TRUE(s->WaitForOutput(Side::kCaller, "Sysop ended chat at 10:04"));
  Reach(*s, Side::kCaller, kQuitPrompt);
  if (HasFatalFailure()) return;
  s->Type(Side::kCaller, "y");
  Reach(*s, Side::kCaller, "DO YOU WANT TO SEE THE SCORES?");
  if (HasFatalFailure()) return;
  s->Type(Side::kCaller, "n");
  EXPECT_EQ(s->WaitExit(), 0);
  std::string back = ReadFile(*s, "pcboard.sys");
  ASSERT_EQ(back.size(), 128u);
  float seconds = 0;
  std::memcpy(&seconds, back.data() + 76, 4);
  EXPECT_EQ(seconds, 3600);
}

// ---- The shell ----

TEST(Shell, F5WithTheKeywordRunsTheShellAndPutsTheScreenBack) {
  auto s = Session::Start({"cardix.cfg", "LOCAL", "SHELL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  const Side kS = Side::kSysop;
  std::vector<std::string> before = Cells(*s, kS, 1, 23);
  std::vector<std::string> status_before = Cells(*s, kS, 24, 25);

  const std::pair<int, int> cursor_before = s->Cursor(kS);
  s->TypeKey(kS, Key::kF5);
  for (int i = 0; i < 100 && !Exists(*s, "shell-ran"); ++i) s->Settle(0.1);
  ASSERT_TRUE(s->Settle());

  EXPECT_TRUE(Exists(*s, "shell-ran"));
  EXPECT_FALSE(Exists(*s, "GL40.BSV"));
  // The shell had the terminal and wrote over it; none of it is left.
  EXPECT_NE(s->Output(kS).find("SHELL WAS HERE"), std::string::npos);
  EXPECT_EQ(Find(*s, kS, "SHELL WAS HERE").first, 0) << s->ScreenDump(kS);

  // The screen is the one the shell found, the cursor at the prompt.
  EXPECT_EQ(Cells(*s, kS, 1, 23), before);
  EXPECT_EQ(s->Cursor(kS), cursor_before);
  EXPECT_EQ(Cells(*s, kS, 24, 25), status_before);
  if (HasFailure()) ADD_FAILURE() << s->ScreenDump(kS);

  // The screen file as the shell found it: 0xFD, segment B800, offset 0,
  // 4000 bytes of character and attribute: the screen before the shell.
  std::string file = ReadFile(*s, "screen-in-shell.bsv");
  ASSERT_EQ(file.size(), 4007u);
  EXPECT_EQ(file.substr(0, 7), std::string("\xfd\x00\xb8\x00\x00\xa0\x0f", 7));
  auto file_row = [&](int row) {
    std::string text;
    for (int col = 1; col <= 80; ++col)
      drivers::AppendUtf8(text, drivers::Cp437ToUnicode(static_cast<unsigned char>(
                                    file[7 + 2 * ((row - 1) * 80 + col - 1)])));
    return text;
  };
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(file_row(row), s->RowText(kS, row)) << "row " << row;
  EXPECT_EQ(file_row(24).substr(0, 17), "1  (Local) JANE D");

  // The prompt still waits for its key.
  s->Type("n");
  Reach(*s, kS, "Waiting For Your Move");
}

TEST(Shell, OnASocketLineTheCallerIsToldAndWaits) {
  Options o = CallerOptions(Line::kSocket);
  o.movable_clock = true;
  // This shell notes whether the caller's socket (descriptor 3) reached it,
  // and stays until the test lets it go (10 seconds at most).
  o.files["fake-shell"] =
      "#!/bin/sh\n"
      "readlink /proc/$$/fd/3 > shell-fd3 2>/dev/null\n"
      "n=0\n"
      "while [ ! -e go ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done\n"
      ": > shell-ran\n";
  auto s = Session::Start({"cardix.cfg", "DOORSYS", "SHELL"}, o);
  ASSERT_TRUE(s->Started());
  Reach(*s, Side::kCaller, "Your Choice ?");
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  const Side kS = Side::kSysop;
  ASSERT_TRUE(s->WaitForText(kS, kQuitPrompt)) << s->ScreenDump(kS);
  ASSERT_TRUE(s->Settle());
  std::vector<std::string> before = Looks(*s, kS, 1, 23);
  std::vector<std::string> caller_before = Looks(*s, Side::kCaller, 1, 23);
  const std::string status_before[] = {CellText(*s, kS, 24, 1, 61), CellText(*s, kS, 25, 1, 73)};

  s->TypeKey(kS, Key::kF5);
  // The caller reads the message while the sysop is away.
  const std::string away = "Sysop has exited to DOS, please wait...";
  ASSERT_TRUE(s->WaitForText(Side::kCaller, away)) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  EXPECT_FALSE(Exists(*s, "shell-ran"));
  EXPECT_TRUE(Exists(*s, "GL40.BSV"));
  EXPECT_FALSE(s->Exited());

  // Six minutes in the shell: more than the keyboard's limit of 300
  // seconds, which starts again afterwards; the caller's time runs on.
  s->SetFakeTime("@2026-12-22 10:06:00");
  std::ofstream(s->WorkDir() + "/go").put('\n');
  ASSERT_TRUE(s->WaitForOutput(Side::kCaller, "Thank you for waiting!"));
  for (Side side : {Side::kSysop, Side::kCaller}) Reach(*s, side, kQuitPrompt);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(Exists(*s, "shell-ran"));
  EXPECT_EQ(ReadFile(*s, "shell-fd3").find("socket"), std::string::npos);
  EXPECT_FALSE(Exists(*s, "GL40.BSV"));
  // Both screens as they were before the shell: no scrolled copy.
  EXPECT_EQ(Looks(*s, kS, 1, 23), before) << s->ScreenDump(kS);
  EXPECT_EQ(Looks(*s, Side::kCaller, 1, 23), caller_before) << s->ScreenDump(Side::kCaller);
  // The status line as before, with the time left and the clock moved on.
  EXPECT_EQ(CellText(*s, kS, 24, 1, 61), status_before[0]);
  EXPECT_EQ(CellText(*s, kS, 25, 1, 73), status_before[1]);
  EXPECT_EQ(s->TextAt(kS, 24, 62, 15), "Timeleft :  54 ");
  EXPECT_EQ(s->TextAt(kS, 25, 74, 5), "10:06");
  if (HasFailure()) ADD_FAILURE() << s->ScreenDump(kS) << s->ScreenDump(Side::kCaller);

  EXPECT_FALSE(s->Exited());
  EXPECT_EQ(s->Output(Side::kCaller).find("keyboard time has expired"), std::string::npos);
  s->Type(Side::kCaller, "n");
  Reach(*s, Side::kCaller, "Waiting For Your Move");
}

TEST(Shell, ACallerWhoHangsUpDuringTheShellEndsTheDoorAfterIt) {
  Options o = CallerOptions(Line::kSocket);
  o.files["fake-shell"] =
      "#!/bin/sh\n"
      "n=0\n"
      "while [ ! -e go ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done\n"
      ": > shell-ran\n";
  auto s = Session::Start({"cardix.cfg", "DOORSYS", "SHELL"}, o);
  ASSERT_TRUE(s->Started());
  Reach(*s, Side::kCaller, "Your Choice ?");
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  s->TypeKey(Side::kSysop, Key::kF5);
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Sysop has exited to DOS, please wait..."));
  ASSERT_TRUE(s->Settle());
  s->HangUp();
  ASSERT_TRUE(s->Settle());
  EXPECT_FALSE(s->Exited());  // the sysop is still in the shell
  std::ofstream(s->WorkDir() + "/go").put('\n');
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_TRUE(Exists(*s, "shell-ran"));
  EXPECT_FALSE(Exists(*s, "GL40.BSV"));
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

TEST(Shell, F5WithoutTheKeywordRunsNoShell) {
  auto s = Session::Start({"cardix.cfg", "LOCAL"}, LocalOptions());
  ASSERT_TRUE(s->Started());
  LogOnLocally(*s);
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  const Side kS = Side::kSysop;
  std::vector<std::string> before = Cells(*s, kS, 1, 23);

  s->TypeKey(kS, Key::kF5);
  ASSERT_TRUE(s->WaitForText(kS, "Shell is off: start Cardix with the keyword SHELL"))
      << s->ScreenDump(kS);
  ASSERT_TRUE(s->Settle());
  EXPECT_FALSE(Exists(*s, "shell-ran"));
  EXPECT_FALSE(Exists(*s, "GL40.BSV"));
  EXPECT_EQ(s->Output(kS).find("SHELL WAS HERE"), std::string::npos);
  EXPECT_EQ(s->Output(kS).find("Sysop has exited to DOS"), std::string::npos);
  EXPECT_EQ(Cells(*s, kS, 1, 23), before);

  s->Type("n");
  Reach(*s, kS, "Waiting For Your Move");
  // The next status line takes the notice's row back.
  EXPECT_EQ(s->TextAt(kS, 25, 1, 14), " Gateline 4.0B") << s->ScreenDump(kS);
}

// ---- A caller's function keys ----

// As an xterm sends F3, F4, F5, F7, F8 and F10, and Alt-X as ESC x.
const std::vector<Key> kCallerFKeys = {Key::kF3, Key::kF4, Key::kF5, Key::kF7, Key::kF8, Key::kF10};

void TypeCallerSysopKeys(Session& s) {
  for (Key key : kCallerFKeys) {
    s.TypeKey(Side::kCaller, key);
    ASSERT_TRUE(s.Settle());
  }
  s.Type(Side::kCaller, "\x1bx");
  ASSERT_TRUE(s.Settle());
}

TEST(CallerKeys, StandardIoCallersFunctionKeysAreNoSysopKeys) {
  auto s = Session::Start({"cardix.cfg", "SHELL"}, CallerOptions(Line::kStdio));
  ASSERT_TRUE(s->Started());
  Reach(*s, Side::kCaller, "Your Choice ?");
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  std::vector<std::string> board = Cells(*s, Side::kCaller, 1, 21);

  TypeCallerSysopKeys(*s);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(s->Exited());
  EXPECT_FALSE(Exists(*s, "shell-ran"));
  EXPECT_FALSE(Exists(*s, "GL40.BSV"));
  const std::string& out = s->Output(Side::kCaller);
  for (const char* text : {"Sysop started chat", "Sysop has exited to DOS", "SHELL WAS HERE",
                           "Sysop requested you return"})
    EXPECT_EQ(out.find(text), std::string::npos) << text;
  // Each byte was one answer to the prompt, which is asked again.
  EXPECT_EQ(Cells(*s, Side::kCaller, 1, 21), board) << s->ScreenDump(Side::kCaller);
  EXPECT_EQ(s->TextAt(Side::kCaller, 22, 42, kQuitPrompt.size()), kQuitPrompt);

  s->Type("n");
  Reach(*s, Side::kCaller, "Waiting For Your Move");
  EXPECT_FALSE(s->Exited());
}

TEST(CallerKeys, SocketCallersFunctionKeysLeaveTheSysopsFlagsAlone) {
  auto s = Session::Start({"cardix.cfg", "DOORSYS", "SHELL"}, CallerOptions(Line::kSocket));
  ASSERT_TRUE(s->Started());
  Reach(*s, Side::kCaller, "Your Choice ?");
  if (HasFatalFailure()) return;
  ToQuitPrompt(*s);
  if (HasFatalFailure()) return;
  const Side kS = Side::kSysop;
  ASSERT_TRUE(s->WaitForText(kS, kQuitPrompt)) << s->ScreenDump(kS);
  // The sysop's view of a remote caller: the speed in place of "Local".
  EXPECT_EQ(s->TextAt(kS, 24, 1, 21), "1  (38400) JOHN SMITH") << s->ScreenDump(kS);
  EXPECT_EQ(s->TextAt(kS, 24, 40, 10), "(BA)  (GR)");
  EXPECT_EQ(s->TextAt(kS, 24, 62, 11), "Timeleft : ");
  EXPECT_EQ(s->TextAt(kS, 25, 73, 6), " 10:00");
  std::vector<std::string> status = Cells(*s, kS, 24, 25);

  TypeCallerSysopKeys(*s);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(s->Exited());
  EXPECT_EQ(Cells(*s, kS, 24, 25), status) << s->ScreenDump(kS);
  EXPECT_FALSE(Exists(*s, "shell-ran"));
  EXPECT_FALSE(Exists(*s, "GL40.BSV"));
  for (Side side : {Side::kSysop, Side::kCaller})
    for (const char* text : {"Sysop started chat", "Sysop has exited to DOS", "SHELL WAS HERE",
                             "Sysop requested you return"})
      EXPECT_EQ(s->Output(side).find(text), std::string::npos) << text;

  s->Type(Side::kCaller, "n");
  Reach(*s, Side::kCaller, "Waiting For Your Move");
  EXPECT_FALSE(s->Exited());
}

}  // namespace
}  // namespace e2e
