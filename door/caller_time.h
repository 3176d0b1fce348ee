// The caller's time as the door keeps it, owned by the Door: the minutes
// left, the time a chat gives back, and which warning at 5, 3 and 1 minutes
// or the time running out is due. What is due when is door/time_limits.h
// (pure); the texts that tell it are door/texts.h.
//
// Contract: reads the clock and the session and writes the session's time
// fields; it shows nothing, waits for nothing and ends nothing itself.
// While a chat runs the caller's time stands still: no warning and no
// time-up is due.
#pragma once

#include <string>

#include "door/door_session.h"
#include "door/time_limits.h"
#include "platform/clock.h"

namespace door {

class CallerTime {
 public:
  CallerTime(platform::Clock& clock, DoorSession& session) : clock_(clock), session_(session) {}
  CallerTime(const CallerTime&) = delete;
  CallerTime& operator=(const CallerTime&) = delete;

  // The caller's time starts now, with the session's MinutesAtStart.
  void Start();
  float MinutesLeft() const;
  // Puts the minutes since the whole second `mark` back on the caller's time.
  void Credit(double mark);
  // What is due at `minutes` left, once each: the warning at 5, 3 or 1
  // minutes, at 0 or less the time up; none while a chat runs.
  TimeNotice NoticeAt(float minutes);
  // The minutes left put into the session, and what is due at them.
  TimeNotice Check();
  // The minute last warned at (5, 3 or 1), 99 once the time is up, 0
  // before any warning.
  float LastWarning() const { return last_warning_; }
  // The clock's hours, minutes and seconds, and its whole seconds since midnight.
  void GetTimeParts(float& hours, float& minutes, float& seconds, double& clock) const;

  // A chat begins or ends (chats may nest): the time stands still meanwhile.
  void ChatBegins() { ++chats_running_; }
  void ChatEnds() { --chats_running_; }
  bool ChatRunning() const { return chats_running_ > 0; }

 private:
  platform::Clock& clock_;
  DoorSession& session_;
  float last_warning_ = 0;
  int chats_running_ = 0;
  // The minutes left as last worked out, and from what (the clock's minute
  // of the day and date, the session's expiry and start date).
  struct Reckoned {
    bool valid = false;
    double minute = 0;
    int day = 0, month = 0, year = 0;
    float expiry_minute = 0;
    std::string start_date;
    float minutes_left = 0;
  };
  mutable Reckoned reckoned_;
};

}  // namespace door
