// The month's standings: saving a day, the end of a visit, the scores
// screen and the two bulletin files.
#pragma once

#include <string>
#include <vector>

#include "door/door.h"
#include "game/bulletin_formats.h"
#include "game/visit_state.h"

namespace game {

// Ending: the closing panel, the save (unless one game without points),
// then the bulletins.
void Ending(door::Door& door, VisitState& v);
// Saving a day; with AnotherDay set the caller's row is found again.
void SaveDay(door::Door& door, VisitState& v);
// The call ended under the game (hang-up, SIGTERM, time up, F8): the day in
// play is saved as it stands, the points of the game on the board counted
// and the day marked played, so that it cannot be played again. Nothing
// when no game of the day has been dealt since the last save.
void SaveDayInPlay(door::Door& door, VisitState& v);
void WriteBulletins(door::Door& door, VisitState& v);
void ShowScores(door::Door& door, const VisitState& v);

// The 18 lines of the plain and the colour bulletin (without line ends).
std::vector<std::string> PlainBulletinLines(const VisitState& v);
std::vector<std::string> ColourBulletinLines(const VisitState& v);
// The standings as the web page shows them: the month of the table, last
// month's champion and the same ten rows; `written` is the footer's time.
HtmlBulletin HtmlStandings(const VisitState& v, const std::string& written);

}  // namespace game
