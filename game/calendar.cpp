// Daily turns: month lengths and day marks, the turn check, the end of a
// day with "Play Another Day", and the calendar with its two day prompts.
#include "game/calendar.h"

#include "game/month_end.h"
#include "game/screen_text.h"
#include "text/text_helpers.h"

namespace game {

namespace {

// The mark for day d; a day beyond the marks reads as no mark at all, which
// is neither open nor played.
char MarkOf(const std::string& marks, int day) {
  if (day < 1 || day > static_cast<int>(marks.size())) return '\0';
  return marks[static_cast<size_t>(day - 1)];
}

// Questions on the message line: the answer is what the caller typed.
std::string Ask(door::Door& door, const VisitState& v, const std::string& prompt, int length) {
  ClearMessageLine(door, v.MessageCol);
  door.MoveCursorTo(22, v.MessageCol);
  return door.InputField(prompt, 0, length, 11);
}

// The board area left of the side panel: rows 3 to 21 from column 3.
void ClearBoardArea(door::Door& door) {
  for (int row = 3; row <= 21; ++row) At(door, row, 3, std::string(34, ' '));
}

int AskDay(door::Door& door, VisitState& v, const std::string& prompt, int first, int last) {
  for (;;) {
    DayAnswer a = JudgeDayAnswer(v.DayMarks, first, last, Ask(door, v, prompt, 2));
    if (a.kind == DayAnswer::kQuit) return kQuitDay;
    if (a.kind == DayAnswer::kDay) return a.day;
    if (a.kind == DayAnswer::kRefused) {
      // The message is shorter than the prompt and the day typed after it.
      ClearMessageLine(door, v.MessageCol);
      At(door, 22, v.MessageCol, a.message);
      door.WaitSeconds(a.wait_seconds);
    }
  }
}

// Choosing another day after "Y": a missed day up to today if there is one,
// else a day ahead.
DayEnd ChooseAnotherDay(door::Door& door, VisitState& v) {
  At(door, 22, v.MessageCol, " Getting Missed Days               ");
  v.PlayDay = v.Today;
  int closed = 0;
  for (int d = 1; d <= v.Today; ++d)
    if (MarkOf(v.DayMarks, d) != '0') ++closed;
  int day;
  if (closed < v.Today) {
    ShowCalendar(door, v, CalendarForm::kMakeUp);
    day = AskMakeUpDay(door, v);
  } else {
    At(door, 22, v.MessageCol, " Getting Make Up Days              ");
    ShowCalendar(door, v, CalendarForm::kPlayAhead);
    day = AskPlayAheadDay(door, v);
  }
  if (day == kQuitDay) {
    v.DaysLeft = 0;
    v.QuitState = 2;
    v.AnotherDay = false;
    return DayEnd::kEndVisit;
  }
  ClearBoardArea(door);
  v.PlayDay = day;
  v.DayTotal = v.GamesThisTurn = v.GameScore = 0;
  v.QuitState = 0;
  v.AnotherDay = false;
  return DayEnd::kAnotherDay;
}

}  // namespace

int DaysInMonth(int month, int year) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      // The game's own calendar: every fourth year from 1992 is a leap year,
      // century years included.
      return year >= 1992 && year % 4 == 0 ? 29 : 28;
    default:
      return 31;
  }
}

std::string BuildDayMarks(int month, int year) {
  int days = DaysInMonth(month, year);
  return std::string(static_cast<size_t>(days), '0') +
         std::string(static_cast<size_t>(31 - days), '1');
}

void MarkDayPlayed(VisitState& v) {
  if (MarkOf(v.DayMarks, v.PlayDay) == '0') v.DayMarks[static_cast<size_t>(v.PlayDay - 1)] = '2';
}

int CountDaysPlayed(const std::string& marks) {
  int n = 0;
  for (size_t i = 0; i < marks.size() && i < 31; ++i)
    if (marks[i] == '2') ++n;
  return n;
}

void ClearMessageLine(door::Door& door, int column) {
  At(door, 22, column, std::string(36, ' '));
}

bool TurnUsed(const std::string& last_on_date, const std::string& today_date,
              const std::string& marks, int today) {
  return last_on_date.substr(0, 10) == today_date.substr(0, 10) && MarkOf(marks, today) != '0';
}

