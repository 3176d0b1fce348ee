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
  return door::MinutesLeft(session_.ExpiryMinute, session_.TimeStartDate, clock_.Now());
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
