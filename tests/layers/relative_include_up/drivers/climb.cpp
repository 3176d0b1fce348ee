#include "../game/visit.h"
