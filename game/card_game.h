// The card game: shuffle and deal, cursor moves, marks, the check of 15 and
// of four face cards, replacement from the deck, scoring, next game and the
// games-per-day limit.
#pragma once

#include "door/door.h"
#include "game/visit_state.h"

namespace game {

// Starts a game (from the menu after DrawFrame and DrawCardBacks, or for a
// day chosen in the calendar with the board area cleared) and plays the
// day's games until the caller stops playing the day: QuitState 1, the
// limit, or the game start refusing a game. Returns then; the caller runs
// the end-of-day step.
void PlayDay(door::Door& door, VisitState& v);

}  // namespace game
