// The caller's time on a fake clock: minutes left (also across midnight),
// the warnings, the chat credit, the timed wait and the clock helper.
#include "door/time_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "platform/clock.h"
#include "tests/support/door_parts.h"

namespace {

using platform::MakeTimestamp;
using platform::Timestamp;

// A fake clock that counts its waits, to show that a wait blocks instead of
// spinning.
class CountingClock : public platform::FakeClock {
 public:
  using FakeClock::FakeClock;
  // Counts the call and then hands it to the fake clock, which still does the waiting; without
  // that call the tests' time would not move on.
  void Wait(std::vector<platform::Watch>& watches, int timeout_ms) override {
    ++waits;
    FakeClock::Wait(watches, timeout_ms);
  }
  int waits = 0;
};

// `expiry` counts minutes from midnight of `start_date` and may run past 1440: 600 is 10:00 that
// day, 1500 is 01:00 the day after.
struct MinutesCase {
  const char* what;
  const char* start_date;
  float expiry;
  Timestamp now;
  float left;
};

TEST(ComputeMinutesLeft, Table) {
  // Before midnight 23:30 is minute 1410, so 1500 leaves 90; at 00:30 the next day the minute is
  // 1440 + 30 = 1470 and 30 are left. Across February 29, 00:10 is minute 1450 and 1470 leaves 20.
  // Once the expiry has passed the result stays at 0 and does not go negative.
  const std::vector<MinutesCase> cases = {
      {"at the expiry minute", "05-10-2024", 600, MakeTimestamp(2024, 5, 10, 10, 0, 0), 0},
      {"late in the expiry minute", "05-10-2024", 600, MakeTimestamp(2024, 5, 10, 10, 0, 59), 0},
      {"ten minutes before", "05-10-2024", 600, MakeTimestamp(2024, 5, 10, 9, 50, 0), 10},
      {"expiry just passed: time up", "05-10-2024", 600, MakeTimestamp(2024, 5, 10, 10, 1, 0), 0},
      {"expiry long passed: time up", "05-10-2024", 600, MakeTimestamp(2024, 5, 10, 13, 0), 0},
      {"before midnight, expiry after", "05-10-2024", 1500, MakeTimestamp(2024, 5, 10, 23, 30), 90},
      {"after midnight", "05-10-2024", 1500, MakeTimestamp(2024, 5, 11, 0, 30), 30},
      {"time up after midnight", "05-10-2024", 1500, MakeTimestamp(2024, 5, 11, 1, 0), 0},
      {"missed after midnight: time up", "05-10-2024", 1500, MakeTimestamp(2024, 5, 11, 1, 1), 0},
      {"a day after the start: time up", "05-10-2024", 600, MakeTimestamp(2024, 5, 11, 9, 0), 0},
      {"across the year's end", "12-31-2023", 1500, MakeTimestamp(2024, 1, 1, 0, 59), 1},
      {"across February 29", "02-28-2024", 1470, MakeTimestamp(2024, 2, 29, 0, 10), 20},
  };
  // A clock and a door of its own for each row, so that nothing from one row can reach the next.
  for (const auto& c : cases) {
    platform::FakeClock clock(c.now);
    testing_support::TestDoor door(clock);
    door.Session().TimeStartDate = c.start_date;
    door.Session().ExpiryMinute = c.expiry;
    EXPECT_EQ(door.ComputeMinutesLeft(), c.left) << c.what;
  }
}

// Asked again and again on one door (as before every text), the minutes
// left follow the clock's minute and date, the expiry and the start date.
TEST(ComputeMinutesLeft, FollowsEveryChangeOnOneDoor) {
  platform::FakeClock clock(MakeTimestamp(2024, 5, 10, 9, 50, 0));
  testing_support::TestDoor door(clock);
  door.Session().TimeStartDate = "05-10-2024";
  door.Session().ExpiryMinute = 600;
  // The steps build on each other: `left` is what remains after this change and all those before
  // it.
  struct Step {
    const char* what;
    void (*change)(door::DoorSession&, platform::FakeClock&);
    float left;
  };
  // Each step moves one input and leaves the others. 09:51 is minute 591, so an expiry of 600
  // leaves 9 and one of 605 leaves 14. A day later the minute counts as 1440 + 591 = 2031, past
  // 605, until the start date moves on as well.
  const std::vector<Step> steps = {
      {"ten minutes before", [](door::DoorSession&, platform::FakeClock&) {}, 10},
      {"later in that minute",
       [](door::DoorSession&, platform::FakeClock& c) {
         c.Set(MakeTimestamp(2024, 5, 10, 9, 50, 59));
       },
       10},
      {"the next minute",
       [](door::DoorSession&, platform::FakeClock& c) {
         c.Set(MakeTimestamp(2024, 5, 10, 9, 51, 0));
       },
       9},
      {"five minutes credited",
       [](door::DoorSession& s, platform::FakeClock&) { s.ExpiryMinute = 605; }, 14},
      {"the next day",
       [](door::DoorSession&, platform::FakeClock& c) {
         c.Set(MakeTimestamp(2024, 5, 11, 9, 51, 0));
       },
       0},
      {"started that day",
       [](door::DoorSession& s, platform::FakeClock&) { s.TimeStartDate = "05-11-2024"; }, 14},
      {"the same day a month on",
       [](door::DoorSession&, platform::FakeClock& c) {
         // Day of the month, hour and minute are those of the step before; only the month differs,
         // so comparing days of the month alone would wrongly still give 14.
         c.Set(MakeTimestamp(2024, 6, 11, 9, 51, 0));
       },
       0},
  };
  for (const auto& step : steps) {
    // The change comes before the reading and on the same door, so a result kept from an earlier
    // step and not renewed would show here.
    step.change(door.Session(), clock);
    EXPECT_EQ(door.ComputeMinutesLeft(), step.left) << step.what;
  }
}

// The warnings come only at exactly 5, 3 and 1 minutes, once each; a chat
// credit that raises the time again lets a warning come again.
TEST(TimeWarnings, OnlyAtTheirMinute) {
  // `last_warning` is the value expected after the call, not one set before it.
  struct Step {
    float minutes;
    float last_warning;
  };
  // At 4 minutes the value stays 0, since a warning that was skipped is not made up for later.
  // Going from 3 back up to 5 gives the 5 again, and after it the 3.
  const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
      {"6 then 4 skips the 5", {{6, 0}, {4, 0}, {3, 3}, {2, 3}, {1, 1}}},
      {"each once", {{5, 5}, {5, 5}, {3, 3}, {3, 3}}},
      {"again after a credit", {{3, 3}, {5, 5}, {3, 3}}},
  };
  // One door serves a whole sequence, because the warning last given has to carry over from step
  // to step.
  for (const auto& [what, steps] : cases) {
    platform::FakeClock clock(MakeTimestamp(2024, 5, 10, 12, 0, 0));
    testing_support::TestDoor door(clock);
    for (const auto& step : steps) {
      door.TimeWarnings(step.minutes);
      EXPECT_EQ(door.Time().LastWarning(), step.last_warning) << what << " at " << step.minutes;
    }
  }
}

