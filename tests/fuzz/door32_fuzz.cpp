// DOOR32.SYS (read only): any file gives a comm type, a descriptor that is a
// plain non-negative number or none, and a caller never in local mode.
#include "door/drop_files.h"
#include "platform/files.h"
#include "tests/fuzz/drop_file_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const door::DropLines lines = platform::SplitTextLines(fuzzing::BytesOf(data, size));
  door::DoorSession s = fuzzing::StartedSession("DOOR32");
  door::Door32Line line = door::ParseDoor32Sys(lines, s);
  FUZZ_CHECK(line.handle >= -1);
  FUZZ_CHECK(s.Line == door::LineMode::kRemote);
  FUZZ_CHECK(s.Graphics == door::GraphicsMode::kPlain || s.Graphics == door::GraphicsMode::kAnsi ||
             s.Graphics == door::GraphicsMode::kAvatar);
  return 0;
}
