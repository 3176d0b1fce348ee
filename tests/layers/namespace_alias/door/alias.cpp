/*
 * The door calling the game through two aliases, one declared across two lines.
 */
#include "door/door.h"

namespace door {
namespace up = game;
namespace sys =
    ::game;

void Run(Door& d, VisitState& v) {
  up::PlayDay(d, v);
  sys::Sleep(1);
}

}  // namespace door
