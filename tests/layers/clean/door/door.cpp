#include "door/door.h"
#include "drivers/serial_port.h"
#include "platform/signals.h"
#include <ncursesw/curses.h>
// game::PlayDay is the game's; namespace up = game; would be refused.
namespace door {
namespace d = drivers;
namespace sys = platform;
int endgame::x = 0;
int Run() { return d::Open() + drivers::Open() + mygame::Count() + endgame::x + sys::Signals(); }
}
