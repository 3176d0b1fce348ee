// The door reaching up into the game.
#include "door/door.h"
#include "game/visit.h"
