#include "game/visit.h"

namespace game {
using namespace drivers;
using
    namespace ::drivers;

}  // namespace game
