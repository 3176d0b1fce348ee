// PCBOARD.SYS of PCBoard 14: the record read and written back changes only
// the bytes the door owns (the flags, offset 8), keeps the rest and the
// length (padded to one record), and a second write-back changes nothing.
#include "door/drop_files.h"
#include "tests/fuzz/drop_file_round_trip.h"

namespace {

std::string WriteBack(std::string_view old_bytes) {
  door::DoorSession s = fuzzing::StartedSession("PCB14");
  door::ParsePcbSys14(old_bytes, s);
  return door::BuildPcbSys14(old_bytes, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string old(fuzzing::BytesOf(data, size));
  const std::string first = WriteBack(old);
  // A record of the format stays one when the door has written it back.
  if (door::PlausibleDropFile(door::BbsType::kPcb14, old))
    FUZZ_CHECK(door::PlausibleDropFile(door::BbsType::kPcb14, first));
  if (old.size() < door::kPcbRecordSize) old.resize(door::kPcbRecordSize, '\0');
  FUZZ_CHECK(first.size() == old.size());
  FUZZ_CHECK(first.compare(9, std::string::npos, old, 9) == 0);
  FUZZ_CHECK(WriteBack(first) == first);
  return 0;
}
