/*
 * The door calling the game directly, with the qualifier spelled three ways.
 */
#include "door/door.h"

namespace door {

void Run(Door& d, VisitState& v) {
  game::PlayDay(d, v);
  ::game::PlayDay(d, v);
  game :: Sleep(1);
}

}  // namespace door
