// The caller's time limits, pure: given readings of the clock and what the
// session holds, what is due. Nothing here reads the clock, prints or ends
// anything; the door's parts ask and act (caller_time.cpp, input.cpp).
//
// ExpiryMinute is a minute of the day on which the caller's time started
// (TimeStartDate, MM-DD-YYYY); it passes 1439 when the time runs past
// midnight. Minutes are counted on across midnight from that day, so after
// midnight the time left is the real number of minutes until the expiry.
#pragma once

#include <string>

#include "platform/clock.h"

namespace door {

// Minutes left at `now`; 0 once the expiry has passed, however long ago
// (a check missed in the last minute does not turn into a day's grace).
float MinutesLeft(double expiry_minute, const std::string& time_start_date,
                  const platform::Timestamp& now);

// What the caller is told at `minutes` left, once each: the warnings at
// exactly 5, 3 and 1 minutes, and at 0 or less the time being up.
// `last_warning` is the minute last warned at (99 once the time is up).
enum class TimeNotice { kNone, kFiveMinutes, kThreeMinutes, kOneMinute, kTimeUp };
TimeNotice NoticeDue(float minutes, float last_warning);
// The last warning a notice leaves.
float LastWarningAfter(TimeNotice notice, float last_warning);

// The inactivity deadline is a second of the day (whole seconds since
// midnight plus the limit, so it may pass 86400). It is compared on the
// circle of the day, so that it is met across midnight too: a deadline
// ahead by at most the limit is still to come; one that lies up to half a
// day behind has passed. Anything else means the clock was set back (the
// end of summer time): the deadline starts again at now + limit.
bool InactivityExpired(double& deadline, double now_whole, double limit);

// Whole minutes from the whole second `mark` (seconds since midnight) to
// `now_seconds`, a midnight between them counted: the chat's credit.
float MinutesSince(double mark, double now_seconds);

// Seconds from one reading of the clock to another, midnights counted.
double SecondsBetween(const platform::Timestamp& from, const platform::Timestamp& to);

// Time to the next whole second: the granularity of every deadline.
double ToNextSecond(double seconds_since_midnight);

// How long a key wait may sleep at `seconds_since_midnight`: until the next
// whole minute (the status line's clock and the caller's minutes left move
// on then, and the time warnings fall due) or until the inactivity
// `deadline` (a whole second of the day, as InactivityExpired keeps it),
// whichever comes first. Never more than a minute.
double ToNextKeyWaitDeadline(double seconds_since_midnight, double deadline);

}  // namespace door
