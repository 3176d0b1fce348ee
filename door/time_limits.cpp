// The caller's time: minutes left, the chat credit, the warnings at 5, 3 and
// 1 minutes, the door's timed wait, the reaction to a lost carrier, and the
// clock helper of the game.
//
// ExpiryMinute is a minute of the day on which the caller's time started
// (TimeStartDate); it passes 1439 when the time runs past midnight. Minutes
// are counted on across midnight from that day, so after midnight the time
// left is the real number of minutes until the expiry, not a day too much.
#include <algorithm>
#include <cmath>

#include "door/door.h"

namespace door {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DayNumber(long y, long m, long d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long DayNumber(const drivers::Timestamp& t) {
  return DayNumber(t.year, t.month, t.day);
}

// Midnights passed since a date written MM-DD-YYYY; 0 for a date that is
// missing or malformed, and when the clock stands before it.
long MidnightsSince(const std::string& date, const drivers::Timestamp& now) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return 0;
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (date[i] < '0' || date[i] > '9') return 0;
  auto num = [&](int at, int len) { return std::stol(date.substr(at, len)); };
  long month = num(0, 2), day = num(3, 2), year = num(6, 4);
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return std::max(0L, DayNumber(now) - DayNumber(year, month, day));
}

// Seconds from one reading of the clock to another, midnights counted.
double SecondsBetween(const drivers::Timestamp& from, const drivers::Timestamp& to) {
  return static_cast<double>(DayNumber(to) - DayNumber(from)) * 86400.0 +
         (to.SecondsSinceMidnight() - from.SecondsSinceMidnight());
}

}  // namespace

float Door::ComputeMinutesLeft() {
  drivers::Timestamp t = clock_.Now();
  double now = std::floor(t.SecondsSinceMidnight() / 60.0) +
               1440.0 * static_cast<double>(MidnightsSince(session_.TimeStartDate, t));
  double expiry = session_.ExpiryMinute;
  // An expiry already behind the clock is taken to fall on the next day.
  if (now <= expiry) return static_cast<float>(expiry - now);
  return static_cast<float>(1440.0 - now + expiry);
}

void Door::CreditElapsedTime(double mark) {
  double now = std::floor(clock_.SecondsSinceMidnight());
  if (mark > now) now += 86400;  // midnight passed since the mark
  float minutes = static_cast<float>(std::floor((now - mark) / 60.0));
  session_.ExpiryMinute += minutes;
  session_.CreditedMinutes += minutes;
}

void Door::TimeWarnings(float minutes) {
  DoorSession& s = session_;
  auto warn = [&](float number, const char* text) {
    if (s.LastWarning != number && minutes == number) {
      NewLines(1);
      PrintColorChecked(text, 1, 1, 12, false);
      s.LastWarning = number;
    }
  };
  warn(5, "You have 5 minutes remaining.");
  warn(3, "You have 3 minutes remaining.");
  warn(1, "You have 1 minute remaining.");
  if (s.LastWarning != 99 && minutes <= 0) {
    NewLines(2);
    s.LastWarning = 99;
    PrintColorChecked("Sorry, but your time is up!", 1, 1, 12, false);
    SetEndReason("the caller's time is up");
    if (!closing_) {
      RecordEnd(EndReason::kTimeUp);
    } else if (goodbye_round_ == 1) {
      // Out of time in the goodbye's own text: the rest of it is not said,
      // and the goodbye is said again from the start.
      goodbye_restart_ = true;
    }
  }
}

void Door::WaitSeconds(double n) {
  if (n <= 0 || AtWait()) return;
  // The wait ends when the clock's whole seconds reach the whole seconds at
  // the start plus n. It is measured as time elapsed between readings, so
  // it runs on past midnight, and a clock set back (the end of summer time)
  // does not stretch it.
  drivers::Timestamp last = clock_.Now();
  double start = last.SecondsSinceMidnight();
  double remaining = std::ceil(std::floor(start) + n) - start;
  for (;;) {
    if (remaining <= 1e-9) return;
    Idle(std::min(1.0, remaining));
    if (AtWait()) return;
    drivers::Timestamp now = clock_.Now();
    double step = SecondsBetween(last, now);
    if (step > 0) remaining -= step;
    last = now;
  }
}

void Door::NoteCarrierLoss() {
  SetLocalColor(12, 0);
  PrintLocal("", 1);
  PrintLocal("Carrier Dropped...", 1);
  session_.PortSpeed = 1;  // nothing more goes to the line
  out_.clear();
  SetEndReason("carrier lost");
}

void Door::HandleCarrierLoss() {
  if (end_ == EndReason::kCarrierLost) end_ = EndReason::kNone;
  NoteCarrierLoss();
  CloseDoor();
}

void Door::GetTimeParts(float& hours, float& minutes, float& seconds, double& clock) {
  drivers::Timestamp t = clock_.Now();
  hours = static_cast<float>(t.hour);
  minutes = static_cast<float>(t.minute);
  seconds = static_cast<float>(t.second);
  clock = std::floor(t.SecondsSinceMidnight());
}

}  // namespace door
