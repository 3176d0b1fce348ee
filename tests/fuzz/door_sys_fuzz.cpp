// DOOR.SYS: read, written back (31 lines), read and written back again.
#include "tests/fuzz/drop_file_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::LineFileRoundTrip(
      fuzzing::BytesOf(data, size), "DOORSYS", door::ParseDoorSys,
      [](const door::DropLines& old, door::DoorSession& s, float minutes) {
        return door::BuildDoorSys(old, s, minutes);
      },
      [](const door::DropLines&) { return size_t{31}; });
  return 0;
}
