// The title screen with its logo, the instructions, and the top-15 view.
#pragma once

#include "door/door.h"
#include "game/visit_state.h"

namespace game {

void ShowTitle(door::Door& door);
void DrawLogo(door::Door& door);
void ShowInstructions(door::Door& door);
// Over the board during a game (key V); redraws the board afterwards.
void TopFifteenView(door::Door& door, VisitState& v);

}  // namespace game
