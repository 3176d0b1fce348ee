// The clock the door and the game read: the date, the time of day and the
// seconds since midnight, and the wait (platform/poller.h) as the clock runs
// it, so that a test clock can move its time on instead of blocking.
#pragma once

#include <string>
#include <vector>

#include "platform/poller.h"

namespace platform {

// One reading of the clock, in local time.
struct Timestamp {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  double fraction = 0;  // of the current second, 0 <= fraction < 1
  int weekday = 0;      // 0 Sunday .. 6 Saturday

  std::string Date() const;       // "MM-DD-YYYY"
  std::string TimeOfDay() const;  // "HH:MM:SS"
  double SecondsSinceMidnight() const { return hour * 3600.0 + minute * 60.0 + second + fraction; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Timestamp Now() = 0;
  // Blocks until one of the watched descriptors is ready or timeout_ms has
  // passed (0 returns at once). A test clock moves its time on instead.
  virtual void Wait(std::vector<Watch>& watches, int timeout_ms) = 0;

  std::string Date() { return Now().Date(); }
  std::string TimeOfDay() { return Now().TimeOfDay(); }
  double SecondsSinceMidnight() { return Now().SecondsSinceMidnight(); }
};

// The system clock (local time); Wait is Poll.
class SystemClock : public Clock {
 public:
  Timestamp Now() override;
  void Wait(std::vector<Watch>& watches, int timeout_ms) override;
};

// A clock for tests: time moves only by Advance, and by Wait, which looks at
// the descriptors without blocking and then moves the time on by the timeout
// when nothing was ready.
class FakeClock : public Clock {
 public:
  explicit FakeClock(Timestamp start) : now_(start) {}
  Timestamp Now() override { return now_; }
  void Wait(std::vector<Watch>& watches, int timeout_ms) override;
  void Set(Timestamp t) { now_ = t; }
  void Advance(double seconds);

 private:
  Timestamp now_;
};

// A timestamp from its parts; weekday and day roll-over are worked out.
Timestamp MakeTimestamp(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        double fraction = 0);

}  // namespace platform
