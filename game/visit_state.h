// The game's state for one visit, its five settings, and the card game's
// board, shared by the main routine, the card game, the calendar and the
// month end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/league.h"
#include "game/player_file.h"

namespace game {

// Lines 5 to 9 of the door configuration file, then the keyword lines
// after them.
struct GameSettings {
  float GamesPerTurn = 0;  // above 10 becomes 7
  float DaysPerVisit = 0;
  std::string AsciiBulletinPath;  // "NONE"/"none": no file
  std::string AnsiBulletinPath;   // the "@X" colour bulletin
  // ANSBULLETIN=path and HTMLBULLETIN=path: the colour bulletin as an ANSI
  // escape file and the standings as a web page; empty (or NONE): none.
  std::string EscBulletinPath;
  std::string HtmlBulletinPath;
};

// DeckRandom: the 24-bit generator (multiplier FD43FD, increment C39EC3),
// 327680 at program start and never reset between games.
class DeckRandom {
 public:
  uint32_t state = 327680;
  float Next();           // the next value, state / 2^24
  void Reseed(double x);  // low byte kept; 256 * (w2 xor w3) of x's bits
};

struct BoardSlot {
  int value = 0;                    // 1..13
  int suit = 0;                     // 3 hearts, 4 diamonds, 5 clubs, 6 spades
  std::array<std::string, 4> face;  // colour prefix + five characters
};

struct CardGame {
  std::array<int, 53> DeckOrder{};  // entries 1..52
  int DeckPointer = 53;
  std::array<BoardSlot, 17> Board;  // positions 1..16
  std::array<int, 5> MarkSlots{};   // 0 empty or a board position
  int CursorPos = 1;
  int Current = 1;  // the board position TakeCard/BuildCardFace/DrawCard work on
};

struct VisitState {
  GameSettings settings;
  std::string data_path = "CARDIX.DAT";

  std::string CallerName;
  int Today = 0, PlayDay = 0, month = 0, year = 0;
  float GamesThisTurn = 0, GameScore = 0, DayTotal = 0;
  float BestTurn = 0, MonthTotal = 0;
  float TopScore = 0;
  std::string TopScorer;
  float DaysLeft = 0;
  int QuitState = 0;
  bool AnotherDay = false;
  int CallerRow = 2;
  std::string DayMarks;
  std::string LastOnDate;  // the caller's, as loaded

  std::string ChampionName;  // row 1 at start-up
  float ChampionTotal = 0;
  bool file_created = false;
  // A start-up step found the score file's lock held until the wait gave
  // up: the table is the one in memory.
  bool file_busy = false;
  // A wait for the score file's lock gave up: later operations do not wait.
  bool lock_given_up = false;
  bool found_at_start = false;  // the caller had a row before this visit
  // A game of the day being played has been dealt and the day is not yet
  // saved: a call that ends now saves it as it stands (SaveDayInPlay).
  bool day_unsaved = false;
  // The day whose games are dealt (PlayDay moves to today before a save).
  int DayInPlay = 0;
  // The day made ready for the file by a save and not yet in CARDIX.DAT
  // or in a pending file: a call that ends now still puts it there.
  std::optional<DayRecord> day_to_save;
  PlayerTable table;
  // The league, when a league file was named with LEAGUE= and read well.
  std::shared_ptr<League> league;

  // Screen columns fixed at start-up.
  int MessageCol = 42, ValueCol = 57, NameCol = 54, HintCol = 45;
  std::array<int, 5> BoardRow{0, 3, 8, 13, 18};
  std::array<int, 5> BoardCol{0, 4, 13, 22, 31};

  CardGame cards;
  DeckRandom random;
};

}  // namespace game
