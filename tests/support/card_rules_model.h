// A model of the card game's rules for tests to judge the game by: the
// cards, the deck's generator and shuffle, the valid groups and their
// points, and the cursor's steps on the board, each written from the rule
// as a player reads it, with nothing taken from the game's own code.
//
// Cards are numbered 1..52: hearts 1-13, diamonds 14-26, clubs 27-39,
// spades 40-52, each suit ace, 2..10, jack, queen, king. Board positions
// are 1..16 row by row from the top left.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace model {

// ---- Cards ----

// 1 ace .. 10, 11 jack, 12 queen, 13 king.
inline int ValueOf(int card) {
  return (card - 1) % 13 + 1;
}
// 3 hearts, 4 diamonds, 5 clubs, 6 spades (the code-page-437 glyphs).
inline int SuitOf(int card) {
  return (card - 1) / 13 + 3;
}

// ---- The deck ----

// The 24-bit generator: s' = (s x 0xFD43FD + 0xC39EC3) mod 2^24, drawn as
// s' / 2^24; it starts at 327680 in every run of the program.
struct Generator {
  std::uint32_t s = 327680;

  float Draw() {
    s = static_cast<std::uint32_t>((std::uint64_t{s} * 0xFD43FD + 0xC39EC3) % (1u << 24));
    return static_cast<float>(s) / static_cast<float>(1u << 24);
  }
  // Keeps the low byte of s; the rest is bits 32-47 XOR bits 48-63 of the
  // double's IEEE-754 form.
  void Seed(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint32_t w2 = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
    const std::uint32_t w3 = static_cast<std::uint32_t>((bits >> 48) & 0xFFFF);
    s = (s % 256) + 256 * (w2 ^ w3);
  }
};

// One game's shuffle: deck[1..52] holds the cards, dealt from entry 52
// down. Card i (1..52 in turn) re-seeds once with day x month x r1 x r2,
// then draws places (a value, five thrown away) until it finds an empty one.
inline std::array<int, 53> Shuffle(Generator& g, int day, int month) {
  std::array<int, 53> deck{};
  for (int card = 1; card <= 52; ++card) {
    const double r1 = g.Draw();
    const double r2 = g.Draw();
    g.Seed(static_cast<double>(day) * month * r1 * r2);
    for (;;) {
      const int place = static_cast<int>(static_cast<double>(g.Draw()) * 52) + 1;
      for (int i = 0; i < 5; ++i) g.Draw();
      if (deck[place] == 0) {
        deck[place] = card;
        break;
      }
    }
  }
  return deck;
}

// The board after the deal: position p gets deck entry 53 - p.
inline std::array<int, 17> Deal(const std::array<int, 53>& deck) {
  std::array<int, 17> board{};
  for (int p = 1; p <= 16; ++p) board[p] = deck[53 - p];
  return board;
}

// ---- Groups ----

// The points of a group of marked cards: all four jacks, queens or kings
// 50; two to five cards of one suit, none above 10, totalling 15: 15 + 2
// per card. 0 when the cards make no group.
inline int GroupPoints(const std::vector<int>& cards) {
  const int k = static_cast<int>(cards.size());
  if (k == 0) return 0;
  bool one_face_rank = k == 4 && ValueOf(cards[0]) > 10;
  bool one_suit = true;
  bool faces = false;
  int total = 0;
  for (int card : cards) {
    one_face_rank = one_face_rank && ValueOf(card) == ValueOf(cards[0]);
    one_suit = one_suit && SuitOf(card) == SuitOf(cards[0]);
    faces = faces || ValueOf(card) > 10;
    total += ValueOf(card);
  }
  if (one_face_rank) return 50;
  if (!faces && one_suit && k >= 2 && k <= 5 && total == 15) return 15 + 2 * k;
  return 0;
}

// A group on the board: its positions (increasing) and its points; none
// when the board holds no group. Four of a face rank first (jacks, queens,
// kings); then for hearts, diamonds, clubs and spades in turn, the sets of
// that suit's cards up to 10, taken as the bits of a count over them in
// board order, the first that scores.
struct Group {
  std::vector<int> positions;
  int points = 0;
};
inline Group FindGroup(const std::array<int, 17>& board) {
  for (int value = 11; value <= 13; ++value) {
    Group g;
    std::vector<int> cards;
    for (int p = 1; p <= 16; ++p)
      if (ValueOf(board[p]) == value) g.positions.push_back(p), cards.push_back(board[p]);
    g.points = GroupPoints(cards);
    if (g.points > 0) return g;
  }
  for (int suit = 3; suit <= 6; ++suit) {
    std::vector<int> places;
    for (int p = 1; p <= 16; ++p)
      if (SuitOf(board[p]) == suit && ValueOf(board[p]) <= 10) places.push_back(p);
    const unsigned n = static_cast<unsigned>(places.size());
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
      Group g;
      std::vector<int> cards;
      for (unsigned i = 0; i < n; ++i)
        if (mask & (1u << i)) g.positions.push_back(places[i]), cards.push_back(board[places[i]]);
      g.points = GroupPoints(cards);
      if (g.points > 0) return g;
    }
  }
  return {};
}

// ---- The cursor ----

// The keypad's directions: 7 up-left, 8 up, 9 up-right, 4 left, 6 right, 1
// down-left, 2 down, 3 down-right.
struct Direction {
  char key;
  int rows, cols;
};
inline constexpr Direction kDirections[8] = {{'7', -1, -1}, {'8', -1, 0}, {'9', -1, 1},
                                             {'4', 0, -1},  {'6', 0, 1},  {'1', 1, -1},
                                             {'2', 1, 0},   {'3', 1, 1}};

// One step from `from` with a keypad key; other keys stay. A step off the
// board goes instead to the far end of the same row, column or diagonal
// (the other way as far as the board goes), so a corner alone on its
// diagonal stays.
inline int Step(int from, char key) {
  for (const Direction& d : kDirections) {
    if (d.key != key) continue;
    auto inside = [](int r, int c) { return r >= 0 && r < 4 && c >= 0 && c < 4; };
    int r = (from - 1) / 4, c = (from - 1) % 4;
    if (inside(r + d.rows, c + d.cols)) return (r + d.rows) * 4 + c + d.cols + 1;
    while (inside(r - d.rows, c - d.cols)) r -= d.rows, c -= d.cols;
    return r * 4 + c + 1;
  }
  return from;
}

// The shortest run of keypad keys from one position to another (of the
// shortest, the first in the order of the keys 1 2 3 4 6 7 8 9).
inline std::vector<char> Path(int from, int to) {
  std::array<std::vector<char>, 17> path;
  std::array<bool, 17> seen{};
  std::vector<int> queue{from};
  seen[from] = true;
  for (size_t i = 0; i < queue.size(); ++i) {
    for (char key : {'1', '2', '3', '4', '6', '7', '8', '9'}) {
      const int next = Step(queue[i], key);
      if (seen[next]) continue;
      seen[next] = true;
      path[next] = path[queue[i]];
      path[next].push_back(key);
      queue.push_back(next);
    }
  }
  return path[to];
}

}  // namespace model
