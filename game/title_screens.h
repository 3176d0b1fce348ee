// The title screen with its logo, the instructions, and the top-15 view.
#pragma once

#include <string>
#include <vector>

#include "door/door.h"
#include "game/visit_state.h"

namespace game {

void ShowTitle(door::Door& door);
void DrawLogo(door::Door& door);
// The ten lines DrawLogo prints at rows 4 to 13 from column 6, with their
// colour codes.
std::vector<std::string> LogoLines();
// `extra_days`: the days after the first that a visit allows (the
// configured DaysPerVisit less one), said on the make-up days line.
void ShowInstructions(door::Door& door, int extra_days);
std::string MakeUpDaysLine(int extra_days);
// Over the board during a game (key V); redraws the board afterwards.
void TopFifteenView(door::Door& door, VisitState& v);

}  // namespace game
