// The rules of the card game without a screen: the cards, the shuffle with
// DeckRandom, the card faces, the cursor steps on the board, the marks and
// the check of a group. The play loop in card_game.cpp and the drawing in
// play_screen.cpp build on these; tests use them directly.
#pragma once

#include <array>
#include <string>

#include "game/visit_state.h"

namespace game {

// Card numbers 1..52: 1-13 hearts, 14-26 diamonds, 27-39 clubs, 40-52
// spades, each suit ace, 2, ..., 10, jack, queen, king.
int CardValue(int card);  // 1..13
int CardSuit(int card);   // 3 hearts, 4 diamonds, 5 clubs, 6 spades (the glyphs)

// Points of a move.
constexpr int kFaceGroupPoints = 50;  // four jacks, queens or kings
constexpr int kClearedDeckBonus = 100;
inline int GroupOf15Points(int cards) {
  return 15 + 2 * cards;
}

// Fills entries 1..52 of `deck` with a permutation of 1..52. Every card
// re-seeds `random` from day x month and two of its values, so the deck
// depends only on that product and on the generator's state (which carries
// on from game to game in one run). `day` and `month` are today's date,
// also while another day is played.
void ShuffleDeck(DeckRandom& random, int day, int month, std::array<int, 53>& deck);

// The colour prefix of a face line: a black margin blank, then red on light
// grey for hearts and diamonds, black on light grey for clubs and spades.
std::string FacePrefix(int suit);
// The five characters of each of the four lines of a card's picture.
std::array<std::string, 4> FacePattern(int value, int suit);

// The position the cursor moves to from `from` (1..16) on a keypad key
// ('1'..'4', '6'..'9'), wrapping at the board's edges; `from` for any
// other key.
int CursorStep(int from, char key);

// Marking the card under the cursor (key 5).
enum class MarkResult {
  kAlreadyMarked,  // the position was marked before: nothing changes
  kMarked,         // entries 1..4: a star is drawn, the game waits
  kCheck,          // the fifth entry was filled: the check starts at once
};
MarkResult AddMark(CardGame& game);
int MarkCount(const CardGame& game);
void ClearMarks(CardGame& game);

// The points of the marked group, or 0 when the check fails: four jacks,
// queens or kings score 50; two to five cards of one suit without a face
// card totalling exactly 15 score 15 + 2 per card.
int CheckMarks(const CardGame& game);

}  // namespace game
