// The end of the program from inside the door.
#pragma once

namespace door {

// Thrown to end the program with exit code 0, once everything the door
// touched has been put back (the close sequence, a fatal start-up message);
// main catches it.
struct DoorExit {};

}  // namespace door
