// The card game's rules without a screen: the generator, the shuffle, the
// card faces, the cursor table, the marks and the check of a group.
#include "game/card_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/play_screen.h"
#include "game/visit_state.h"
#include "tests/support/card_rules_model.h"

namespace game {
namespace {

// ---- DeckRandom ----

TEST(DeckRandomTest, KnownAnswerFromTheStartState) {
  // Pins the generator's number sequence. Other tests count on a fresh DeckRandom repeating
  // itself, so a change to the start state or to the step in Next shows up here first.
  DeckRandom r;
  EXPECT_EQ(r.state, 327680u);
  const float first = r.Next();
  EXPECT_EQ(r.state, 11837123u);
  // The decimal literal is rounded, so this comparison allows a few units in the last place, while
  // the next one demands equality.
  EXPECT_FLOAT_EQ(first, 0.7055475f);
  // A state below 2^24 fits a float's 24-bit significand, and dividing by 2^24 changes only the
  // exponent, so nothing is rounded.
  EXPECT_EQ(first, 11837123.0f / 16777216.0f);  // exact in single precision
  r.Next();
  EXPECT_EQ(r.state, 8949370u);
  r.Next();
  EXPECT_EQ(r.state, 9722709u);
}

TEST(DeckRandomTest, ValuesStayBelowOne) {
  DeckRandom r;
  for (int i = 0; i < 100000; ++i) {
    const float v = r.Next();
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    // This bound is what keeps the value below one: the largest state, 16777215, over 16777216 is
    // still a float under 1.0 and does not round up to it.
    ASSERT_LT(r.state, 1u << 24);
  }
}

// Reseed takes the upper 32 bits of the double as two 16-bit words, XORs them and puts the result
// in bits 8 to 23 above the old low byte. With 1.0 and state 0x123456 that is 0x3FF0 ^ 0 = 0x3FF0,
// then 0x56 kept below it, giving 0x3FF056. Since the low byte survives, the result depends on the
// earlier state as well as on x.
TEST(DeckRandomTest, ReseedKeepsTheLowByteAndTakesTheDoubleBits) {
  struct Case {
    double x;
    uint32_t before, after;
  } cases[] = {
      // 1.0 is 3FF0 0000 0000 0000: w3 = 3FF0, w2 = 0.
      {1.0, 0x123456, 0x3FF056},
      // 12.0 is 4028 0000 0000 0000.
      {12.0, 0x0000FF, 0x4028FF},
      // 0.0: both words 0, only the low byte stays.
      {0.0, 0xABCDEF, 0x0000EF},
      // 1 + 2^-20 is 3FF0 0001 0000 0000: w2 = 0001 is folded in.
      {1.0 + 1.0 / (1 << 20), 0x000001, ((0x3FF0u ^ 0x0001u) << 8) | 0x01},
      // Bits below 32 do not count: 1 + 2^-40.
      {1.0 + 1.0 / (1LL << 40), 0x000002, 0x3FF002},
  };
  for (const Case& c : cases) {
    DeckRandom r;
    r.state = c.before;
    r.Reseed(c.x);
    EXPECT_EQ(r.state, c.after) << c.x;
  }
}

// ---- The shuffle ----

std::array<int, 53> Deal(DeckRandom& r, int day, int month) {
  // Cards sit at indexes 1 to 52 and index 0 is no card, hence 53 elements. The zero fill lets a
  // test spot a place that was not dealt. The generator comes in by reference, so its state
  // carries over into the next deal.
  std::array<int, 53> deck{};
  ShuffleDeck(r, day, month, deck);
  return deck;
}

TEST(ShuffleTest, GivesAPermutationOfTheFiftyTwoCards) {
  DeckRandom r;
  for (int game = 0; game < 20; ++game) {
    std::array<int, 53> deck = Deal(r, 14, 3);
    // Skips index 0. Once sorted, the cards must read 1, 2, ... 52, which rules out a missing card
    // and a duplicate at the same time.
    std::vector<int> cards(deck.begin() + 1, deck.end());
    std::sort(cards.begin(), cards.end());
    for (int i = 0; i < 52; ++i) ASSERT_EQ(cards[i], i + 1) << "game " << game;
  }
}

TEST(ShuffleTest, SameDateSameFirstDeck) {
  DeckRandom a, b;
  EXPECT_EQ(Deal(a, 14, 3), Deal(b, 14, 3));
}

TEST(ShuffleTest, DependsOnlyOnDayTimesMonth) {
  // Each date gets its own generator, so all four first deals begin at the start state and only
  // the date can make them differ. The last date has the product 15 instead of 12.
  DeckRandom june2, april3, march4, march5;
  const std::array<int, 53> deck = Deal(june2, 2, 6);
  EXPECT_EQ(Deal(april3, 3, 4), deck);  // 2 x 6 = 3 x 4 = 12
  EXPECT_EQ(Deal(march4, 4, 3), deck);
  EXPECT_NE(Deal(march5, 5, 3), deck);
  // The later games of the run follow alike.
  EXPECT_EQ(Deal(june2, 2, 6), Deal(april3, 3, 4));
}

TEST(ShuffleTest, TheSecondGameOfARunDiffersFromTheFirst) {
  DeckRandom r;
  const std::array<int, 53> first = Deal(r, 14, 3);
  // Same date and same generator object: only the state left behind by the first deal can make
  // this deck different.
  const std::array<int, 53> second = Deal(r, 14, 3);
  EXPECT_NE(first, second);
  // And a run that starts again deals the first deck again.
  DeckRandom again;
  EXPECT_EQ(Deal(again, 14, 3), first);
}

// The first three decks of a run on every date deal what the rules deal.
TEST(ShuffleTest, DealsWhatTheRulesDeal) {
  std::set<int> products;
  for (int month = 1; month <= 12; ++month)
    for (int day = 1; day <= 31; ++day) products.insert(day * month);
  for (int product : products) {
    DeckRandom r;
    model::Generator g;
    for (int game = 1; game <= 3; ++game)
      ASSERT_EQ(Deal(r, product, 1), model::Shuffle(g, product, 1))
          << "day x month " << product << ", game " << game;
  }
}

TEST(ShuffleTest, EveryDateProductShuffles) {
  // Every product of day and month that a calendar gives ends its shuffle.
  std::set<int> products;
  // Takes 31 days for each month, so it also covers products of dates that do not exist, such as
  // 31 x 2 = 62. The set drops repeats, for example 12 from 2 x 6 and 3 x 4.
  for (int month = 1; month <= 12; ++month)
    for (int day = 1; day <= 31; ++day) products.insert(day * month);
  for (int product : products) {
    DeckRandom r;
    // Passing the product as the day with month 1 stands for all dates with that product, because
    // the shuffle depends on the product alone. A shuffle that failed to end would hang here
    // instead of failing an assertion.
    std::array<int, 53> deck = Deal(r, product, 1);
    ASSERT_EQ(std::count(deck.begin() + 1, deck.end(), 0), 0) << product;
  }
}

// ---- Cards and their faces ----

TEST(CardTest, ValueAndSuitOfACardNumber) {
  // The cases are mostly the first and last card of each suit, where an off-by-one would show.
  // Card 49 lies inside a suit: 48 % 13 + 1 = 10 and 48 / 13 + 3 = 6.
  struct Case {
    int card, value, suit;
  } cases[] = {{1, 1, 3},   {13, 13, 3}, {14, 1, 4},  {26, 13, 4}, {27, 1, 5},
               {39, 13, 5}, {40, 1, 6},  {52, 13, 6}, {49, 10, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(CardValue(c.card), c.value) << c.card;
    EXPECT_EQ(CardSuit(c.card), c.suit) << c.card;
  }
}

// The face of every value, 'S' standing for the suit glyph.
const char* const kFaces[13][4] = {
    {"A    ", "  S  ", "     ", "    A"},
    {"2    ", "  S  ", "  S  ", "    2"},
    {"3    ", "  S  ", " S S ", "    3"},
    {"4    ", " S S ", " S S ", "    4"},
    {"5    ", " S S ", " SSS ", "    5"},
    {"6    ", " SSS ", " SSS ", "    6"},
    {"7 S  ", " SSS ", " SSS ", "    7"},
    {"8 S  ", " SSS ", " SSS ", "  S 8"},
    {"9 SS ", " SSS ", " SSS ", "  S 9"},
    {"10SS ", " SSS ", " SSS ", " SS10"},
    {"JS   ", " \xDA\xC4\xBF ", " \xC0\xC4\xD9 ", "   SJ"},
    {"QS   ", " \xDA\xC4\xBF ", " \xC0\xC4\xD9 ", "   SQ"},
    {"KS   ", " \xDA\xC4\xBF ", " \xC0\xC4\xD9 ", "   SK"},
};

// The suit number is itself the character code of the glyph, so a cast is enough. No value label
// (A, J, Q, K or a digit) contains an 'S', so the replacement touches only the placeholders.
std::string WithGlyph(const char* pattern, int suit) {
  std::string s = pattern;
  std::replace(s.begin(), s.end(), 'S', static_cast<char>(suit));
  return s;
}

TEST(CardFaceTest, AllThirteenValuesInEverySuit) {
  VisitState v;
  for (int card = 1; card <= 52; ++card) {
    const int value = (card - 1) % 13 + 1, suit = (card - 1) / 13 + 3;
    const std::string prefix = suit <= 4 ? "@X00 @X74" : "@X00 @X70";
    // Deck place 7 and board place 11 differ on purpose, so mixing up the two indexes would fail.
    // TakeCard reads the card from the deck place it is given and writes to the board place in
    // Current.
    v.cards.DeckOrder[7] = card;
    v.cards.Current = 11;
    TakeCard(v, 7);
    const BoardSlot& slot = v.cards.Board[11];
    EXPECT_EQ(slot.value, value);
    EXPECT_EQ(slot.suit, suit);
    // All 52 cards go through the same board place, so TakeCard has to overwrite the previous
    // card's face lines. BuildCardFace then appends to them, and leftovers would make the lines
    // grow.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(slot.face[k], prefix) << card;  // before the face
    BuildCardFace(v);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(slot.face[k], prefix + WithGlyph(kFaces[value - 1][k], suit))
          << "card " << card << " line " << k + 1;
      // Holds the kFaces table to five columns too: 9 characters of prefix and 5 of face make 14.
      EXPECT_EQ(slot.face[k].size(), prefix.size() + 5);
    }
  }
}

TEST(CardFaceTest, PipsOfTwoToTenEqualTheValue) {
  // Jack, queen and king are left out because they show just two glyphs, one in each corner. For
  // ten the lines add up to 2 + 3 + 3 + 2 = 10.
  for (int value = 2; value <= 10; ++value) {
    const std::array<std::string, 4> face = FacePattern(value, 3);
    int pips = 0;
    for (const std::string& line : face)
      pips += static_cast<int>(std::count(line.begin(), line.end(), '\x03'));
    EXPECT_EQ(pips, value);
  }
}

// ---- The cursor ----

// Every step from every position goes where the rule of the keypad takes
// it: inside the board one step; off it a straight step wraps within its
// row or column, and a diagonal one goes to the far end of its diagonal.
TEST(CursorTest, StepsFollowTheWrapRule) {
  for (int from = 1; from <= 16; ++from)
    for (const model::Direction& d : model::kDirections)
      EXPECT_EQ(CursorStep(from, d.key), model::Step(from, d.key)) << from << " " << d.key;
}

TEST(CursorTest, OtherKeysStayPut) {
  for (char key : std::string("05QNVx\r ")) EXPECT_EQ(CursorStep(6, key), 6) << key;
}

// ---- Marks ----

TEST(MarkTest, FillsInOrderAndChecksOnTheFifth) {
  // A 0 in MarkSlots means an empty slot, which works because positions start at 1.
  CardGame g;
  const int positions[] = {3, 9, 16, 1};
  for (int p : positions) {
    g.CursorPos = p;
    EXPECT_EQ(AddMark(g), MarkResult::kMarked);
  }
  EXPECT_EQ(MarkCount(g), 4);
  // The repeat must be noticed before a slot is filled, or this 9 would take the fifth slot and
  // set off the check.
  g.CursorPos = 9;  // one of the four again: no check, nothing changes
  EXPECT_EQ(AddMark(g), MarkResult::kAlreadyMarked);
  EXPECT_EQ(MarkCount(g), 4);
  EXPECT_EQ(g.MarkSlots[4], 0);
  g.CursorPos = 12;
  EXPECT_EQ(AddMark(g), MarkResult::kCheck);
  EXPECT_EQ(g.MarkSlots, (std::array<int, 5>{3, 9, 16, 1, 12}));
  ClearMarks(g);
  EXPECT_EQ(MarkCount(g), 0);
}

TEST(MarkTest, MarkingTwiceMarksOnce) {
  CardGame g;
  g.CursorPos = 5;
  EXPECT_EQ(AddMark(g), MarkResult::kMarked);
  EXPECT_EQ(AddMark(g), MarkResult::kAlreadyMarked);
  EXPECT_EQ(g.MarkSlots, (std::array<int, 5>{5, 0, 0, 0, 0}));
}

// ---- The check ----

struct Card {
  int value, suit;
};
constexpr int H = 3, D = 4, C = 5, S = 6;

// Writes the board and the mark slots directly instead of going through AddMark, so a case can
// hold any cards, even two alike. Five cards land on positions 2, 5, 8, 11 and 14; a sixth would
// run past MarkSlots.
int Check(const std::vector<Card>& marked) {
  CardGame g;
  for (size_t i = 0; i < marked.size(); ++i) {
    const int position = static_cast<int>(2 + 3 * i);  // any distinct positions
    g.Board[position].value = marked[i].value;
    g.Board[position].suit = marked[i].suit;
    g.MarkSlots[i] = position;
  }
  return CheckMarks(g);
}

// Two groups score: cards of one suit adding up to 15 with no face card among them, and exactly
// four jacks, queens or kings. A card that does not fit voids the group instead of being skipped,
// wherever it was marked. Ace, 2, 3 and 8 of hearts make 14, and the ace of diamonds brings the
// sum to 15 but breaks the suit, so the result is 0.
TEST(CheckTest, Cases) {
  struct Case {
    const char* name;
    std::vector<Card> marked;
    int points;
  } cases[] = {
      {"nothing marked", {}, 0},
      {"one card", {{10, H}}, 0},
      {"8 and 7 of hearts", {{8, H}, {7, H}}, 19},
      {"8 of hearts, 7 of spades", {{8, H}, {7, S}}, 0},
      {"10 and 5 of clubs", {{10, C}, {5, C}}, 19},
      {"three cards", {{10, D}, {3, D}, {2, D}}, 21},
      {"four cards", {{6, C}, {4, C}, {3, C}, {2, C}}, 23},
      {"ace to five", {{1, S}, {2, S}, {3, S}, {4, S}, {5, S}}, 25},
      {"ace to five in another order", {{4, S}, {1, S}, {5, S}, {3, S}, {2, S}}, 25},
      {"one suit, 14", {{8, H}, {6, H}}, 0},
      {"one suit, 16", {{9, H}, {7, H}}, 0},
      {"four jacks", {{11, H}, {11, D}, {11, C}, {11, S}}, 50},
      {"four queens", {{12, S}, {12, H}, {12, C}, {12, D}}, 50},
      {"four kings", {{13, C}, {13, D}, {13, H}, {13, S}}, 50},
      {"three jacks and a queen", {{11, H}, {11, D}, {11, C}, {12, S}}, 0},
      {"three kings", {{13, H}, {13, D}, {13, C}}, 0},
      {"four jacks and a fifth jack mark", {{11, H}, {11, D}, {11, C}, {11, S}, {5, H}}, 0},
      {"four jacks and a fifth face", {{11, H}, {11, D}, {11, C}, {11, S}, {13, H}}, 0},
      {"a king with 10 and 5", {{13, H}, {10, H}, {5, H}}, 0},
      {"10 and 5 with a king last", {{10, H}, {5, H}, {13, H}}, 0},
      {"jack and 4 (15 with the jack as 11)", {{11, D}, {4, D}}, 0},
      {"fourteen plus a heart", {{1, H}, {2, H}, {3, H}, {8, H}, {5, H}}, 0},
      {"fourteen plus an ace of another suit", {{1, H}, {2, H}, {3, H}, {8, H}, {1, D}}, 0},
      {"fourteen plus a king", {{1, H}, {2, H}, {3, H}, {8, H}, {13, S}}, 0},
      {"fourteen with the fifth marked first", {{1, D}, {1, H}, {2, H}, {3, H}, {8, H}}, 0},
      {"15 across two suits, three cards", {{5, H}, {5, H}, {5, D}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.marked), c.points) << c.name;
}

// The check against the rules' model on every set of two, three and four
// cards and every five of one suit.
int CheckCards(const std::vector<int>& cards) {
  std::vector<Card> marked;
  for (int card : cards) marked.push_back({model::ValueOf(card), model::SuitOf(card)});
  return Check(marked);
}

TEST(CheckTest, AgreesWithTheRulesOnEverySmallSet) {
  std::vector<int> cards;
  int mismatches = 0;
  const auto compare = [&] {
    if (CheckCards(cards) != model::GroupPoints(cards) && ++mismatches <= 10)
      ADD_FAILURE() << testing::PrintToString(cards) << ": " << CheckCards(cards) << " points, not "
                    << model::GroupPoints(cards);
  };
  // Sets in increasing order of the cards, from `first` on, to `size`.
  std::function<void(int, size_t)> sets = [&](int first, size_t size) {
    if (cards.size() == size) return compare();
    for (int card = first; card <= 52; ++card) {
      cards.push_back(card);
      sets(card + 1, size);
      cards.pop_back();
    }
  };
  for (size_t size = 1; size <= 4; ++size) sets(1, size);
  for (int suit = 0; suit < 4; ++suit)
    for (int a = 1; a <= 13; ++a)
      for (int b = a + 1; b <= 13; ++b)
        for (int c = b + 1; c <= 13; ++c)
          for (int d = c + 1; d <= 13; ++d)
            for (int e = d + 1; e <= 13; ++e) {
              cards = {13 * suit + a, 13 * suit + b, 13 * suit + c, 13 * suit + d, 13 * suit + e};
              compare();
            }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace game
