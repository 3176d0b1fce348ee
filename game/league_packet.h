// The league's packet: one board's month standings (or the coordinator's
// table of every board's) as one small file with a checksum. Pure: bytes in,
// bytes out; docs/league.md gives the layout for other implementations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game {

// An FTN address zone:net/node.point (point 0 for a node).
struct FtnAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;

  // "2:250/1" or "2:250/1.3"; a "@domain" suffix is accepted and ignored.
  static std::optional<FtnAddress> Parse(const std::string& text);
  std::string Text() const;  // "2:250/1", "2:250/1.3"
  bool operator==(const FtnAddress&) const = default;
  auto operator<=>(const FtnAddress&) const = default;
};

// Limits a reader enforces and a writer keeps to.
constexpr size_t kMaxPacketBytes = 131072;
constexpr size_t kMaxLeagueName = 40;
constexpr size_t kMaxPlayerName = 25;
constexpr size_t kMaxBoardsPerPacket = 64;  // sections: two months of 32 boards
constexpr size_t kMaxMembers = 32;
constexpr size_t kMaxRowsPerSection = 49;
constexpr int32_t kMaxScore = 100000000;

enum class PacketKind : uint8_t {
  kStandings = 1,  // a member's own standings, for the coordinator
  kTable = 2,      // the coordinator's table of every board, for the members
};

struct LeagueRow {
  std::string name;  // trailing blanks removed, 1..25 bytes, no control bytes
  int32_t total = 0;
  uint8_t days = 0;  // days played this month, 0..31
  int32_t best = 0;  // best single day, 0..total
  bool operator==(const LeagueRow&) const = default;
};

// One board's standings for one month, as that board last wrote them.
struct BoardSection {
  FtnAddress board;
  uint16_t year = 0;
  uint8_t month = 0;
  uint32_t sequence = 0;  // the board's sequence number when it wrote them
  int64_t written = 0;    // seconds since 1970 on the board's clock
  std::vector<LeagueRow> rows;
  bool operator==(const BoardSection&) const = default;
};

struct LeaguePacket {
  PacketKind kind = PacketKind::kStandings;
  std::string league;  // 1..40 bytes
  FtnAddress sender;
  uint32_t sequence = 0;  // the sender's, newer packets higher
  int64_t written = 0;
  std::vector<BoardSection> sections;  // kStandings: exactly one, the sender's
  bool operator==(const LeaguePacket&) const = default;
};

enum class PacketFault {
  kNone,
  kTooShort,
  kTooLarge,
  kBadMagic,
  kBadVersion,
  kBadKind,
  kBadLength,
  kBadChecksum,
  kMalformed,
};
const char* FaultText(PacketFault fault);

// The file's bytes. The packet must keep to the limits (a writer clamps
// before: rows beyond 49 and names beyond 25 bytes are not written).
std::string EncodePacket(const LeaguePacket& packet);

// Reads a packet; on any fault `out` is left as it was and the fault is
// given. Every length is checked before it is used.
PacketFault DecodePacket(const std::string& bytes, LeaguePacket& out);

// CRC-32 (IEEE 802.3, the one of zlib and PNG).
uint32_t Crc32(const std::string& bytes, size_t length);

}  // namespace game
