// The card game's play loop: a day's games from the shuffle and the deal
// through the moves (cursor, marks, check, the top-15 view, the quit and
// next-game prompts) to the end-of-game accounting. The rules themselves
// are in card_rules.cpp, the drawing in play_screen.cpp.
#include "game/card_game.h"

#include <string>

#include "game/calendar.h"
#include "game/card_rules.h"
#include "game/play_screen.h"
#include "game/screen_text.h"
#include "game/title_screens.h"
#include "text/text_helpers.h"

namespace game {

using door::Door;
using text::NumberText;

namespace {

const std::string kBlank31(31, ' ');

// One key answer to a prompt on the message line.
std::string Ask(Door& door, const std::string& prompt) {
  door.MoveCursorTo(22, 42);
  return door.InputField(prompt, 0, -1, 11);
}

// How a game leaves the move loop.
enum class GameEnd {
  kStopDay,   // QuitState 1: back to the end-of-day step
  kNextGame,  // "Y" to another game of the same day
};

class Game {
 public:
  Game(Door& door, VisitState& v) : door_(door), v_(v), g_(v.cards) {}

  // Counts the game, shuffles today's deck, deals the board and puts the
  // cursor on its first card. False when the game is refused (the
  // limit of games, which a start meets only when GamesPerTurn is below 1).
  bool Start();
  GameEnd Play();

 private:
  enum class Move { kGoOn, kDeckCleared };

  void Deal();
  void StepCursor(char key);
  Move Check();
  GameEnd ClearedDeck();
  GameEnd NextGame();
  // True when the caller quits the day; false to play on.
  bool QuitPrompt();
  void EndGame();

