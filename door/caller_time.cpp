// The caller's time (door/caller_time.h): the minutes left, the chat's
// credit, the warnings and the time running out.
#include "door/caller_time.h"

#include <cmath>

#include "door/time_limits.h"
#include "door/writer.h"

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

void CallerTime::Check() {
  session_.MinutesLeft = MinutesLeft();
  Warn(session_.MinutesLeft);
}

void CallerTime::Warn(float minutes) {
  if (ChatRunning()) return;  // the chat's time is the caller's own
  const TimeNotice notice = NoticeDue(minutes, last_warning_);
  const char* warning = notice == TimeNotice::kFiveMinutes    ? "You have 5 minutes remaining."
                        : notice == TimeNotice::kThreeMinutes ? "You have 3 minutes remaining."
                        : notice == TimeNotice::kOneMinute    ? "You have 1 minute remaining."
                                                              : nullptr;
  if (warning) {
    writer_.NewLines(1);
    writer_.PrintColorUnchecked(warning, 1, 1, 12);
    last_warning_ = LastWarningAfter(notice, last_warning_);
  } else if (notice == TimeNotice::kTimeUp) {
    writer_.NewLines(2);
    last_warning_ = LastWarningAfter(notice, last_warning_);
    writer_.PrintColorUnchecked("Sorry, but your time is up!", 1, 1, 12);
    ending_.TimeUp();
  }
}

void CallerTime::GetTimeParts(float& hours, float& minutes, float& seconds, double& clock) const {
  platform::Timestamp t = clock_.Now();
  hours = static_cast<float>(t.hour);
  minutes = static_cast<float>(t.minute);
  seconds = static_cast<float>(t.second);
  clock = std::floor(t.SecondsSinceMidnight());
}

}  // namespace door
