// The Door's side of the caller's time: the minutes left and the chat credit
// put into the session, the warnings shown, the door's timed wait, the
// reaction to a lost carrier, and the clock helper of the game. What is due
// when is door/time_limits.h.
#include <algorithm>
#include <cmath>

#include "door/door.h"
#include "door/time_limits.h"

namespace door {

float Door::ComputeMinutesLeft() {
  return MinutesLeft(session_.ExpiryMinute, session_.TimeStartDate, clock_.Now());
}

void Door::CreditElapsedTime(double mark) {
  float minutes = MinutesSince(mark, clock_.SecondsSinceMidnight());
  session_.ExpiryMinute += minutes;
  session_.CreditedMinutes += minutes;
}

void Door::TimeWarnings(float minutes) {
  if (sysop_.ChatRunning()) return;  // the chat's time is the caller's own
  DoorSession& s = session_;
  const TimeNotice notice = NoticeDue(minutes, s.LastWarning);
  const char* warning = notice == TimeNotice::kFiveMinutes    ? "You have 5 minutes remaining."
                        : notice == TimeNotice::kThreeMinutes ? "You have 3 minutes remaining."
                        : notice == TimeNotice::kOneMinute    ? "You have 1 minute remaining."
                                                              : nullptr;
  if (warning) {
    NewLines(1);
    PrintColorChecked(warning, 1, 1, 12, false);
    s.LastWarning = LastWarningAfter(notice, s.LastWarning);
  } else if (notice == TimeNotice::kTimeUp) {
    NewLines(2);
    s.LastWarning = LastWarningAfter(notice, s.LastWarning);
    PrintColorChecked("Sorry, but your time is up!", 1, 1, 12, false);
    SetEndReason("the caller's time is up");
    if (!close_.Closing()) {
      RecordEnd(EndReason::kTimeUp);
    } else if (close_.SayingFirstGoodbye()) {
      // Out of time in the goodbye's own text: the rest of it is not said,
      // and the goodbye is said again from the start.
      close_.CutGoodbyeShort();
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
  output_.Clear();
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
