// The program's main routine: one visit, from the door start-up hands the
// game to CloseDoor.
#pragma once

#include <string>
#include <vector>

#include "door/door.h"
#include "game/visit_state.h"

namespace game {

// The version the game shows and `cardix --version` prints.
inline constexpr const char* kVersion = "5.00";

// Runs the visit on a door that has started up; never returns normally (every path ends in
// CloseDoor, which throws door::DoorExit).
[[noreturn]] void RunVisit(door::Door& door);

// The game's key reader: throws away keys already waiting, then waits for
// one key (a text of one byte, or two for a function key). Nothing echoed.
std::string WaitKey(door::Door& door);

// The way out of a visit: the Christmas greeting from December 23 to 25,
// then CloseDoor.
[[noreturn]] void LeaveVisit(door::Door& door);

}  // namespace game
