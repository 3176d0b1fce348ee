// The system clock's local time, read many times a second by the status
// line, follows the seconds as they pass.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include "platform/clock.h"

namespace {

struct timespec RealTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

TEST(SystemClockTest, EachReadingIsTheLocalTimeOfItsSecond) {
  platform::SystemClock clock;
  const time_t start = RealTime().tv_sec;
  int seconds_seen = 0;
  time_t last = -1;
  // Readings over the turn of at least two seconds, several in each.
  while (seconds_seen < 3 && RealTime().tv_sec - start < 10) {
    const time_t before = RealTime().tv_sec;
    const platform::Timestamp now = clock.Now();
    if (RealTime().tv_sec != before) continue;  // the second turned meanwhile
    struct tm tm;
    ASSERT_NE(localtime_r(&before, &tm), nullptr);
    EXPECT_EQ(now.year, tm.tm_year + 1900);
    EXPECT_EQ(now.month, tm.tm_mon + 1);
    EXPECT_EQ(now.day, tm.tm_mday);
    EXPECT_EQ(now.hour, tm.tm_hour);
    EXPECT_EQ(now.minute, tm.tm_min);
    EXPECT_EQ(now.second, tm.tm_sec);
    EXPECT_EQ(now.weekday, tm.tm_wday);
    EXPECT_GE(now.fraction, 0.0);
    EXPECT_LT(now.fraction, 1.0);
    if (before != last) ++seconds_seen;
    last = before;
    usleep(100 * 1000);
  }
  EXPECT_EQ(seconds_seen, 3);
}

}  // namespace
