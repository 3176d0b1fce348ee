// CALLINFO.BBS: read, written back (29 lines, or the old file's lines past
// them too), read and written back again.
#include <algorithm>

#include "tests/fuzz/drop_file_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::LineFileRoundTrip(
      fuzzing::BytesOf(data, size), "WILDCAT", door::ParseCallInfo,
      [](const door::DropLines& old, door::DoorSession& s, float minutes) {
        return door::BuildCallInfo(old, s, minutes);
      },
      [](const door::DropLines& old) { return std::max(old.size(), size_t{29}); });
  return 0;
}
