// The play screen and the title screens as the local screen shows them:
// characters and attributes cell by cell.
#include "game/play_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/door.h"
#include "game/card_rules.h"
#include "game/title_screens.h"
#include "game/visit_state.h"
#include "platform/clock.h"
#include "tests/support/door_parts.h"
#include "tests/support/output_harness.h"
#include "text/text_helpers.h"

namespace game {
namespace {

// Takes the character as an int, since the box and shade characters lie above 127 and char may be
// signed.
std::string Times(int byte, int n) {
  return std::string(static_cast<size_t>(n), static_cast<char>(byte));
}
std::string Byte(int byte) {
  return std::string(1, static_cast<char>(byte));
}

class ScreenTest : public ::testing::Test {
 protected:
  // The door is given the clock, so clock_ must stay declared before door_.
  ScreenTest() : clock_(platform::MakeTimestamp(1995, 3, 14, 10, 0, 0)), door_(clock_) {}

  void SetUp() override {
    door_.SetUpLocalScreen();
    door::DoorSession& s = door_.Session();
    s.Line = door::LineMode::kLocal;
    s.Graphics = door::GraphicsMode::kAnsi;
    // Minutes from midnight: ten o'clock plus the 120 minutes of MinutesLeft.
    s.ExpiryMinute = 10 * 60 + 120;
    s.MinutesLeft = 120;
    s.TimeStartDate = clock_.Date();
    // The colour comes before the clearing, which fills the screen with it. Tests that expect
    // untouched cells to be blank in 0x07 depend on this order.
    door_.PrintLine("@X07", 0);
    door_.ClearScreen();
  }

  // Rows and columns count from 1, as on the screen.
  std::string Text(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(door_.Screen().At(row, c).ch);
    return s;
  }
  unsigned char Attr(int row, int col) { return door_.Screen().At(row, col).attr; }
  // The text at a place, all in one attribute.
  void ExpectCells(int row, int col, const std::string& text, unsigned char attr) {
    EXPECT_EQ(Text(row, col, static_cast<int>(text.size())), text)
        << "row " << row << " col " << col;
    for (size_t i = 0; i < text.size(); ++i)
      EXPECT_EQ(Attr(row, col + static_cast<int>(i)), attr)
          << "row " << row << " col " << col + static_cast<int>(i);
  }

