// The sysop's status line on rows 24 and 25 of the local screen: node, line
// speed and caller, the drop-file flags, the graphics mode, the time left,
// the door's name, the time of entry, the exit flags and the clock (HH:MM).
//
// It is asked for before every text written, so the two rows are laid out
// in memory and compared with the screen first; they are written only when
// they differ, and the screen then looks exactly as after a full redraw.
// Column 80 is never written (a character there would scroll the status
// window); texts are cut at column 79 and control bytes shown as blanks.
#pragma once

#include "door/door_session.h"
#include "platform/clock.h"

namespace drivers {
class LocalScreen;
}

namespace door {

// Brings rows 24 and 25 up to date for `session` at `now`. Afterwards the
// status window's attribute is InputColor on `background` (the one in use),
// the cursor is shown, and it stands in the main window where it stood.
void DrawStatusLine(drivers::LocalScreen& screen, const DoorSession& session, int background,
                    const platform::Timestamp& now);

}  // namespace door
