// The title screen and its logo, the instructions, and the top-15 list
// shown over the board during a game.
#include "game/title_screens.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "game/play_screen.h"
#include "game/screen_text.h"
#include "text/text_helpers.h"

namespace game {

using door::Door;

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// ---- The logo ----
//
// Rows 4 to 13, columns 6 to 73 inside the title box:
//
//   4  [4H   ]                      CCCCC  AAAAA  RRRRR  DDDD   III  X   X
//   5  [     ]                      ... the name, five rows high ...
//   6  [     ]   [5H   ]
//   7  [     ]   [     ]
//   8  [   H4]   [     ]   [6H   ]  ...
//   9            [     ]   [     ]
//  10            [   H5]   [     ]   ------------- H  C  D  S -------------
//  11                      [     ]
//  12  Dealt to you by     [   H6]
//  13  Q U I L L M A R S H
//
// Three hearts step down to the right; CARDIX is drawn with double
// verticals, single horizontals in its upper half and double ones in its
// lower half, so the letters stand on a heavier base.

struct Piece {
  int col;
  std::string code;  // the colour code the text is written in
  std::string text;  // no colour codes inside
};

constexpr int kLogoTop = 4;
constexpr int kLogoRows = 10;
constexpr int kLogoLeft = 6;

// Code page 437 box characters by shape.
constexpr int kV = 186;           // ║
constexpr int kH = 196;           // ─
constexpr int kHH = 205;          // ═
constexpr int kDownRight = 214;   // ╓ double down, single right
constexpr int kDownLeft = 183;    // ╖ double down, single left
constexpr int kUpRight = 211;     // ╙ double up, single right
constexpr int kUpLeft = 189;      // ╜ double up, single left
constexpr int kTeeRight = 199;    // ╟
constexpr int kTeeLeft = 182;     // ╢
constexpr int kTeeDown = 210;     // ╥
constexpr int kDDownRight = 201;  // ╔
constexpr int kDDownLeft = 187;   // ╗
constexpr int kDUpRight = 200;    // ╚
constexpr int kDUpLeft = 188;     // ╝
constexpr int kDTeeUp = 202;      // ╩

using Letter = std::array<std::string, 5>;

std::vector<Letter> NameLetters() {
  auto b = [](std::initializer_list<int> bytes) { return Bytes(bytes); };
  const int sp = ' ';
  return {
      // C
      {b({kDownRight, kH, kH, kH, kDownLeft}), b({kV, sp, sp, sp, sp}), b({kV, sp, sp, sp, sp}),
       b({kV, sp, sp, sp, sp}), b({kDUpRight, kHH, kHH, kHH, kDUpLeft})},
      // A
      {b({kDownRight, kH, kH, kH, kDownLeft}), b({kV, sp, sp, sp, kV}),
       b({kTeeRight, kH, kH, kH, kTeeLeft}), b({kV, sp, sp, sp, kV}), b({kV, sp, sp, sp, kV})},
      // R
      {b({kDownRight, kH, kH, kH, kDownLeft}), b({kV, sp, sp, sp, kV}),
       b({kTeeRight, kH, kH, kTeeDown, kUpLeft}), b({kV, sp, sp, kDUpRight, kDDownLeft}),
       b({kV, sp, sp, sp, kV})},
      // D
      {b({kDownRight, kH, kH, kDownLeft, sp}), b({kV, sp, sp, kUpRight, kDownLeft}),
       b({kV, sp, sp, sp, kV}), b({kV, sp, sp, kDDownRight, kDUpLeft}),
       b({kDUpRight, kHH, kHH, kDUpLeft, sp})},
      // I
      {b({kH, kTeeDown, kH}), b({sp, kV, sp}), b({sp, kV, sp}), b({sp, kV, sp}),
       b({kHH, kDTeeUp, kHH})},
      // X
      {b({kUpRight, kDownLeft, sp, kDownRight, kUpLeft}), b({sp, kUpRight, kTeeDown, kUpLeft, sp}),
       b({sp, sp, kV, sp, sp}), b({sp, kDDownRight, kDTeeUp, kDDownLeft, sp}),
       b({kDDownRight, kDUpLeft, sp, kDUpRight, kDDownLeft})},
  };
}

// A heart card of value 4, 5 or 6: 7 wide, 5 high.
std::array<std::string, 5> HeartCard(int value) {
  const std::string h(1, '\x03');
  const std::string n = std::to_string(value);
  const std::string pair = " " + h + "   " + h + " ";
  const std::string middle = value == 5 ? "   " + h + "   " : value == 6 ? pair : "       ";
  return {n + h + "     ", pair, middle, pair, "     " + h + n};
}

std::vector<std::vector<Piece>> LogoPieces() {
  std::vector<std::vector<Piece>> rows(kLogoRows);
  auto add = [&rows](int row, int col, const std::string& code, const std::string& text) {
    rows[row - kLogoTop].push_back({col, code, text});
  };
  // The cards: the 4 from row 4, column 7; the 5 and the 6 two rows lower
  // and ten columns further right each.
  for (int i = 0; i < 3; ++i) {
    const std::array<std::string, 5> card = HeartCard(4 + i);
    for (int line = 0; line < 5; ++line) add(4 + 2 * i + line, 7 + 10 * i, "@X74", card[line]);
  }
  // The name, columns 36 to 73.
  int col = 36;
  for (const Letter& letter : NameLetters()) {
    for (int line = 0; line < 5; ++line) add(4 + line, col, "@X0E", letter[line]);
    col += static_cast<int>(letter[0].size()) + 2;
  }
  // A rule under the name with the four suits in their colours.
  add(10, 36, "@X0E", Repeat(kH, 13));
  add(10, 50, "@X04", "\x03");
  add(10, 53, "@X07", "\x05");
  add(10, 56, "@X04", "\x04");
  add(10, 59, "@X07", "\x06");
  add(10, 61, "@X0E", Repeat(kH, 13));
  // The credit.
  add(12, 7, "@X0E", "Dealt to you by");
  add(13, 7, "@X0E", "Q U I L L M A R S H");
  return rows;
}

// A logo line from column kLogoLeft: blanks in white on black between the
// pieces, each piece in its own colour.
std::string LogoLine(const std::vector<Piece>& pieces) {
  // In column order, without copying the pieces.
  std::vector<const Piece*> order;
  order.reserve(pieces.size());
  for (const Piece& p : pieces) order.push_back(&p);
  std::sort(order.begin(), order.end(),
            [](const Piece* a, const Piece* b) { return a->col < b->col; });
  std::string line;
  int col = kLogoLeft;
  for (const Piece* piece : order) {
    const Piece& p = *piece;
    if (p.col > col || line.empty()) {
      line += "@X0F";
      line.append(static_cast<size_t>(std::max(p.col - col, 0)), ' ');
    }
    line += p.code;
    line += p.text;
    col = p.col + static_cast<int>(p.text.size());
  }
  return line;
}

}  // namespace

