// The name of a TELNET or SSH caller, who comes without a BBS to vouch for
// it. This is the one place where such a caller is named; the players'
// accounts login takes its place.
#pragma once

#include "door/door.h"

namespace game {

// Asks a TELNET or SSH caller's name (three tries at most, then the call
// ends) and puts it in the session as a drop file would.
void AskServerCallerName(door::Door& door);

}  // namespace game
