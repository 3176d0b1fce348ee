// DeckRandom, the shuffle, the card faces, the cursor table, the marks and
// the check of a group.
#include "game/card_rules.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace game {

// ---- DeckRandom ----
// The deck's 24-bit generator: state times FD43FD plus C39EC3, modulo
// 2^24; the value is the state over 2^24 (exact in single precision).

float DeckRandom::Next() {
  state = (state * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<float>(state) / 16777216.0f;
}

void DeckRandom::Reseed(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const uint32_t w2 = static_cast<uint32_t>(bits >> 32) & 0xFFFFu;
  const uint32_t w3 = static_cast<uint32_t>(bits >> 48) & 0xFFFFu;
  state = (state & 0xFFu) + 256u * (w2 ^ w3);
}

// ---- Cards ----

int CardValue(int card) {
  return (card - 1) % 13 + 1;
}
int CardSuit(int card) {
  return (card - 1) / 13 + 3;
}

void ShuffleDeck(DeckRandom& random, int day, int month, std::array<int, 53>& deck) {
  deck.fill(0);
  for (int card = 1; card <= 52; ++card) {
    const double r1 = random.Next();
    const double r2 = random.Next();
    // day x month x r1 x r2 needs at most 57 bits: rounded once, in the last
    // multiplication, whatever the order.
    random.Reseed(static_cast<double>(day) * month * r1 * r2);
    for (;;) {
      // A 24-bit fraction times 52 is exact in double precision.
      const int p = static_cast<int>(std::floor(static_cast<double>(random.Next()) * 52.0)) + 1;
      for (int i = 0; i < 5; ++i) random.Next();
      if (deck[p] == 0) {
        deck[p] = card;
        break;
      }
    }
  }
}

std::string FacePrefix(int suit) {
  return suit <= 4 ? "@X00 @X74" : "@X00 @X70";
}

std::array<std::string, 4> FacePattern(int value, int suit) {
  // 'S' stands for the suit glyph, '[' ']' '{' '}' '-' for the corners and
  // the line of the face cards' frame.
  static const char* const kPatterns[13][4] = {
      {"A    ", "  S  ", "     ", "    A"},  // ace
      {"2    ", "  S  ", "  S  ", "    2"},  //
      {"3    ", "  S  ", " S S ", "    3"},  //
      {"4    ", " S S ", " S S ", "    4"},  //
      {"5    ", " S S ", " SSS ", "    5"},  //
      {"6    ", " SSS ", " SSS ", "    6"},  //
      {"7 S  ", " SSS ", " SSS ", "    7"},  //
      {"8 S  ", " SSS ", " SSS ", "  S 8"},  //
      {"9 SS ", " SSS ", " SSS ", "  S 9"},  //
      {"10SS ", " SSS ", " SSS ", " SS10"},  //
      {"JS   ", " [-] ", " {-} ", "   SJ"},  // jack
      {"QS   ", " [-] ", " {-} ", "   SQ"},  // queen
      {"KS   ", " [-] ", " {-} ", "   SK"},  // king
  };
  std::array<std::string, 4> lines;
  if (value < 1 || value > 13) return {"     ", "     ", "     ", "     "};
  for (int k = 0; k < 4; ++k) {
    std::string line = kPatterns[value - 1][k];
    for (char& c : line) {
      switch (c) {
        case 'S':
          c = static_cast<char>(suit);
          break;
        case '[':
          c = static_cast<char>(218);
          break;  // top left corner
        case ']':
          c = static_cast<char>(191);
          break;  // top right corner
        case '{':
          c = static_cast<char>(192);
          break;  // bottom left corner
        case '}':
          c = static_cast<char>(217);
          break;  // bottom right corner
        case '-':
          c = static_cast<char>(196);
          break;  // horizontal line
        default:
          break;
      }
    }
    lines[k] = line;
  }
  return lines;
}

// ---- The cursor ----

int CursorStep(int from, char key) {
  // Rows are positions, columns the keys 7 8 9 4 6 1 2 3. Straight steps
  // wrap within the row or column; diagonal steps off the board jump to the
  // far end of the same diagonal (a corner alone on its diagonal stays).
  static constexpr int kSteps[17][8] = {
      {0, 0, 0, 0, 0, 0, 0, 0},        //
      {16, 13, 1, 4, 2, 1, 5, 6},      // 1
      {12, 14, 5, 1, 3, 5, 6, 7},      // 2
      {8, 15, 9, 2, 4, 6, 7, 8},       // 3
      {4, 16, 13, 3, 1, 7, 8, 4},      // 4
      {15, 1, 2, 8, 6, 2, 9, 10},      // 5
      {1, 2, 3, 5, 7, 9, 10, 11},      // 6
      {2, 3, 4, 6, 8, 10, 11, 12},     // 7
      {3, 4, 14, 7, 5, 11, 12, 3},     // 8
      {14, 5, 6, 12, 10, 3, 13, 14},   // 9
      {5, 6, 7, 9, 11, 13, 14, 15},    // 10
      {6, 7, 8, 10, 12, 14, 15, 16},   // 11
      {7, 8, 15, 11, 9, 15, 16, 2},    // 12
      {13, 9, 10, 16, 14, 4, 1, 13},   // 13
      {9, 10, 11, 13, 15, 8, 2, 9},    // 14
      {10, 11, 12, 14, 16, 12, 3, 5},  // 15
      {11, 12, 16, 15, 13, 16, 4, 1},  // 16
  };
  if (from < 1 || from > 16) return from;
  int column;
  switch (key) {
    case '7':
      column = 0;
      break;
    case '8':
      column = 1;
      break;
    case '9':
      column = 2;
      break;
    case '4':
      column = 3;
      break;
    case '6':
      column = 4;
      break;
    case '1':
      column = 5;
      break;
    case '2':
      column = 6;
      break;
    case '3':
      column = 7;
      break;
    default:
      return from;
  }
  return kSteps[from][column];
}

// ---- Marks and the check ----

MarkResult AddMark(CardGame& game) {
  int entry = 0;
  while (entry < 5 && game.MarkSlots[entry] != 0) ++entry;
  if (entry == 5) return MarkResult::kCheck;  // full already: check what is there
  for (int j = 0; j < entry; ++j)
    if (game.MarkSlots[j] == game.CursorPos) return MarkResult::kAlreadyMarked;
  game.MarkSlots[entry] = game.CursorPos;
  return entry == 4 ? MarkResult::kCheck : MarkResult::kMarked;
}

int MarkCount(const CardGame& game) {
  int k = 0;
  while (k < 5 && game.MarkSlots[k] != 0) ++k;
  return k;
}

void ClearMarks(CardGame& game) {
  game.MarkSlots.fill(0);
}

int CheckMarks(const CardGame& game) {
  const int k = MarkCount(game);
  if (k == 0) return 0;
  const BoardSlot& first = game.Board[game.MarkSlots[0]];
  if (k == 4 && first.value > 10) {
    bool same = true;
    for (int i = 1; i < 4; ++i) same = same && game.Board[game.MarkSlots[i]].value == first.value;
    if (same) return kFaceGroupPoints;
  }
  int total = 0;
  for (int i = 0; i < k; ++i) {
    const BoardSlot& card = game.Board[game.MarkSlots[i]];
    if (card.value > 10) return 0;  // a face card only goes as one of four
    if (card.suit != first.suit) return 0;
    total += card.value;
  }
  if (k >= 2 && total == 15) return GroupOf15Points(k);
  return 0;
}

}  // namespace game
