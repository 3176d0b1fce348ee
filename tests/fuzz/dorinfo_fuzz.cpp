// DORINFOx.DEF: read, written back (12 lines), read and written back again.
#include "tests/fuzz/drop_file_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::LineFileRoundTrip(
      fuzzing::BytesOf(data, size), "RBBS", door::ParseDorInfo,
      [](const door::DropLines& old, door::DoorSession& s, float minutes) {
        return door::BuildDorInfo(old, s, minutes);
      },
      [](const door::DropLines&) { return size_t{12}; });
  return 0;
}