// Running out of time does not throw from TimeWarnings itself: it leaves a pending end, and the
// next wait is what throws DoorExit.
TEST(TimeWarnings, TimeUpEndsTheCall) {
  for (float m : {0.0f, -3.0f}) {
    platform::FakeClock clock(MakeTimestamp(2024, 5, 10, 12, 0, 0));
    testing_support::TestDoor door(clock);
    // Gives the one-minute warning first, so that the 99 below is seen to replace a real earlier
    // warning.
    door.TimeWarnings(1);
    ASSERT_EQ(door.Time().LastWarning(), 1);
    EXPECT_NO_THROW(door.TimeWarnings(m)) << m;
    EXPECT_EQ(door.Time().LastWarning(), 99);
    EXPECT_EQ(door.PendingEnd(), door::EndReason::kTimeUp) << m;
    EXPECT_THROW(door.WaitSeconds(1), door::DoorExit) << m;
  }
}

// The mark is in seconds since midnight and carries no date. From 86340 (23:59:00) to 00:02:00 is
// 86400 - 86340 + 120 = 180 seconds, a credit of 3; 290 seconds give 4, the rest being dropped.
TEST(CreditElapsedTime, WholeMinutesAlsoAcrossMidnight) {
  struct Case {
    const char* what;
    double mark;
    Timestamp now;
    float credit;
  };
  const std::vector<Case> cases = {
      {"across midnight", 86340, MakeTimestamp(2024, 5, 11, 0, 2, 0), 3},
      {"4 minutes 50 seconds", 36000, MakeTimestamp(2024, 5, 10, 10, 4, 50), 4},
      {"59 seconds", 36000, MakeTimestamp(2024, 5, 10, 10, 0, 59), 0},
      {"fraction of the clock dropped", 36000, MakeTimestamp(2024, 5, 10, 10, 0, 59, 0.9), 0},
  };
  for (const auto& c : cases) {
    platform::FakeClock clock(c.now);
    testing_support::TestDoor door(clock);
    // Both start above zero, to show that the credit is added to what is there and does not
    // replace it.
    door.Session().ExpiryMinute = 700;
    door.Session().CreditedMinutes = 2;
    door.Time().Credit(c.mark);
    EXPECT_EQ(door.Session().ExpiryMinute, 700 + c.credit) << c.what;
    EXPECT_EQ(door.Session().CreditedMinutes, 2 + c.credit) << c.what;
  }
}

