// The play screen: frame and banner, card faces and backs, side panel, help
// panel, cursor marker and stars.
#pragma once

#include "door/door.h"
#include "game/visit_state.h"

namespace game {

void DrawFrame(door::Door& door);
void DrawCardBacks(door::Door& door, VisitState& v);
void DrawSidePanel(door::Door& door, VisitState& v, int year);
void DrawHelpPanel(door::Door& door);
// On the current board position (v.cards.Current), always in this order.
void TakeCard(VisitState& v, int deck_entry);
void BuildCardFace(VisitState& v);
void DrawCard(door::Door& door, VisitState& v);

}  // namespace game
