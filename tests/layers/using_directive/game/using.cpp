#include "game/visit.h"

namespace game {
using namespace drivers;
using
    namespace platform;

}  // namespace game