TEST(WaitSeconds, EndsOnTheWholeSecondAlsoPastMidnight) {
  struct Case {
    const char* what;
    Timestamp start;
    double n;
    Timestamp end;
  };
  // The wait counts from the whole second in which it began: from 23:59:58.5, 3 seconds end at
  // 00:00:01.0, after only 2.5 seconds of real waiting.
  const std::vector<Case> cases = {
      {"3 s from 23:59:58", MakeTimestamp(2024, 5, 10, 23, 59, 58), 3,
       MakeTimestamp(2024, 5, 11, 0, 0, 1)},
      {"fraction at the start dropped", MakeTimestamp(2024, 5, 10, 23, 59, 58, 0.5), 3,
       MakeTimestamp(2024, 5, 11, 0, 0, 1)},
      {"ten seconds", MakeTimestamp(2024, 5, 10, 12, 0, 0), 10,
       MakeTimestamp(2024, 5, 10, 12, 0, 10)},
      {"zero returns at once", MakeTimestamp(2024, 5, 10, 12, 0, 0), 0,
       MakeTimestamp(2024, 5, 10, 12, 0, 0)},
      {"negative returns at once", MakeTimestamp(2024, 5, 10, 12, 0, 0), -4,
       MakeTimestamp(2024, 5, 10, 12, 0, 0)},
  };
  for (const auto& c : cases) {
    // The counting clock gives the bound below its number: a wait of 3 seconds may block at most 4
    // times, one of zero or less not at all.
    CountingClock clock(c.start);
    testing_support::TestDoor door(clock);
    door.WaitSeconds(c.n);
    EXPECT_EQ(clock.Now().TimeOfDay(), c.end.TimeOfDay()) << c.what;
    EXPECT_EQ(clock.Now().Date(), c.end.Date()) << c.what;
    EXPECT_NEAR(clock.Now().fraction, 0, 1e-6) << c.what;
    // Blocking waits of at most a second each, never a spin.
    EXPECT_LE(clock.waits, static_cast<int>(c.n > 0 ? c.n + 1 : 0)) << c.what;
  }
}

// The 0.6 of a second is dropped from both the parts and the total, which is 46800 + 2700 + 7 =
// 49507.
TEST(GetTimeParts, FromTheTimeOfDay) {
  platform::FakeClock clock(MakeTimestamp(2024, 5, 10, 13, 45, 7, 0.6));
  testing_support::TestDoor door(clock);
  float h = 0, m = 0, s = 0;
  double seconds = 0;
  door.Time().GetTimeParts(h, m, s, seconds);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(m, 45);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(seconds, 13 * 3600 + 45 * 60 + 7);
}

}  // namespace

namespace {

// A drop file that grants no time, or a negative count, leaves the caller
// none: the time is up at once instead of a day later.
TEST(StartCallerTime, NoOrNegativeMinutesMeanTheTimeIsUp) {
  for (float granted : {0.0f, -1.0f, -30.0f}) {
    platform::FakeClock clock(MakeTimestamp(2024, 5, 10, 10, 0, 0));
    testing_support::TestDoor door(clock);
    door.Session().MinutesAtStart = granted;
    // Has to come before the minutes are asked for, as it is what puts the granted minutes into
    // effect.
    door.StartCallerTime();
    EXPECT_EQ(door.ComputeMinutesLeft(), 0) << granted;
  }
  // The ordinary case beside them: a positive grant is left whole at the moment the time starts.
  platform::FakeClock clock(MakeTimestamp(2024, 5, 10, 10, 0, 0));
  testing_support::TestDoor door(clock);
  door.Session().MinutesAtStart = 45;
  door.StartCallerTime();
  EXPECT_EQ(door.ComputeMinutesLeft(), 45);
}

}  // namespace