std::vector<std::string> LogoLines() {
  std::vector<std::string> lines;
  for (const std::vector<Piece>& pieces : LogoPieces()) lines.push_back(LogoLine(pieces));
  return lines;
}

void ShowTitle(Door& door) {
  door.ClearScreen();
  AtColor(door, 1, 2, Bytes({218}) + Repeat(194, 75) + Bytes({191}), 9);
  for (int row = 20; row >= 2; --row) AtColor(door, row, 76, Bytes({176, 197, 180}), 9);
  for (int row = 2; row <= 20; ++row) AtColor(door, row, 2, Bytes({195, 197, 176}), 9);
  AtColor(door, 2, 5, Repeat(176, 71), 9);
  AtColor(door, 20, 5, Repeat(176, 71), 9);
  AtColor(door, 21, 2, Bytes({192}) + Repeat(193, 75) + Bytes({217}), 9);
  DrawLogo(door);
  door.MoveCursorTo(22, 23);
  door.PrintMulticolor("A Solitaire Card Game by Tavish", 0, 0, 14);
  // Row 26 lies below the screen: the local cursor stops at row 23, the
  // caller's terminal shows the text on its last row.
  door.MoveCursorTo(26, 35);
  door.PrintMulticolor("Version 5.00", 0, 0, 12);
}

void DrawLogo(Door& door) {
  AtColor(door, 3, kLogoLeft, "", 14);
  const std::vector<std::string> lines = LogoLines();
  for (int i = 0; i < kLogoRows; ++i) AtColor(door, kLogoTop + i, kLogoLeft, lines[i], 14);
}

std::string MakeUpDaysLine(int extra_days) {
  if (extra_days <= 0) return "@X0B     No MakeUp Days available for missed unplayed days.";
  if (extra_days == 1)
    return "@X0B     1 MakeUp Day available each day to make up for missed unplayed days.";
  return "@X0B    " + text::NumberText(static_cast<float>(extra_days)) +
         " MakeUp Days available each day to make up for missed unplayed days.";
}

void ShowInstructions(Door& door, int extra_days) {
  static const char* const kLines[] = {
      "@X0D                         INSTRUCTIONS FOR PLAYING CARDIX !",
      "",
      "@X0B          The object of this game is to cover as many cards as possible ",
      "@X0B     trying to use up the entire deck of cards.                        ",
      "@X0B     You can only use cards that @X0Ctotal 15 @X0Band are of the@X0C SAME suit.",
      "@X0B     Jacks, Queens and Kings can only be covered if all four are showing. ",
      "",
      "@X0B     All cards are counted at face value - Aces as one, Deuce as 2, etc.  ",
      "@X0D     Points are given for each 15 made - 15 + 2 points for each card used.",
      "@X0D     Face cards have no value until the four are removed (50 pts).",
      "",
      "@X0B     Entering Q at any time quits the game.",
      "",
      nullptr,  // the make-up days line
      "",
      "@X0B     Top 15 Scores are kept in a scores file which can be viewed by the users.",
      "@X0B     Scores can be viewed while playing the game!",
  };
  door.ClearScreen();
  for (const char* line : kLines) door.PrintLine(line ? line : MakeUpDaysLine(extra_days), 1);
}

void TopFifteenView(Door& door, VisitState& v) {
  At(door, 22, 43, "    Viewing Scores            ");
  ClearBoardArea(door);
  At(door, 3, 5, "@X0E CARDIX - Top 15 Scorers");
  At(door, 4, 4, "     Name               Score");
  At(door, 5, 4, "  " + std::string(32, '-') + "@X0B");
  for (int row = 2; row <= 16; ++row) {
    const PlayerRecord& player = v.table.Row(row);
    door.MoveCursorTo(row + 4, 4);
    door.ShowLiteral(text::FixedWidth(player.Name, 25));
    door.PrintLine(" - " + text::NumberText(player.BestTurn), 0);
  }
  At(door, 21, 3, "@X0C Press ANY Key to go on  ");
  // Unlike the move wait, a key typed before the prompt ends the view.
  door.WaitForKey(false);
  ClearBoardArea(door);
  RedrawBoard(door, v);
}

}  // namespace game
