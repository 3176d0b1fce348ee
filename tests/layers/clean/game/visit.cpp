/*
 * The game calling down into the door and platform, by alias and by qualified name.
 */
#include "game/visit.h"
#include "door/door.h"
#include "text/helpers.h"
#include "platform/files.h"
#include <platform/clock.h>
namespace game {
using namespace door;
namespace dd = ::door;
void PlayDay(door::Door& d) { dd::Run(d); platform::ReadWholeFile("CARDIX.DAT"); }
}
