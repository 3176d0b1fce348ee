// Daily turns: the day marks, the month lengths, the turn check, the
// end-of-day step, "Play Another Day", the calendar and the day prompts.
#pragma once

#include <string>

#include "door/door.h"
#include "game/visit_state.h"

namespace game {

int DaysInMonth(int month, int year);
std::string BuildDayMarks(int month, int year);
void MarkDayPlayed(VisitState& v);
int CountDaysPlayed(const std::string& marks);
void ClearMessageLine(door::Door& door, int column);
// True when a caller found in the table has used today's turn.
bool TurnUsed(const std::string& last_on_date, const std::string& today_date,
              const std::string& marks, int today);

enum class DayEnd {
  kAnotherDay,        // a day was chosen; PlayDay again
  kEndVisit,          // the visit ends: Ending (save, bulletins)
  kEndWithoutSaving,  // one game without points: bulletins only
};
// The end-of-day step, after PlayDay returns.
DayEnd EndOfDay(door::Door& door, VisitState& v);

}  // namespace game
