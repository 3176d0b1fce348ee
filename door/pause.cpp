// The pause of whole seconds (door/pause.h).
#include "door/pause.h"

#include <cmath>

#include "door/caller_link.h"
#include "door/time_limits.h"

namespace door {

void PauseSeconds(platform::Clock& clock, CallerLink& link, double n,
                  const std::function<bool()>& stop) {
  if (n <= 0 || stop()) return;
  platform::Timestamp last = clock.Now();
  double start = last.SecondsSinceMidnight();
  // Starting at 100.4 with n = 2 gives 102 - 100.4 = 1.6 seconds, so the pause ends as the second
  // changes. The ceil matters just for a fractional n, whose end is rounded up.
  double remaining = std::ceil(std::floor(start) + n) - start;
  for (;;) {
    if (remaining <= 1e-9) return;
    link.Idle(remaining);
    if (stop()) return;
    platform::Timestamp now = clock.Now();
    double step = SecondsBetween(last, now);
    if (step > 0) remaining -= step;
    last = now;
  }
}

}  // namespace door
