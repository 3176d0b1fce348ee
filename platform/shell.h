// The sysop's command interpreter, run on the local terminal while the door
// waits for it.
#pragma once

namespace platform {

// Runs $SHELL (when set and not empty, else /bin/sh; /bin/sh also when
// $SHELL cannot be started) with no arguments on the descriptors 0, 1 and 2
// and waits until it ends. Nothing else is passed on: no other descriptor
// stays open in it, and its signals start from their defaults. When the
// door holds the terminal's foreground, the shell gets it in a process group
// of its own (so ^C and ^Z reach the shell, not the door) and the door takes
// it back afterwards. Returns the shell's exit status, 128 + the signal when
// a signal ended it, or -1 when no shell could be started. The caller
// gives the terminal up first (curses suspended) and takes it again after.
int RunShell();

}  // namespace platform
