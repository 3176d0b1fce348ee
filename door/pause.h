// A pause of whole seconds, slept on the caller's line (CallerLink::Idle):
// the timed wait of the door and of its goodbye.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace door {

class CallerLink;

// Waits until the clock's whole seconds reach the whole seconds at the
// start plus n. It is measured as time elapsed between readings, so it
// runs on past midnight, and a clock set back (the end of summer time)
// does not stretch it. `stop` is asked before the pause (unless n is 0 or
// less) and after every wake-up; true ends it at once.
void PauseSeconds(platform::Clock& clock, CallerLink& link, double n,
                  const std::function<bool()>& stop);

}  // namespace door
