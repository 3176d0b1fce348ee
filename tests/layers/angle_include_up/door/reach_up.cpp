// The door reaching up into the game through the include path.
#include <game/visit.h>
#include <vector>
