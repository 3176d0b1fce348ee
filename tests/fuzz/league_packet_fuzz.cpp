// The league packet reader on any bytes from another board: it refuses or
// reads, never reads past the end; what it reads is written back to the same
// bytes and read again to the same packet. Each input is also tried with its
// length field and checksum made right, so that the fuzzer reaches the
// fields behind the checksum. Signatures are the receiver's to check (it
// knows the keys): the reader only keeps them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/league_packet.h"

namespace {

void Check(const std::string& bytes) {
  game::LeaguePacket packet;
  if (game::DecodePacket(bytes, packet) != game::PacketFault::kNone) return;
  const std::string again = game::EncodePacket(packet);
  game::LeaguePacket back;
  if (again != bytes || game::DecodePacket(again, back) != game::PacketFault::kNone ||
      !(back == packet))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  if (bytes.size() >= 16) {
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>(length >> (8 * i));
    const uint32_t crc = game::Crc32(bytes, bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
    Check(bytes);
  }
  return 0;
}
