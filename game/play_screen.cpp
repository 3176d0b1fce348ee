// The play screen of the card game: where each part of it stands and in
// which colours. The board is rows 3-21, columns 3-38; the right half holds
// the banner (rows 2-4), the deck count (row 6), the help panel (rows 7-13),
// the side panel (rows 14-21) and the message line (row 22).
#include "game/play_screen.h"

#include <string>

#include "game/card_rules.h"
#include "game/screen_text.h"
#include "text/text_helpers.h"

namespace game {

using door::Door;
using text::NumberText;

namespace {

constexpr char kShade = static_cast<char>(177);  // light shade
constexpr char kDark = static_cast<char>(178);   // dark shade
constexpr char kBlock = static_cast<char>(219);  // full block

// A whole number without the leading blank of NumberText.
std::string Bare(int n) {
  return std::to_string(n);
}

}  // namespace

// Draws the fixed lines only. It comes before DrawHelpPanel, whose last line is written over part
// of the row 13 divider.
void DrawFrame(Door& door) {
  AtColor(door, 1, 1, Repeat(kShade, 79), 5);
  AtColor(door, 23, 1, Repeat(kShade, 79), 5);
  // Columns 1-2 and 39-40 are the bars either side of the board and column 79 the right edge,
  // which leaves columns 3 to 38 for the cards.
  for (int row = 2; row <= 22; ++row) {
    At(door, row, 1, std::string("@X05") + kShade + kBlock);
    At(door, row, 39, std::string("@X05") + kBlock + kShade);
    AtColor(door, row, 79, std::string(1, kShade), 5);
  }
  AtColor(door, 5, 41, Repeat(kShade, 39), 5);
  AtColor(door, 13, 41, Repeat(kShade, 39), 5);
  At(door, 22, 2, "@X05" + Repeat(kBlock, 38));
  At(door, 2, 2, "@X05" + Repeat(kBlock, 38));
  At(door, 2, 41, "@X05" + Repeat(kBlock, 38));
  At(door, 4, 41, "@X05" + Repeat(kBlock, 38));
  // The colour codes take no room on the screen: 10 blocks, 17 characters of title and 11 blocks
  // make the same 38 columns as the bars above and below.
  At(door, 3, 41,
     "@X05" + Repeat(kBlock, 10) + "@X0E C A R D I X    !@X05" + Repeat(kBlock, 11) + "@X0C");
}

// Positions run from 1 to 16, left to right and then down, while BoardRow and BoardCol are indexed
// from 1. Position 7 gives 6 / 4 + 1 = 2 and 6 % 4 + 1 = 3: second row, third column. The extra
// column to the right keeps the margin free for the cursor marker and the star.
void DrawCardBacks(Door& door, VisitState& v) {
  for (int p = 1; p <= 16; ++p)
    for (int line = 0; line < 4; ++line)
      At(door, v.BoardRow[(p - 1) / 4 + 1] + line, v.BoardCol[(p - 1) % 4 + 1] + 1,
         "@X79" + Repeat(kDark, 5));
  At(door, 12, 3, "@X04 ");  // parks the cursor in the board's margin
}

// Writes the labels first, then the values from the visit as they stand. The deck label carries no
// number: ShowDeckCount writes that.
void DrawSidePanel(Door& door, VisitState& v, int year) {
  const int label = v.MessageCol;
  AtColor(door, 6, label, "Cards in Deck :        ", 10);
  AtColor(door, 14, label, "Top Scorer :", 10);
  AtColor(door, 15, label, "Top Score  :", 10);
  AtColor(door, 16, label, "Player Now :", 10);
  AtColor(door, 17, label, "Your High Score :", 10);
  AtColor(door, 18, label, "This Game Score :", 10);
  AtColor(door, 20, label, "Total All Scores:", 10);
  // NumberText brings its own leading blank, so 5 games a turn read "Total 5 Scores".
  AtColor(door, 19, label, "Total" + NumberText(v.settings.GamesPerTurn) + " Scores  :", 10);

  // The month takes NumberText for the blank after "For"; day and year take Bare, so that no blank
  // follows a slash.
  At(door, 21, 41,
     "@X0A Game@X0F" + NumberText(v.GamesThisTurn) + "@X0A of@X0F" +
         NumberText(v.settings.GamesPerTurn) + "@X0A For@X0E" + NumberText(v.month) + "/" +
         Bare(v.PlayDay) + "/" + Bare(year) + "       ");

  const int value = v.ValueCol + 3;
  // Blanked first, because a shorter name would leave the end of a longer one standing.
  AtColor(door, 14, v.NameCol, Repeat(' ', 25), 9);
  NameAtColor(door, 14, v.NameCol, v.TopScorer, 9);
  NameAtColor(door, 16, v.NameCol, v.CallerName, 14);
  // The two blanks after each number wipe the digits left when a shorter one replaces it: 950 over
  // 1200 would otherwise read 9500.
  AtColor(door, 15, v.NameCol, NumberText(v.TopScore) + "  ", 9);
  AtColor(door, 17, value, NumberText(v.BestTurn) + "  ", 11);
  AtColor(door, 18, value, NumberText(v.GameScore) + "  ", 11);
  AtColor(door, 19, value, NumberText(v.DayTotal) + "  ", 11);
  AtColor(door, 20, value, NumberText(v.MonthTotal) + "  ", 11);
}

// The lines of rows 7 to 12 are padded to 34 columns, so each covers whatever text stood there
// before.
void DrawHelpPanel(Door& door) {
  At(door, 7, 42, "@X0EUse Numeric Keys to move cursor   ");
  AtColor(door, 8, 42, "Press 5 to mark card              ", 14);
  AtColor(door, 9, 42, "Press 0 when done marking cards   ", 14);
  AtColor(door, 10, 42, "Press N to start next game        ", 14);
  AtColor(door, 11, 42, Repeat(' ', 34), 14);
  AtColor(door, 11, 42, "Press V to see top 15 scores      ", 14);
  AtColor(door, 12, 42, "Press Q to quit game              ", 14);
  At(door, 13, 45, "@X0D   Make sure Num Lock is ON   ");
}

// Fills the slot at v.cards.Current, which the caller sets beforehand. `deck_entry` is an index
// into DeckOrder, not a card number.
void TakeCard(VisitState& v, int deck_entry) {
  BoardSlot& slot = v.cards.Board[v.cards.Current];
  const int card = v.cards.DeckOrder[deck_entry];
  slot.value = CardValue(card);
  slot.suit = CardSuit(card);
  // Replaces all four lines of the former card, leaving just the prefix for BuildCardFace to
  // append to.
  slot.face.fill(FacePrefix(slot.suit));
}

// Works from the value and suit that TakeCard stored. It appends, so a second call without a new
// TakeCard would double the pattern in every line.
void BuildCardFace(VisitState& v) {
  BoardSlot& slot = v.cards.Board[v.cards.Current];
  const std::array<std::string, 4> lines = FacePattern(slot.value, slot.suit);
  for (int k = 0; k < 4; ++k) slot.face[k] += lines[k];
}

namespace {
// Screen row of a card's first line, for positions 1 to 16. Position 10 gives 9 / 4 + 1 = 3, the
// third row of cards.
int RowOf(const VisitState& v, int position) {
  return v.BoardRow[(position - 1) / 4 + 1];
}
// The margin column of the card. Position 10 gives 9 % 4 + 1 = 2, the second card across.
int ColOf(const VisitState& v, int position) {
  return v.BoardCol[(position - 1) % 4 + 1];
}
}  // namespace

// A face starts in the margin column itself, one to the left of a card back, so a marker or star
// has to be drawn after the card.
void DrawCard(Door& door, VisitState& v) {
  const int p = v.cards.Current;
  const BoardSlot& slot = v.cards.Board[p];
  for (int k = 0; k < 4; ++k) At(door, RowOf(v, p) + k, ColOf(v, p), slot.face[k]);
}

void DrawCursorMarker(Door& door, const VisitState& v) {
  const int p = v.cards.CursorPos;
  At(door, RowOf(v, p), ColOf(v, p), "@X0E>");
}

void EraseCursorMarker(Door& door, const VisitState& v) {
  const int p = v.cards.CursorPos;
  At(door, RowOf(v, p), ColOf(v, p), "@X00 ");
}

void DrawStar(Door& door, const VisitState& v, int position) {
  // One row below the cursor marker, so a card can show both and losing one leaves the other.
  At(door, RowOf(v, position) + 1, ColOf(v, position), "@X0F*");
}

// Only the screen changes: CursorPos stays, and the marker shows again once DrawCursorMarker is
// called.
void EraseMarkers(Door& door, const VisitState& v) {
  for (int p = 1; p <= 16; ++p) {
    At(door, RowOf(v, p), ColOf(v, p), "@X00 ");
    At(door, RowOf(v, p) + 1, ColOf(v, p), "@X00 ");
  }
}

// Leaves v.cards.Current at 16, so a caller must set it again before taking or drawing a single
// card.
void RedrawBoard(Door& door, VisitState& v) {
  for (int p = 1; p <= 16; ++p) {
    v.cards.Current = p;
    DrawCard(door, v);
  }
  DrawCursorMarker(door, v);
}

void ClearBoardArea(Door& door) {
  // 36 blanks from column 3 end at column 38, short of the frame's bars in columns 2 and 39.
  for (int row = 3; row <= 21; ++row) At(door, row, 3, "@X00" + Repeat(' ', 36));
}

void ShowDeckCount(Door& door, const VisitState& v) {
  // The count is one less than DeckPointer: a pointer of 10 shows 9. The blank after it wipes the
  // second digit when the count falls from 10 to 9.
  At(door, 6, 58, "@X0B" + NumberText(v.cards.DeckPointer - 1) + " ");
}

}  // namespace game
