// The league's packet: one board's month standings (or the coordinator's
// table of every board's) as one small signed file with a checksum. Pure:
// bytes in, bytes out; docs/league.md gives the layout for other
// implementations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/league_keys.h"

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
constexpr uint8_t kPacketVersion = 2;
constexpr size_t kMaxPacketBytes = 131072;
constexpr size_t kMaxLeagueName = 40;
constexpr size_t kMaxPlayerName = 25;
constexpr size_t kMaxMembers = 1000;
// The months a board keeps: the last, the current and the next.
constexpr size_t kMonthsKept = 3;
constexpr size_t kMaxSectionsPerPacket = kMaxMembers * kMonthsKept;
constexpr size_t kMaxHeld = kMaxMembers * kMonthsKept;
constexpr size_t kMaxRowsPerSection = 49;
// The league table's Scores column holds seven digits.
constexpr int32_t kMaxScore = 9999999;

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

// One board's standings for one month, as that board last wrote and signed
// them; relayed unchanged.
struct BoardSection {
  FtnAddress board;
  uint16_t year = 0;
  uint8_t month = 0;
  uint32_t sequence = 0;  // the board's sequence number when it wrote them
  int64_t written = 0;    // seconds since 1970 on the board's clock
  std::vector<LeagueRow> rows;
  Signature signature{};  // the board's, over SectionMessage()
  bool operator==(const BoardSection&) const = default;
};

// What a board holds of one board's month: the sequence of that section.
struct HeldSection {
  FtnAddress board;
  uint16_t year = 0;
  uint8_t month = 0;
  uint32_t sequence = 0;
  bool operator==(const HeldSection&) const = default;
};

struct RosterEntry {
  FtnAddress address;
  PublicKey key{};
  std::string name;  // 1..40 bytes
  bool operator==(const RosterEntry&) const = default;
};

// The league's members as the coordinator signs them, and the last month
// whose champion it has crowned (standings of that month and before are
// refused from then on).
struct Roster {
  uint32_t sequence = 0;  // the coordinator's, higher for every new roster
  int64_t written = 0;
  uint16_t closed_year = 0;  // 0: no month crowned yet
  uint8_t closed_month = 0;
  std::vector<RosterEntry> members;  // the coordinator too
  Signature signature{};             // the coordinator's, over RosterMessage()
  bool operator==(const Roster&) const = default;
  const RosterEntry* Find(const FtnAddress& a) const;
};

struct LeaguePacket {
  PacketKind kind = PacketKind::kStandings;
  std::string league;  // 1..40 bytes
  FtnAddress sender;
  uint32_t number = 0;  // the sender's count of packets, for names and duplicates
  int64_t written = 0;
  uint32_t acked = 0;        // the number of the last packet the sender took from the receiver
  uint32_t roster_held = 0;  // the sequence of the roster the sender holds
  // A member's: every section it holds; the coordinator's: what it holds of
  // the receiver's own sections.
  std::vector<HeldSection> held;
  std::optional<Roster> roster;  // only in tables
  // kStandings: the sender's own, one per month; kTable: any board's.
  std::vector<BoardSection> sections;
  Signature signature{};  // the sender's, over every byte of the file before it
  bool operator==(const LeaguePacket&) const = default;
};

enum class PacketFault {
  kNone,
  kTooShort,
  kTooLarge,
  kBadMagic,
  kOldVersion,
  kBadVersion,
  kBadKind,
  kBadLength,
  kBadChecksum,
  kMalformed,
};
const char* FaultText(PacketFault fault);

// The bytes a board signs for its section and the coordinator for its
// roster: a tag, the league's name and the fields as the packet writes them.
std::string SectionMessage(const std::string& league, const BoardSection& section);
std::string RosterMessage(const std::string& league, const Roster& roster);
void SignSection(const std::string& league, BoardSection& section, const SecretKey& key);
void SignRoster(const std::string& league, Roster& roster, const SecretKey& key);
bool SectionSignedBy(const std::string& league, const BoardSection& section, const PublicKey& key);
bool RosterSignedBy(const std::string& league, const Roster& roster, const PublicKey& key);

// The file's bytes, the packet's signature made with `key`. The packet must
// keep to the limits (a writer clamps before: rows beyond 49 and names
// beyond 25 bytes are not written).
std::string EncodePacket(const LeaguePacket& packet, const SecretKey& key);
// The same with the signature the packet holds (tests, the fuzz target).
std::string EncodePacket(const LeaguePacket& packet);
// Bytes a section or held entry takes in a packet, for cutting a table.
size_t SectionBytes(const BoardSection& section);
size_t PacketOverheadBytes(const LeaguePacket& packet);  // all but the sections

// Reads a packet; on any fault `out` is left as it was and the fault is
// given. Every length is checked before it is used. The signatures are not
// checked here: the reader knows the keys.
PacketFault DecodePacket(const std::string& bytes, LeaguePacket& out);
// Whether a file DecodePacket took is signed by `key`.
bool PacketSignedBy(const std::string& bytes, const PublicKey& key);

// CRC-32 (IEEE 802.3, the one of zlib and PNG).
uint32_t Crc32(const std::string& bytes, size_t length);

}  // namespace game