namespace door {
namespace {

// What is due at a number of minutes left, after the warning last given.
TEST(TimeLimits, NoticeDue) {
  struct Case {
    float minutes, last_warning;
    TimeNotice notice;
    float last_after;
  };
  // The minutes must match exactly, so 2.5 gives nothing. The 99 left by the time-up notice keeps
  // that notice from coming twice, yet a later 1 still gives its warning.
  const Case cases[] = {
      {6, 0, TimeNotice::kNone, 0},         {5, 0, TimeNotice::kFiveMinutes, 5},
      {5, 5, TimeNotice::kNone, 5},         {4, 5, TimeNotice::kNone, 5},
      {3, 5, TimeNotice::kThreeMinutes, 3}, {3, 0, TimeNotice::kThreeMinutes, 3},
      {5, 3, TimeNotice::kFiveMinutes, 5},  {1, 3, TimeNotice::kOneMinute, 1},
      {2.5f, 3, TimeNotice::kNone, 3},      {0, 1, TimeNotice::kTimeUp, 99},
      {-3, 0, TimeNotice::kTimeUp, 99},     {0, 99, TimeNotice::kNone, 99},
      {1, 99, TimeNotice::kOneMinute, 1},
  };
  for (const Case& c : cases) {
    // The two calls work as a pair: the first picks the notice, the second turns it into the
    // warning to remember for the next call.
    TimeNotice n = NoticeDue(c.minutes, c.last_warning);
    EXPECT_EQ(n, c.notice) << c.minutes << " after " << c.last_warning;
    EXPECT_EQ(LastWarningAfter(n, c.last_warning), c.last_after) << c.minutes;
  }
}

// The inactivity deadline on the circle of the day.
TEST(TimeLimits, InactivityExpired) {
  struct Case {
    const char* what;
    double deadline, now, limit;
    bool expired;
    double deadline_after;
  };
  // Deadlines may lie beyond 86400: 86500 is met at second 100 of the next day. With the clock set
  // back to 32700 the deadline would be 3600 seconds off, more than the limit of 300, so it is
  // drawn in to 33000.
  const Case cases[] = {
      {"still to come", 36300, 36000, 300, false, 36300},
      {"met", 36300, 36300, 300, true, 36300},
      {"passed", 36300, 36301, 300, true, 36300},
      {"met past midnight", 86500, 100, 300, true, 86500},
      {"to come past midnight", 86500, 86390, 300, false, 86500},
      {"half a day behind", 36300, 36300 + 43200, 300, true, 36300},
      {"clock set back an hour", 36300, 36300 - 3600, 300, false, 36300 - 3600 + 300},
      {"no limit means at once", 36000, 36000, -5, true, 36000},
  };
  for (const Case& c : cases) {
    // A copy, because the call may move the deadline through its argument.
    double deadline = c.deadline;
    EXPECT_EQ(InactivityExpired(deadline, c.now, c.limit), c.expired) << c.what;
    EXPECT_EQ(deadline, c.deadline_after) << c.what;
  }
}

// A key wait sleeps until the next minute or the inactivity deadline.
TEST(TimeLimits, ToNextKeyWaitDeadline) {
  struct Case {
    const char* what;
    double now, deadline, sleep;
  };
  // At 36010.25 the next minute is 36060, hence 49.75. A deadline of 36300.5 is taken as 36301, so
  // 0.75 from 36300.25. At second 90 after midnight the deadline 86500 stands for second 100, 10
  // away and ahead of the minute at 120.
  const Case cases[] = {
      {"the next minute first", 36010.25, 36300, 49.75},
      {"on the minute: a whole minute", 36000, 36300, 60},
      {"the deadline first", 36290.5, 36300, 9.5},
      {"the deadline on the minute", 36240, 36300, 60},
      {"due now", 36300, 36300, 0},
      {"a deadline between seconds: the whole second after it", 36300.25, 36300.5, 0.75},
      {"past midnight: the minute is midnight", 86390, 86500, 10},
      {"deadline past midnight: midnight first", 86395, 86402, 5},
      {"deadline past midnight, read after it", 90, 86500, 10},
      {"due past midnight", 100, 86500, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ToNextKeyWaitDeadline(c.now, c.deadline), c.sleep) << c.what;
}

// Only full minutes count, also past midnight: from 86390 to 50 is 60 seconds and gives 1, to 20
// is 30 seconds and gives 0.
TEST(TimeLimits, MinutesSinceAMark) {
  struct Case {
    double mark, now;
    float minutes;
  } cases[] = {{36000, 36059.9, 0},
               {36000, 36060, 1},
               {36000, 36000 + 290.5, 4},
               {86390, 50, 1},
               {86390, 20, 0}};
  for (const Case& c : cases) EXPECT_EQ(MinutesSince(c.mark, c.now), c.minutes) << c.mark;
}

}  // namespace
}  // namespace door
