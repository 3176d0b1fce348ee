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

// The cursor marker ">" in the margin of a position's first card row, the
// star "*" of a mark in the margin of its second; each erased by a black
// blank.
void DrawCursorMarker(door::Door& door, const VisitState& v);
void EraseCursorMarker(door::Door& door, const VisitState& v);
void DrawStar(door::Door& door, const VisitState& v, int position);
// Erases every cursor marker and star of the board (a failed check).
void EraseMarkers(door::Door& door, const VisitState& v);
// All 16 cards (sets v.cards.Current), then the cursor marker; no stars.
void RedrawBoard(door::Door& door, VisitState& v);
// Rows 3 to 21, columns 3 to 38 blanked in black.
void ClearBoardArea(door::Door& door);
// The count of cards left in the deck at row 6, column 58.
void ShowDeckCount(door::Door& door, const VisitState& v);

}  // namespace game