DayEnd EndOfDay(door::Door& door, VisitState& v) {
  // One game and no points (or the first game refused): nothing is saved
  // and the day stays open in the file, however many days a visit allows
  // (DaysPerVisit 0 included).
  if (v.GamesThisTurn == 1 && v.DayTotal == 0) return DayEnd::kEndWithoutSaving;
  if (v.DaysLeft <= 0) {
    v.AnotherDay = false;
    return DayEnd::kEndVisit;
  }
  v.DaysLeft -= 1;
  if (v.DaysLeft == 0) {
    v.QuitState = 2;
    v.AnotherDay = false;
    return DayEnd::kEndVisit;
  }
  MarkDayPlayed(v);
  v.PlayDay = v.Today;
  for (;;) {
    std::string answer = Ask(door, v, " Play Another Day  ? (Y/N)   ", -1);
    if (answer == "N" || answer == "n") {
      v.AnotherDay = false;
      v.QuitState = 2;
      return DayEnd::kEndVisit;
    }
    if (answer == "Y" || answer == "y") {
      v.AnotherDay = true;
      v.QuitState = 0;
      SaveDay(door, v);
      return ChooseAnotherDay(door, v);
    }
  }
}

int ExtraDaysAVisit(float days_per_visit) {
  // As EndOfDay counts: after each day the visit ends when no day was left
  // before it or none is left after it; otherwise another day may follow.
  int extra = 0;
  float left = days_per_visit;
  while (left > 0 && extra < 30) {
    left -= 1;
    if (left == 0) break;
    ++extra;
  }
  return extra;
}

std::string CalendarCell(const std::string& marks, int today, int day, CalendarForm form) {
  if (day == 32) return "@X0E Q@X0D=@X0CQuit";
  char mark = MarkOf(marks, day);
  std::string state;
  if (form == CalendarForm::kMakeUp) {
    if (mark == '0' && day < today)
      state = "@X0D=@X0FOpen";
    else if (mark == '0' && day == today)
      state = "@X0D=@X0cUsed";
    else if (mark == '0')
      state = "@X0D=@X07Cant";
    else if (mark == '1')
      state = "@X0D=@X0ENone";
    else
      state = "@X0D=@X0CUsed";
  } else {
    if (mark == '0' && day > today)
      state = "@X0D=@X0FOpen";
    else if (mark == '2')
      state = "@X0D=@X0CDone";
    else if (mark == '1')
      state = "@X0D=@X0ENone";
    else
      state = "@X0D=@X0CDone";
  }
  return "@X0E" + text::NumberText(day) + state;
}

void ShowCalendar(door::Door& door, const VisitState& v, CalendarForm form) {
  ClearBoardArea(door);
  At(door, 4, 3, "      Monthly Playing Record      ");
  for (int d = 1; d <= 32; ++d)
    At(door, 6 + 2 * ((d - 1) / 4), 4 + 8 * ((d - 1) % 4),
       CalendarCell(v.DayMarks, v.Today, d, form));
}

DayAnswer JudgeDayAnswer(const std::string& marks, int first, int last, const std::string& answer) {
  DayAnswer a;
  if (answer == "q" || answer == "Q") {
    a.kind = DayAnswer::kQuit;
    return a;
  }
  double value = text::NumberValue(answer);
  for (int d = first; d <= last; ++d) {
    if (value != d) continue;
    switch (MarkOf(marks, d)) {
      case '0':
        a.kind = DayAnswer::kDay;
        a.day = d;
        break;
      case '1':
        a.kind = DayAnswer::kRefused;
        a.message = " Day Is Not Playable !       ";
        a.wait_seconds = 3;
        break;
      case '2':
        a.kind = DayAnswer::kRefused;
        a.message = " Day Already Been Played    ";
        a.wait_seconds = 5;
        break;
      default:
        break;  // a damaged mark: neither open nor refused, asked again
    }
    return a;
  }
  return a;
}

int AskMakeUpDay(door::Door& door, VisitState& v) {
  return AskDay(door, v, " What Day To Make Up ?       ", 1, v.Today);
}

int AskPlayAheadDay(door::Door& door, VisitState& v) {
  return AskDay(door, v, " Play Ahead What Day ?       ", v.Today + 1, 31);
}

}  // namespace game
