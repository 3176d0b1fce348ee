// Daily turns: the day marks, the month lengths, the turn check, the
// end-of-day step, "Play Another Day", the calendar and the day prompts.
//
// DayMarks holds 31 characters, one a day: '0' open, '1' no such day in this
// month, '2' played. Marks change only from '0' to '2'.
#pragma once

#include <string>

#include "door/door.h"
#include "game/visit_state.h"

namespace game {

// February has 29 days in every fourth year from 1992 on (2100 included, and
// on past 3000 in the same rhythm), 28 otherwise.
int DaysInMonth(int month, int year);
// '0' for the month's days, '1' for the rest of the 31.
std::string BuildDayMarks(int month, int year);
// The mark for PlayDay goes from '0' to '2'; '1' and '2' stay.
void MarkDayPlayed(VisitState& v);
int CountDaysPlayed(const std::string& marks);  // the '2' marks
// Row 22 from `column`: 36 blanks, no line end.
void ClearMessageLine(door::Door& door, int column);
// True when a caller found in the table has used today's turn: the last
// saved day was today (all ten characters) and today's mark is not open.
bool TurnUsed(const std::string& last_on_date, const std::string& today_date,
              const std::string& marks, int today);

enum class DayEnd {
  kAnotherDay,        // a day was chosen; PlayDay again
  kEndVisit,          // the visit ends: Ending (save, bulletins)
  kEndWithoutSaving,  // one game without points: bulletins only
};
// How many days after the first a visit lets the caller play (make-up or
// play-ahead days) with this DaysPerVisit: the "Play Another Day" answers
// the end-of-day step allows, at most 30 (a visit never plays more than a
// month's days).
int ExtraDaysAVisit(float days_per_visit);
// The end-of-day step, after PlayDay returns. On "Y" to "Play Another Day"
// the day is saved (SaveDay), the next day is chosen through the calendar,
// the day counters are reset and the board area is cleared.
DayEnd EndOfDay(door::Door& door, VisitState& v);

// ---- The calendar and the day prompts ----

enum class CalendarForm { kMakeUp, kPlayAhead };

// Cell `day` (1..31) of the calendar: "@X0E", the day as NumberText and the
// state text for its mark in this form; cell 32 is the Quit cell.
std::string CalendarCell(const std::string& marks, int today, int day, CalendarForm form);
// Rows 3 to 21 from column 3: the heading and the 32 cells.
void ShowCalendar(door::Door& door, const VisitState& v, CalendarForm form);

// What an answer to a day prompt asking for days first..last leads to.
struct DayAnswer {
  enum Kind { kDay, kQuit, kRefused, kAskAgain } kind = kAskAgain;
  int day = 0;           // kDay
  std::string message;   // kRefused: written at 22, 42
  int wait_seconds = 0;  // kRefused: before asking again
};
DayAnswer JudgeDayAnswer(const std::string& marks, int first, int last, const std::string& answer);

// The two prompts, asked until they give a day or Quit (kQuitDay).
constexpr int kQuitDay = 0;
int AskMakeUpDay(door::Door& door, VisitState& v);     // days 1..Today
int AskPlayAheadDay(door::Door& door, VisitState& v);  // days Today+1..31

}  // namespace game
