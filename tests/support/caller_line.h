// A caller at the other end of a pair of pipes: the door's serial driver
// runs on standard I/O bound to the pipes, the test types into one and reads
// what the caller receives from the other.
#pragma once

#include <memory>
#include <string>

#include "door/door.h"
#include "drivers/serial.h"
#include "platform/clock.h"
#include "tests/support/door_parts.h"

namespace testing_support {

class PipeCaller {
 public:
  PipeCaller();
  // Closes the pipes; destroy the door (and with it the driver) first.
  ~PipeCaller();
  PipeCaller(const PipeCaller&) = delete;
  PipeCaller& operator=(const PipeCaller&) = delete;

  // Opens COM1 at 2400 bps on the pipes and hands the line to the door.
  // `stall_seconds` is how long a caller may read nothing before the line
  // counts as lost.
  void Attach(testing_support::TestDoor& door, platform::Clock& clock, int stall_seconds = 120);
  // Everything the caller has received since the previous call: the door
  // flushes what it gathered, and the line is pumped until its transmit
  // queue is empty.
  std::string Received(testing_support::TestDoor& door);
  // Everything readable from the pipe now, without pumping the driver
  // (for a reader thread).
  std::string ReadAvailable();
  void Type(const std::string& bytes);
  // The caller hangs up: end of file on the door's side.
  void HangUp();

 private:
  int to_door_[2] = {-1, -1};    // the test writes [1], the door reads [0]
  int from_door_[2] = {-1, -1};  // the door writes [1], the test reads [0]
};

}  // namespace testing_support
