// PCBOARD.SYS of PCBoard 12: the record read and written back changes only
// the flags (offsets 0 to 9) and the seconds left (76 to 79), keeps the rest
// and the length (padded to one record); a second write-back changes nothing.
#include "door/drop_files.h"
#include "tests/fuzz/drop_file_round_trip.h"

namespace {

std::string WriteBack(std::string_view old_bytes) {
  door::DoorSession s = fuzzing::StartedSession("PCB121");
  door::ParsePcbSys12(old_bytes, s);
  return door::BuildPcbSys12(old_bytes, s, 42);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string old(fuzzing::BytesOf(data, size));
  const std::string first = WriteBack(old);
  // A record of the format stays one when the door has written it back.
  if (door::PlausibleDropFile(door::BbsType::kPcb12, old))
    FUZZ_CHECK(door::PlausibleDropFile(door::BbsType::kPcb12, first));
  if (old.size() < door::kPcbRecordSize) old.resize(door::kPcbRecordSize, '\0');
  FUZZ_CHECK(first.size() == old.size());
  FUZZ_CHECK(first.compare(10, 66, old, 10, 66) == 0);
  FUZZ_CHECK(first.compare(80, std::string::npos, old, 80) == 0);
  FUZZ_CHECK(WriteBack(first) == first);
  return 0;
}
