// The game's edge to platform/ is its clock and file work, nothing more.
#include "game/visit.h"
#include "platform/files.h"
#include "platform/poller.h"
#include <platform/signals.h>
#include <platform/clock.h>