  platform::FakeClock clock_;
  testing_support::TestDoor door_;
  // New for each test, so the board positions and scores start from their initial values.
  VisitState v_;
};

// ---- The frame ----

TEST_F(ScreenTest, Frame) {
  DrawFrame(door_);
  ExpectCells(1, 1, Times(177, 79), 0x05);
  ExpectCells(23, 1, Times(177, 79), 0x05);
  // The left border and the board's right border are two characters wide, shade outside and solid
  // block inside, in mirrored order. The board between them has the 36 columns 3 to 38.
  for (int row = 2; row <= 22; ++row) {
    ExpectCells(row, 1, Byte(177) + Byte(219), 0x05);
    ExpectCells(row, 39, Byte(219) + Byte(177), 0x05);
    ExpectCells(row, 79, Byte(177), 0x05);
  }
  ExpectCells(5, 41, Times(177, 39), 0x05);
  ExpectCells(13, 41, Times(177, 39), 0x05);
  ExpectCells(22, 2, Times(219, 38), 0x05);
  ExpectCells(2, 2, Times(219, 38), 0x05);
  ExpectCells(2, 41, Times(219, 38), 0x05);
  ExpectCells(4, 41, Times(219, 38), 0x05);
  ExpectCells(3, 41, Times(219, 10), 0x05);
  // The title's 17 characters fill columns 51 to 67 between 10 blocks before and 11 after, which
  // makes up the 38 columns inside the panel.
  ExpectCells(3, 51, " C A R D I X    !", 0x0E);
  ExpectCells(3, 68, Times(219, 11), 0x05);
  // The board and the panels are left empty.
  ExpectCells(12, 3, std::string(36, ' '), 0x07);
  ExpectCells(10, 41, std::string(38, ' '), 0x07);
  // The frame ends at column 79 and leaves the last column blank.
  EXPECT_EQ(Text(1, 80, 1), " ");
}

TEST_F(ScreenTest, CardBacks) {
  DrawCardBacks(door_, v_);
  // The top left corners of the sixteen places. Each takes a margin column and five columns of
  // card, four rows high, with one free row between the rows of cards.
  const int rows[] = {3, 8, 13, 18}, cols[] = {4, 13, 22, 31};
  for (int r : rows)
    for (int c : cols)
      for (int line = 0; line < 4; ++line) {
        ExpectCells(r + line, c + 1, Times(178, 5), 0x79);
        if (!(r + line == 12 && c == 4)) {
          EXPECT_EQ(Text(r + line, c, 1), " ");
        }
      }
  // The drawing ends with a blank between the second and third rows of cards, where the cursor is
  // left without touching any of them.
  ExpectCells(12, 3, " ", 0x04);
}

// ---- Cards ----

TEST_F(ScreenTest, CardsInTheirColoursEraseMarkersAndStars) {
  // The positions run along the diagonal, so both the row and the column change from one case to
  // the next.
  struct Case {
    int position, card;
    unsigned char attr;
  } cases[] = {{1, 1, 0x74}, {6, 23, 0x74}, {11, 36, 0x70}, {16, 49, 0x70}};
  for (const Case& c : cases) {
    v_.cards.CursorPos = c.position;
    // The marker and the star are drawn first so that there is something in the margin for the
    // card to erase.
    DrawCursorMarker(door_, v_);
    DrawStar(door_, v_, c.position);
    v_.cards.DeckOrder[20] = c.card;
    v_.cards.Current = c.position;
    // The order matters: TakeCard moves the card from this deck slot to the Current position,
    // BuildCardFace makes its face, and DrawCard puts that on the screen. The slot number itself
    // is arbitrary.
    TakeCard(v_, 20);
    BuildCardFace(v_);
    DrawCard(door_, v_);
    // Positions count from 1 across the rows, and so do the two tables. Position 6 gives 5 / 4 + 1
    // = 2 and 5 % 4 + 1 = 2, the second row and second column of the board.
    const int row = v_.BoardRow[(c.position - 1) / 4 + 1];
    const int col = v_.BoardCol[(c.position - 1) % 4 + 1];
    const std::array<std::string, 4> face = FacePattern(CardValue(c.card), CardSuit(c.card));
    for (int k = 0; k < 4; ++k) {
      ExpectCells(row + k, col, " ", 0x00);  // the margin, marker and star gone
      ExpectCells(row + k, col + 1, face[k], c.attr);
    }
  }
  // The ten: "10" and two glyphs on top, a blank, two glyphs and "10" below.
  v_.cards.DeckOrder[1] = 10;
  v_.cards.Current = 7;
  TakeCard(v_, 1);
  BuildCardFace(v_);
  DrawCard(door_, v_);
  ExpectCells(8, 23, "10\x03\x03 ", 0x74);
  // The string is split because a hex escape takes every hex digit that follows, and "\x0310"
  // would be read as one number.
  ExpectCells(11, 23,
              " \x03\x03"
              "10",
              0x74);
}

// Both signs share the margin left of a card, the marker on its first row and the star on its
// second, so a place can show both. Position 14 is row 4, column 2 of the board, which puts its
// star at 19,13.
TEST_F(ScreenTest, MarkersAndStars) {
  v_.cards.CursorPos = 7;
  DrawCursorMarker(door_, v_);
  DrawStar(door_, v_, 7);
  DrawStar(door_, v_, 14);
  ExpectCells(8, 22, ">", 0x0E);
  ExpectCells(9, 22, "*", 0x0F);
  ExpectCells(19, 13, "*", 0x0F);
  // Takes away only the marker of the current position; the star below it stays.
  EraseCursorMarker(door_, v_);
  ExpectCells(8, 22, " ", 0x00);
  ExpectCells(9, 22, "*", 0x0F);
  DrawCursorMarker(door_, v_);
  EraseMarkers(door_, v_);
  // The first two rows of every place: EraseMarkers clears all sixteen margins, not just those in
  // use.
  for (int row : {3, 4, 8, 9, 13, 14, 18, 19})
    for (int col : {4, 13, 22, 31}) ExpectCells(row, col, " ", 0x00);
}

TEST_F(ScreenTest, ClearBoardArea) {
  DrawFrame(door_);
  DrawCardBacks(door_, v_);
  ClearBoardArea(door_);
  for (int row = 3; row <= 21; ++row) {
    // The cleared cells are black on black, 0x00, unlike the 0x07 of a cleared screen, and the
    // borders on both sides are left standing.
    ExpectCells(row, 3, std::string(36, ' '), 0x00);
    ExpectCells(row, 1, Byte(177) + Byte(219), 0x05);
    ExpectCells(row, 39, Byte(219) + Byte(177), 0x05);
  }
}

// ---- Panels ----

TEST_F(ScreenTest, SidePanel) {
  v_.settings.GamesPerTurn = 5;
  v_.GamesThisTurn = 1;
  v_.month = 3;
  v_.PlayDay = 14;
  v_.TopScorer = "Bob";  // shorter than the 25 blanks laid under it
  v_.TopScore = 212;
  v_.CallerName = text::FixedWidth("Ann Lee", 25);
  // The four scores differ so that a mix-up shows: BestTurn belongs beside "Your High Score",
  // GameScore beside "This Game Score", DayTotal beside "Total 5 Scores" and MonthTotal beside
  // "Total All Scores".
  v_.BestTurn = 150;
  v_.GameScore = 0;
  v_.DayTotal = 19;
  v_.MonthTotal = 1234;
  DrawSidePanel(door_, v_, 1995);
  ExpectCells(6, 42, "Cards in Deck :        ", 0x0A);
  ExpectCells(14, 42, "Top Scorer :", 0x0A);
  ExpectCells(15, 42, "Top Score  :", 0x0A);
  ExpectCells(16, 42, "Player Now :", 0x0A);
  ExpectCells(17, 42, "Your High Score :", 0x0A);
  ExpectCells(18, 42, "This Game Score :", 0x0A);
  ExpectCells(19, 42, "Total 5 Scores  :", 0x0A);
  ExpectCells(20, 42, "Total All Scores:", 0x0A);
  // The row is read first as one text and then piece by piece for its colours: labels in 0x0A, the
  // two numbers in 0x0F and the date in 0x0E.
  EXPECT_EQ(Text(21, 41, 33), " Game 1 of 5 For 3/14/1995       ");
  ExpectCells(21, 41, " Game", 0x0A);
  ExpectCells(21, 46, " 1", 0x0F);
  ExpectCells(21, 48, " of", 0x0A);
  ExpectCells(21, 51, " 5", 0x0F);
  ExpectCells(21, 53, " For", 0x0A);
  ExpectCells(21, 57, " 3/14/1995       ", 0x0E);
  ExpectCells(14, 54, "Bob" + std::string(22, ' '), 0x09);
  // A number has one blank before it and two after, in the same colour.
  ExpectCells(15, 54, " 212  ", 0x09);
  ExpectCells(16, 54, text::FixedWidth("Ann Lee", 25), 0x0E);
  ExpectCells(17, 60, " 150  ", 0x0B);
  ExpectCells(18, 60, " 0  ", 0x0B);
  ExpectCells(19, 60, " 19  ", 0x0B);
  ExpectCells(20, 60, " 1234  ", 0x0B);
}

TEST_F(ScreenTest, HelpPanel) {
  DrawHelpPanel(door_);
  // The six lines about keys are each padded to 34 characters, and the padding carries the colour
  // too.
  ExpectCells(7, 42, "Use Numeric Keys to move cursor   ", 0x0E);
  ExpectCells(8, 42, "Press 5 to mark card              ", 0x0E);
  ExpectCells(9, 42, "Press 0 when done marking cards   ", 0x0E);
  ExpectCells(10, 42, "Press N to start next game        ", 0x0E);
  ExpectCells(11, 42, "Press V to see top 15 scores      ", 0x0E);
  ExpectCells(12, 42, "Press Q to quit game              ", 0x0E);
  // This line lies on row 13, where the frame has its lower bar, so a frame drawn after the help
  // would cover it.
  ExpectCells(13, 45, "   Make sure Num Lock is ON   ", 0x0D);
}

TEST_F(ScreenTest, DeckCount) {
  // The pointer stands one above the number shown, 37 for 36 cards.
  v_.cards.DeckPointer = 37;
  ShowDeckCount(door_, v_);
  ExpectCells(6, 58, " 36 ", 0x0B);
  v_.cards.DeckPointer = 10;
  ShowDeckCount(door_, v_);
  // The blank behind the 9 falls on column 60, where the 6 of " 36 " stood, so a shrinking number
  // leaves no digit behind.
  ExpectCells(6, 58, " 9 ", 0x0B);
}

// ---- The title screen ----

TEST_F(ScreenTest, TitleBox) {
  ShowTitle(door_);
  // The box spans columns 2 to 78: a corner, 75 characters of line and a corner. The rows below
  // have three border characters on each side and 71 columns between them.
  ExpectCells(1, 2, Byte(218) + Times(194, 75) + Byte(191), 0x09);
  for (int row = 2; row <= 20; ++row) {
    ExpectCells(row, 2, Byte(195) + Byte(197) + Byte(176), 0x09);
    ExpectCells(row, 76, Byte(176) + Byte(197) + Byte(180), 0x09);
  }
  ExpectCells(2, 5, Times(176, 71), 0x09);
  ExpectCells(20, 5, Times(176, 71), 0x09);
  ExpectCells(21, 2, Byte(192) + Times(193, 75) + Byte(217), 0x09);
  EXPECT_EQ(Text(22, 23, 31), "A Solitaire Card Game by Tavish");
  EXPECT_EQ(Attr(22, 23), 12);  // the colour after 14 in the cycle
  // Row 26 is kept on the local screen's last row of the main window.
  EXPECT_EQ(Text(23, 35, 12), "Version 5.00");
  // The menu's rows inside the box are free.
  for (int row = 14; row <= 19; ++row) EXPECT_EQ(Text(row, 5, 71), std::string(71, ' ')) << row;
}

TEST_F(ScreenTest, LogoCards) {
  DrawLogo(door_);
  for (int i = 0; i < 3; ++i) {
    // Each card starts two rows lower and ten columns further right than the one before. The
    // second, the five, covers rows 6 to 10 and columns 17 to 23.
    const int top = 4 + 2 * i, left = 7 + 10 * i;
    const char n = static_cast<char>('4' + i);
    for (int line = 0; line < 5; ++line)
      for (int c = left; c < left + 7; ++c)
        EXPECT_EQ(Attr(top + line, c), 0x74)
            << "card " << n << " row " << top + line << " col " << c;
    EXPECT_EQ(Text(top, left, 2), std::string(1, n) + "\x03");
    EXPECT_EQ(Text(top + 4, left + 5, 2), std::string("\x03") + n);
    // Only the three middle rows are counted. The heart beside the number in two corners is not
    // one of the pips, so the six has exactly six here.
    int pips = 0;
    for (int line = 1; line <= 3; ++line) {
      const std::string t = Text(top + line, left, 7);
      EXPECT_EQ(t.find_first_not_of(" \x03"), std::string::npos);
      pips += static_cast<int>(std::count(t.begin(), t.end(), '\x03'));
    }
    EXPECT_EQ(pips, 4 + i) << "card " << n;
    // Nothing of a card outside its seven columns.
    EXPECT_EQ(Text(top, left + 7, 1), " ");
    // Together with the column after the card, this checks that its red on grey keeps to seven
    // columns.
    EXPECT_EQ(Text(top, left - 1, 1), " ");
  }
}

TEST_F(ScreenTest, LogoNameAndCredit) {
  DrawLogo(door_);
  // The name: box characters in yellow on rows 4 to 8, ending by column 74.
  int letters = 0, rightmost = 0;
  for (int row = 4; row <= 8; ++row)
    for (int col = 35; col <= 80; ++col) {
      const unsigned char ch = door_.Screen().At(row, col).ch;
      if (ch == ' ') continue;
      ++letters;
      rightmost = std::max(rightmost, col);
      // 179 to 218 takes in the line and corner characters of code page 437, so a letter or a
      // shade character here fails the test.
      EXPECT_GE(ch, 179) << row << "," << col;
      EXPECT_LE(ch, 218) << row << "," << col;
      EXPECT_EQ(Attr(row, col), 0x0E) << row << "," << col;
    }
  // Without a lower bound an empty logo would pass, as the checks in the loop look only at cells
  // that are not blank.
  EXPECT_GT(letters, 60);
  EXPECT_LE(rightmost, 74);
  // Nothing leaks onto the box's right border.
  for (int row = 3; row <= 13; ++row) EXPECT_EQ(Text(row, 75, 1), " ") << row;
  // The credit names the maker, in yellow, from column 7 on rows 12-13.
  std::string credit;
  for (int row = 12; row <= 13; ++row) {
    EXPECT_NE(Text(row, 7, 1), " ");
    for (int col = 7; col <= 25; ++col) {
      const char ch = static_cast<char>(door_.Screen().At(row, col).ch);
      if (ch != ' ') {
        credit += ch;
        EXPECT_EQ(Attr(row, col), 0x0E);
      }
    }
  }
  // The two rows were joined with the blanks left out, and the case is evened out, so spacing and
  // capitals in the credit do not matter. The name must still read straight on in row order.
  EXPECT_NE(text::UpperCase(credit).find("QUILLMARSH"), std::string::npos) << credit;
}

TEST(LogoTest, LinesStartAtColumnSixWithTheirOwnColours) {
  const std::vector<std::string> lines = LogoLines();
  // Every line is checked for its own colour code because a line must not depend on the colour the
  // one before it ended in.
  ASSERT_EQ(lines.size(), 10u);
  for (const std::string& line : lines) EXPECT_EQ(line.compare(0, 5, "@X0F "), 0) << line;
}

TEST_F(ScreenTest, Instructions) {
  ShowInstructions(door_, 3);  // DaysPerVisit 4
  const char* const rows[] = {
      "                         INSTRUCTIONS FOR PLAYING CARDIX !",
      "",
      "          The object of this game is to cover as many cards as possible ",
      "     trying to use up the entire deck of cards.                        ",
      "     You can only use cards that total 15 and are of the SAME suit.",
      "     Jacks, Queens and Kings can only be covered if all four are showing. ",
      "",
      "     All cards are counted at face value - Aces as one, Deuce as 2, etc.  ",
      "     Points are given for each 15 made - 15 + 2 points for each card used.",
      "     Face cards have no value until the four are removed (50 pts).",
      "",
      "     Entering Q at any time quits the game.",
      "",
      "     3 MakeUp Days available each day to make up for missed unplayed days.",
      "",
      "     Top 15 Scores are kept in a scores file which can be viewed by the users.",
      "     Scores can be viewed while playing the game!",
  };
  for (int i = 0; i < 17; ++i) {
    std::string expected = rows[i];
    // Padding to 80 compares the whole row, so anything left over behind the text would show.
    expected.resize(80, ' ');
    EXPECT_EQ(Text(i + 1, 1, 80), expected) << "row " << i + 1;
  }
  EXPECT_EQ(Attr(1, 26), 0x0D);
  // Column 34 follows five blanks and the 28 characters of "You can only use cards that ".
  EXPECT_EQ(Attr(5, 34), 0x0C);  // "total 15"
  EXPECT_EQ(Attr(5, 43), 0x0B);  // "and"
  EXPECT_EQ(Attr(9, 6), 0x0D);
}

// The make-up days line says how many days after the first a visit allows.
TEST_F(ScreenTest, InstructionsCountTheMakeUpDays) {
  // The wording has three forms: none, one day in the singular, and the plural. The 12 shows that
  // a second digit just moves the rest of the line along. All four are drawn on the same screen,
  // so each must replace the last in full.
  struct Case {
    int extra_days;
    const char* row14;
  } cases[] = {
      {0, "     No MakeUp Days available for missed unplayed days."},
      {1, "     1 MakeUp Day available each day to make up for missed unplayed days."},
      {2, "     2 MakeUp Days available each day to make up for missed unplayed days."},
      {12, "     12 MakeUp Days available each day to make up for missed unplayed days."},
  };
  for (const Case& c : cases) {
    ShowInstructions(door_, c.extra_days);
    std::string expected = c.row14;
    expected.resize(80, ' ');
    EXPECT_EQ(Text(14, 1, 80), expected) << c.extra_days;
    EXPECT_EQ(Attr(14, 6), 0x0B) << c.extra_days;
  }
}

// ---- The bytes a caller receives ----

using testing_support::OutputHarness;

TEST(CallerBytesTest, ACardAndTheCursorMarker) {
  OutputHarness h;
  VisitState v;
  h.Received();
  v.cards.DeckOrder[52] = 1;  // ace of hearts
  v.cards.Current = 1;
  TakeCard(v, 52);
  BuildCardFace(v);
  DrawCard(h.door, v);
  DrawCursorMarker(h.door, v);
  v.cards.DeckOrder[51] = 50;  // jack of spades
  v.cards.Current = 16;
  TakeCard(v, 51);
  BuildCardFace(v);
  DrawCard(h.door, v);
  // ANSI numbers its colours differently from the screen attributes: red is 1 in 31 but 4 in 0x74.
  // The face sent as 0;31;47 is 0x74 on the local screen, and the margin's 0;30;40 is 0x00.
  const std::string black = "^[0;30;40m ", red = "^[0;31;47m", grey = "^[0;30;47m";
  // Each of the card's four rows is sent as a cursor position, the margin in black and then five
  // characters in the card's colour. The colours are repeated on every row. Position 1 starts at
  // 3;4 and position 16 at 18;31.
  EXPECT_EQ(h.Received(),
            OutputHarness::Esc("^[3;4f" + black + red + "A    " +     //
                               "^[4;4f" + black + red + "  \x03  " +  //
                               "^[5;4f" + black + red + "     " +     //
                               "^[6;4f" + black + red + "    A" +     //
                               "^[3;4f^[1;33;40m>" +                  //
                               "^[18;31f" + black + grey + "J\x06   " + "^[19;31f" + black + grey +
                               " \xDA\xC4\xBF " + "^[20;31f" + black + grey + " \xC0\xC4\xD9 " +
                               "^[21;31f" + black + grey + "   \x06J"));
}

TEST(CallerBytesTest, TheVersionGoesToRow26OnTheCallersScreen) {
  OutputHarness h;
  ShowTitle(h.door);
  const std::string bytes = h.Received();
  EXPECT_EQ(bytes.front(), '\x0c');  // the title starts on a clear screen
  // The caller gets the row as asked for, 26, although the local window has only 23 rows and shows
  // the text on its last one.
  const size_t at = bytes.find(OutputHarness::Esc("^[26;35f"));
  ASSERT_NE(at, std::string::npos);
  // "Version 5.00" one letter at a time, in the colours after 12.
  EXPECT_EQ(bytes.substr(at + 8, 11), OutputHarness::Esc("^[1;35;40mV"));
  std::string letters;
  // Each colour sequence is skipped from its escape byte to its m, which leaves the letters alone.
  // The loop runs to the end of the bytes, so the version must also be the last text the title
  // sends.
  for (size_t i = at + 8; i < bytes.size(); ++i)
    if (bytes[i] == '\x1b') {
      i = bytes.find('m', i);
    } else {
      letters += bytes[i];
    }
  EXPECT_EQ(letters, "Version 5.00");
}

TEST(CallerBytesTest, CardBacksParkTheCursor) {
  OutputHarness h;
  VisitState v;
  h.Received();
  DrawCardBacks(h.door, v);
  const std::string bytes = h.Received();
  const std::string back = "^[1;34;47m" + std::string(5, '\xB2');
  // Esc turns the two characters ^[ into the two bytes ESC and [, so lengths taken from the
  // written form fit the bytes received. Drawing starts at column 5: the margin in column 4 is not
  // sent.
  EXPECT_EQ(bytes.substr(0, 6 + back.size()), OutputHarness::Esc("^[3;5f" + back));
  // 7 bytes of position, 10 of colour and one blank make the 18. The 0;31;40 is the 0x04 that the
  // local screen holds at 12,3.
  EXPECT_EQ(bytes.substr(bytes.size() - 18), OutputHarness::Esc("^[12;3f^[0;31;40m "));
}

}  // namespace
}  // namespace game
