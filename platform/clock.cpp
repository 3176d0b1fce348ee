// The system clock in local time (faketime moves it in end-to-end tests),
// and the fake clock of unit tests.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace platform {

std::string Timestamp::Date() const {
  char buf[16];
  // Callers cut this text at fixed positions (month at 0, day at 3, year at 6), so the zero
  // padding matters; the remainders keep each field to its width.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
  return buf;
}

std::string Timestamp::TimeOfDay() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
  return buf;
}

static Timestamp FromTm(const struct tm& tm, double fraction) {
  Timestamp t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  // A leap second, reported as 60, is held at 59.
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  t.fraction = fraction;
  t.weekday = tm.tm_wday;
  return t;
}

Timestamp SystemClock::Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The status line asks before every text: the broken-down time of the
  // last second asked is kept (per thread), since localtime_r costs more
  // than all the rest of a redraw.
  thread_local time_t last_second = -1;
  thread_local struct tm last;
  if (ts.tv_sec != last_second) {
    localtime_r(&ts.tv_sec, &last);
    last_second = ts.tv_sec;
  }
  return FromTm(last, ts.tv_nsec / 1e9);
}

void SystemClock::Wait(std::vector<Watch>& watches, int timeout_ms) {
  // A negative timeout becomes 0, a look that does not block.
  Poll(watches, timeout_ms < 0 ? 0 : timeout_ms);
}

void FakeClock::Wait(std::vector<Watch>& watches, int timeout_ms) {
  Poll(watches, 0);
  // A ready descriptor ends the wait early, with the time left unmoved.
  for (const auto& w : watches)
    if (w.readable || w.hangup) return;
  Advance(timeout_ms / 1000.0);
}

void FakeClock::Advance(double seconds) {
  struct tm tm {};
  tm.tm_year = now_.year - 1900;
  tm.tm_mon = now_.month - 1;
  tm.tm_mday = now_.day;
  tm.tm_hour = now_.hour;
  tm.tm_min = now_.minute;
  double total = now_.second + now_.fraction + seconds;
  // Floor keeps the fraction in 0 to 1 even when seconds is negative: 59.75 plus 0.5 gives 60
  // whole and 0.25 left, and timegm carries the 60 into the next minute.
  double whole = std::floor(total);
  tm.tm_sec = static_cast<int>(whole);
  tm.tm_isdst = 0;
  // Converting there and back as UTC keeps the host's time zone and daylight saving out of the
  // result.
  time_t t = timegm(&tm);
  struct tm out;
  gmtime_r(&t, &out);
  now_ = FromTm(out, total - whole);
}

Timestamp MakeTimestamp(int year, int month, int day, int hour, int minute, int second,
                        double fraction) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm normalises out-of-range parts, so February 30, 2023 becomes March 2, and gmtime_r
  // supplies the weekday.
  time_t t = timegm(&tm);
  struct tm out;
  gmtime_r(&t, &out);
  return FromTm(out, fraction);
}

}  // namespace platform