  Door& door_;
  VisitState& v_;
  CardGame& g_;
};

bool Game::Start() {
  v_.GamesThisTurn += 1;
  const bool first_of_day = v_.GamesThisTurn < 2;
  if (first_of_day) At(door_, 13, v_.HintCol, "@X8D   Make sure Num Lock is ON   @X0D");
  if (v_.GamesThisTurn > v_.settings.GamesPerTurn) {
    At(door_, 22, 41,
       "@X0C LIMIT OF " + NumberText(v_.settings.GamesPerTurn) + " GAMES REACHED!       ");
    door_.Beep();
    door_.WaitSeconds(5);
    return false;
  }
  v_.day_unsaved = true;  // from here the caller has seen the day's cards
  v_.DayInPlay = v_.PlayDay;
  DrawSidePanel(door_, v_, v_.year);
  if (first_of_day) {
    AtColor(door_, 8, 42, "OOPS!! Dropped the cards!", 14);
    AtColor(door_, 9, 42, "Please wait while I get them!", 14);
  }
  At(door_, 22, 42, "@X0E  Shuffling the Cards          ");
  ClearMarks(g_);
  ShuffleDeck(v_.random, v_.Today, v_.month, g_.DeckOrder);
  At(door_, 6, 58, "@X0B" + NumberText(52) + " ");
  g_.DeckPointer = 53;
  v_.GameScore = 0;
  Deal();
  DrawHelpPanel(door_);
  g_.CursorPos = 1;
  DrawCursorMarker(door_, v_);
  return true;
}

void Game::Deal() {
  // Position p gets entry 53 - p: the deck is taken from its end.
  for (int p = 1; p <= 16; ++p) {
    g_.DeckPointer -= 1;
    g_.Current = p;
    TakeCard(v_, g_.DeckPointer);
    BuildCardFace(v_);
    DrawCard(door_, v_);
    ShowDeckCount(door_, v_);
  }
}

GameEnd Game::Play() {
  for (;;) {
    At(door_, 22, 42, "@X0D  Waiting For Your Move   ");
    const std::string key = door_.WaitForKey(true, true);
    if (key.size() != 1) continue;  // function keys mean nothing here
    const char c = key[0];
    switch (c) {
      case '1':
      case '2':
      case '3':
      case '4':
      case '6':
      case '7':
      case '8':
      case '9':
        StepCursor(c);
        break;
      case '5': {
        const MarkResult mark = AddMark(g_);
        if (mark == MarkResult::kMarked) DrawStar(door_, v_, g_.CursorPos);
        if (mark == MarkResult::kCheck && Check() == Move::kDeckCleared) return ClearedDeck();
        break;
      }
      case '0':
        if (Check() == Move::kDeckCleared) return ClearedDeck();
        break;
      case 'Q':
      case 'q':
        if (QuitPrompt()) return GameEnd::kStopDay;
        break;
      case 'N':
      case 'n':
        return NextGame();
      case 'V':
      case 'v':
        TopFifteenView(door_, v_);
        break;
      default:
        break;
    }
  }
}

void Game::StepCursor(char key) {
  EraseCursorMarker(door_, v_);
  g_.CursorPos = CursorStep(g_.CursorPos, key);
  DrawCursorMarker(door_, v_);
}

Game::Move Game::Check() {
  At(door_, 22, 43, "@X0F CHECKING YOUR CARDS          ");
  const int points = CheckMarks(g_);
  if (points == 0) {
    EraseMarkers(door_, v_);
    ClearMarks(g_);
    DrawCursorMarker(door_, v_);
    return Move::kGoOn;
  }
  v_.GameScore += static_cast<float>(points);
  // The marked cards are covered from the last marked down to the first.
  for (int entry = MarkCount(g_) - 1; entry >= 0; --entry) {
    const int position = g_.MarkSlots[entry];
    g_.MarkSlots[entry] = 0;
    g_.DeckPointer -= 1;
    // No card left: the rest keep their cards, the game is over.
    if (g_.DeckPointer <= 0) return Move::kDeckCleared;
    ShowDeckCount(door_, v_);
    g_.Current = position;
    TakeCard(v_, g_.DeckPointer);
    BuildCardFace(v_);
    DrawCard(door_, v_);
  }
  At(door_, 18, 60, "@X0B" + NumberText(v_.GameScore) + "   ");
  ClearMarks(g_);
  DrawCursorMarker(door_, v_);
  return Move::kGoOn;
}

GameEnd Game::ClearedDeck() {
  AtColor(door_, 7, 42, "C O N G R A T U L A T I O N S !", 12);
  AtColor(door_, 8, 42, "  You cleared all the cards!   ", 12);
  AtColor(door_, 9, 42, kBlank31, 12);
  AtColor(door_, 10, 42, "   A bonus of 100 points is    ", 12);
  AtColor(door_, 11, 42, "  being added to your score!   ", 12);
  AtColor(door_, 12, 42, kBlank31, 12);
  door_.WaitSeconds(3);
  v_.GameScore += kClearedDeckBonus;
  AtColor(door_, 18, 60, NumberText(v_.GameScore) + "  ", 11);
  door_.WaitSeconds(2);
  return NextGame();
}

GameEnd Game::NextGame() {
  for (;;) {
    if (v_.GamesThisTurn >= v_.settings.GamesPerTurn) {
      At(door_, 21, 42,
         "@X0C   LIMIT OF " + NumberText(v_.settings.GamesPerTurn) + " GAMES REACHED !  ");
      door_.Beep();
      door_.WaitSeconds(5);
      v_.QuitState = 1;
      EndGame();
      return GameEnd::kStopDay;
    }
    const std::string answer = Ask(door_, " Play Another Game ?  (Y/N)  ");
    if (answer == "N" || answer == "n") {
      v_.QuitState = 1;
      EndGame();
      return GameEnd::kStopDay;
    }
    if (answer == "Y" || answer == "y") {
      EndGame();
      return GameEnd::kNextGame;
    }
  }
}

bool Game::QuitPrompt() {
  for (;;) {
    const std::string answer = Ask(door_, " QUIT GAME !  YOU SURE? (Y/N) ");
    if (answer == "Y" || answer == "y") {
      v_.QuitState = 1;
      EndGame();
      return true;
    }
    // Playing on: the move message that follows is shorter than the prompt
    // and the key echoed after it, so the message line is cleared first.
    if (answer == "N" || answer == "n") {
      ClearMessageLine(door_, v_.MessageCol);
      RedrawBoard(door_, v_);
      return false;
    }
    if (answer == "C" || answer == "c") {
      ClearMessageLine(door_, v_.MessageCol);
      // The old marker stays until its card is drawn again.
      g_.CursorPos = 1;
      DrawCursorMarker(door_, v_);
      return false;
    }
  }
}

void Game::EndGame() {
  v_.DayTotal += v_.GameScore;
  if (v_.DayTotal > v_.BestTurn) v_.BestTurn = v_.DayTotal;
  // The top score is a month total: the caller's month so far is the
  // stored total and this day's points.
  const float month_so_far = v_.MonthTotal + v_.DayTotal;
  if (month_so_far > v_.TopScore) {
    v_.TopScore = month_so_far;
    v_.TopScorer = v_.CallerName;
  }
  MarkDayPlayed(v_);
  v_.GameScore = 0;
}

// Between two games of a day: the help area blanked, the board cleared.
void NewDeckScreen(Door& door) {
  At(door, 22, 43, "    Getting New Deck !        ");
  for (int row = 7; row <= 12; ++row) AtColor(door, row, 42, kBlank31, 14);
  AtColor(door, 8, 42, " OOPS!! Dropped the cards AGAIN!", 14);
  AtColor(door, 9, 42, "Please wait while I RESET scores", 14);
  AtColor(door, 10, 42, "and find those slippery things! ", 14);
  ClearBoardArea(door);
}

}  // namespace

void PlayDay(Door& door, VisitState& v) {
  for (;;) {
    Game game(door, v);
    if (!game.Start()) return;
    if (game.Play() == GameEnd::kStopDay) return;
    NewDeckScreen(door);
  }
}

}  // namespace game
