// The caller's time (door/caller_time.h): the minutes left, the chat's
// credit, and what is due.
#include "door/caller_time.h"

#include <cmath>

#include "door/time_limits.h"

namespace door {

void CallerTime::Start() {
  DoorSession& s = session_;
  platform::Timestamp now = clock_.Now();
  // A BBS that grants no time (or writes a negative count) leaves the
  // caller none; counted as given, the expiry would fall on the next day.
  if (!(s.MinutesAtStart > 0)) s.MinutesAtStart = 0;
  s.ExpiryMinute = std::floor(now.SecondsSinceMidnight() / 60) + s.MinutesAtStart;
  s.TimeEntered = now.TimeOfDay().substr(0, 5);
  s.TimeStartDate = now.Date();
  s.MinutesLeft = MinutesLeft();
}

float CallerTime::MinutesLeft() const {
  const platform::Timestamp now = clock_.Now();
  // Asked before every text: worked out again only when the minute, the
  // day, the expiry or the start date moved since the last time.
  Reckoned& r = reckoned_;
  const double minute = std::floor(now.SecondsSinceMidnight() / 60.0);
  if (!r.valid || r.minute != minute || r.day != now.day || r.month != now.month ||
      r.year != now.year || r.expiry_minute != session_.ExpiryMinute ||
      r.start_date != session_.TimeStartDate) {
    r = {true,
         minute,
         now.day,
         now.month,
         now.year,
         session_.ExpiryMinute,
         session_.TimeStartDate,
         door::MinutesLeft(session_.ExpiryMinute, session_.TimeStartDate, now)};
  }
  return r.minutes_left;
}

void CallerTime::Credit(double mark) {
  float minutes = MinutesSince(mark, clock_.SecondsSinceMidnight());
  session_.ExpiryMinute += minutes;
  session_.CreditedMinutes += minutes;
}

TimeNotice CallerTime::Check() {
  session_.MinutesLeft = MinutesLeft();
  return NoticeAt(session_.MinutesLeft);
}

TimeNotice CallerTime::NoticeAt(float minutes) {
  if (ChatRunning()) return TimeNotice::kNone;  // the chat's time is the caller's own
  const TimeNotice notice = NoticeDue(minutes, last_warning_);
  last_warning_ = LastWarningAfter(notice, last_warning_);
  return notice;
}

void CallerTime::GetTimeParts(float& hours, float& minutes, float& seconds, double& clock) const {
  platform::Timestamp t = clock_.Now();
  hours = static_cast<float>(t.hour);
  minutes = static_cast<float>(t.minute);
  seconds = static_cast<float>(t.second);
  clock = std::floor(t.SecondsSinceMidnight());
}

}  // namespace door
