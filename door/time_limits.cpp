// The caller's time limits as pure functions of clock readings.
#include "door/time_limits.h"

#include <algorithm>
#include <cmath>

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

long DayNumber(const platform::Timestamp& t) {
  return DayNumber(t.year, t.month, t.day);
}

// Midnights passed since a date written MM-DD-YYYY; 0 for a date that is
// missing or malformed, and when the clock stands before it.
long MidnightsSince(const std::string& date, const platform::Timestamp& now) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return 0;
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (date[i] < '0' || date[i] > '9') return 0;
  // The digits are checked above; read in place, since this runs before
  // every text.
  auto num = [&](int at, int len) {
    long v = 0;
    for (int i = at; i < at + len; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  long month = num(0, 2), day = num(3, 2), year = num(6, 4);
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return std::max(0L, DayNumber(now) - DayNumber(year, month, day));
}

}  // namespace

float MinutesLeft(double expiry_minute, const std::string& time_start_date,
                  const platform::Timestamp& now) {
  double minute = std::floor(now.SecondsSinceMidnight() / 60.0) +
                  1440.0 * static_cast<double>(MidnightsSince(time_start_date, now));
  // The expiry is counted on from the start day, so one behind the clock
  // has passed: the time is up, however late it was noticed.
  return static_cast<float>(std::max(0.0, expiry_minute - minute));
}

TimeNotice NoticeDue(float minutes, float last_warning) {
  if (last_warning != 5 && minutes == 5) return TimeNotice::kFiveMinutes;
  if (last_warning != 3 && minutes == 3) return TimeNotice::kThreeMinutes;
  if (last_warning != 1 && minutes == 1) return TimeNotice::kOneMinute;
  if (last_warning != 99 && minutes <= 0) return TimeNotice::kTimeUp;
  return TimeNotice::kNone;
}

float LastWarningAfter(TimeNotice notice, float last_warning) {
  switch (notice) {
    case TimeNotice::kFiveMinutes:
      return 5;
    case TimeNotice::kThreeMinutes:
      return 3;
    case TimeNotice::kOneMinute:
      return 1;
    case TimeNotice::kTimeUp:
      return 99;
    case TimeNotice::kNone:
      break;
  }
  return last_warning;
}

bool InactivityExpired(double& deadline, double now_whole, double limit) {
  limit = std::max(limit, 0.0);
  double ahead = std::fmod(deadline - now_whole, 86400.0);
  if (ahead < 0) ahead += 86400.0;
  if (ahead == 0) return true;
  if (ahead <= limit) return false;
  if (ahead >= 43200.0) return true;
  deadline = now_whole + limit;
  return false;
}

float MinutesSince(double mark, double now_seconds) {
  double now = std::floor(now_seconds);
  if (mark > now) now += 86400;  // midnight passed since the mark
  return static_cast<float>(std::floor((now - mark) / 60.0));
}

double SecondsBetween(const platform::Timestamp& from, const platform::Timestamp& to) {
  return static_cast<double>(DayNumber(to) - DayNumber(from)) * 86400.0 +
         (to.SecondsSinceMidnight() - from.SecondsSinceMidnight());
}

double ToNextSecond(double seconds_since_midnight) {
  return 1.0 - (seconds_since_midnight - std::floor(seconds_since_midnight));
}

double ToNextKeyWaitDeadline(double seconds_since_midnight, double deadline) {
  const double minute = 60.0 - std::fmod(seconds_since_midnight, 60.0);
  // The deadline on the circle of the day, met at the whole second that
  // reaches it (InactivityExpired compares whole seconds); one that is due
  // (or that a clock set back put far ahead) is looked at within the minute.
  double ahead = std::fmod(std::ceil(deadline) - seconds_since_midnight, 86400.0);
  if (ahead < 0) ahead += 86400.0;
  if (ahead <= 0) return 0;
  return std::min(minute, ahead);
}

}  // namespace door
