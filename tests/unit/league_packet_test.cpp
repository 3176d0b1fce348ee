// The league packet: FTN addresses, the writer and reader round trip, and
// every way the reader refuses a file.
#include "game/league_packet.h"

#include <gtest/gtest.h>

#include <functional>

namespace game {
namespace {

// The valid packet that the packet tests start from and then spoil. It keeps the rules the reader
// enforces for standings: one section, of the sender's own board, under the packet's own sequence.
// BOB's best day equals his total of 17, the highest best the reader accepts, so raising it to 18
// later is refused.
LeaguePacket Standings() {
  LeaguePacket p;
  p.kind = PacketKind::kStandings;
  p.league = "Test League";
  p.sender = {2, 250, 7, 0};
  p.sequence = 42;
  p.written = 1789000000;
  BoardSection s;
  s.board = p.sender;
  s.year = 2026;
  s.month = 3;
  s.sequence = 42;
  s.written = p.written;
  s.rows = {{"ALICE   ADAMS", 390, 3, 150}, {"BOB   BAKER", 17, 1, 17}};
  p.sections = {s};
  return p;
}

// Node 0 is accepted while zone 0 is not. A domain after the @ is read but not kept, and a point
// of 0 is left out of the printed form.
TEST(FtnAddress, ParsesAndPrints) {
  struct Case {
    const char* text;
    bool good;
    FtnAddress want;
    const char* printed;
  };
  const Case cases[] = {
      {"2:250/1", true, {2, 250, 1, 0}, "2:250/1"},
      {"1:2/3.4", true, {1, 2, 3, 4}, "1:2/3.4"},
      {"2:5020/999.1@fidonet", true, {2, 5020, 999, 1}, "2:5020/999.1"},
      {"2:250/0", true, {2, 250, 0, 0}, "2:250/0"},
      {"0:250/1", false, {}, ""},    // no zone 0
      {"2:250", false, {}, ""},      // no node
      {"250/1", false, {}, ""},      // no zone
      {"2:250/1.", false, {}, ""},   // empty point
      {"2:65536/1", false, {}, ""},  // beyond 16 bits
      {"2:250/1 x", false, {}, ""},  // trailing text
      {"", false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = FtnAddress::Parse(c.text);
    // An assertion rather than an expectation, because the lines after it dereference the result
    // and an empty optional must end the test here.
    ASSERT_EQ(a.has_value(), c.good);
    if (!c.good) continue;
    EXPECT_EQ(*a, c.want);
    EXPECT_EQ(a->Text(), c.printed);
  }
}

TEST(LeaguePacket, RoundTripOfBothKinds) {
  LeaguePacket standings = Standings();
  LeaguePacket table = standings;
  table.kind = PacketKind::kTable;
  BoardSection other = standings.sections[0];
  other.board = {2, 250, 8, 1};
  other.month = 2;  // last month's, beside this month's
  // A section without rows is valid and has to come back as an empty list.
  other.rows = {};
  table.sections.push_back(other);
  for (const LeaguePacket& p : {standings, table}) {
    LeaguePacket back;
    ASSERT_EQ(DecodePacket(EncodePacket(p), back), PacketFault::kNone);
    EXPECT_EQ(back, p);
  }
}

TEST(LeaguePacket, LayoutIsLittleEndianWithCrc32Trailer) {
  std::string bytes = EncodePacket(Standings());
  EXPECT_EQ(bytes.substr(0, 4), "CXLP");
  EXPECT_EQ(bytes[4], 1);  // version
  EXPECT_EQ(bytes[5], 1);  // kind: standings
  // Only the low two bytes of the length field are read, enough for a packet this small. The casts
  // keep a byte above 127 from turning negative where char is signed.
  EXPECT_EQ(static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8,
            static_cast<int>(bytes.size()));
  EXPECT_EQ(static_cast<unsigned char>(bytes[14]), 250);  // net, low byte first
  uint32_t crc = 0;
  // Byte i supplies the bits from 8 * i up, so the trailer is put together low byte first whatever
  // the host's byte order.
  for (int i = 0; i < 4; ++i)
    crc |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[bytes.size() - 4 + i]))
           << (8 * i);
  EXPECT_EQ(crc, Crc32(bytes, bytes.size() - 4));
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);  // the check value of CRC-32
}

// Re-seals a changed packet so that the check under test is the one that
// refuses it, not the checksum.
std::string Sealed(std::string bytes) {
  // The length goes in first because the checksum covers it; the other order would leave a stale
  // sum. The input must already have a header and a trailer, since both fields are overwritten in
  // place.
  uint32_t length = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>(length >> (8 * i));
  uint32_t crc = Crc32(bytes, bytes.size() - 4);
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
  return bytes;
}

TEST(LeaguePacket, EveryRefusal) {
  const std::string good = EncodePacket(Standings());
  // Offsets: the league name's length byte is at 32, its text from 33, the
  // section (board 8, year 2, month 1, rows 1, sequence 4, written 8) follows,
  // then the first row: name length, name, total, days, best.
  const size_t section = 33 + 11;
  // "Test League" is 11 bytes, so the section starts at 44 and its 24 fixed bytes put the first
  // row at 68. A longer league name in Standings() would shift both offsets.
  const size_t row = section + 24;
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    PacketFault fault;
  };
  // The inner lambda captures by value, so the returned function keeps its own copy of good, at
  // and value after with() has returned.
  auto with = [&](size_t at, char value) {
    return [=] {
      std::string b = good;
      b[at] = value;
      return Sealed(b);
    };
  };
  // The writer does not refuse bad content: it encodes and seals whatever the change leaves
  // behind, so the refusal falls to the reader.
  auto edited = [&](std::function<void(LeaguePacket&)> change) {
    return [=] {
      LeaguePacket p = Standings();
      change(p);
      return EncodePacket(p);
    };
  };
  const Case cases[] = {
      {"empty file", [] { return std::string(); }, PacketFault::kTooShort},
      {"header only", [&] { return good.substr(0, 30); }, PacketFault::kTooShort},
      {"beyond the size limit", [] { return std::string(kMaxPacketBytes + 1, 'C'); },
       PacketFault::kTooLarge},
      {"another file type", [&] { return "PK\x03\x04" + good.substr(4); }, PacketFault::kBadMagic},
      {"version 2", with(4, 2), PacketFault::kBadVersion},
      {"kind 3", with(5, 3), PacketFault::kBadKind},
      {"cut short in transit", [&] { return good.substr(0, good.size() - 5); },
       PacketFault::kBadLength},
      {"a byte appended", [&] { return good + "x"; }, PacketFault::kBadLength},
      {"a score changed in transit",
       [&] {
         std::string b = good;
         // The length byte and the 13 bytes of the name come before the total, so this is its low
         // byte: 390 becomes 391, a plausible score that the other checks would let through.
         b[row + 14] ^= 0x01;
         return b;
       },
       PacketFault::kBadChecksum},
      {"no section", with(6, 0), PacketFault::kMalformed},
      {"zone 0 sender",
       [&] {
         std::string b = good;
         b[12] = b[13] = 0;
         return Sealed(b);
       },
       PacketFault::kMalformed},
      {"empty league name", edited([](LeaguePacket& p) { p.league = ""; }),
       PacketFault::kMalformed},
      {"league name running past the end", with(32, 120), PacketFault::kMalformed},
      {"month 13", with(section + 10, 13), PacketFault::kMalformed},
      {"more rows than there are", with(section + 11, 3), PacketFault::kMalformed},
      {"50 rows claimed", with(section + 11, 50), PacketFault::kMalformed},
      {"name of 26 bytes", with(row, 26), PacketFault::kMalformed},
      {"control byte in a name", with(row + 1, '\x1b'), PacketFault::kMalformed},
      {"name with a trailing blank",
       edited([](LeaguePacket& p) { p.sections[0].rows[0].name = "ALICE "; }),
       PacketFault::kMalformed},
      {"negative total", edited([](LeaguePacket& p) { p.sections[0].rows[1].total = -5; }),
       PacketFault::kMalformed},
      {"best day above the total", edited([](LeaguePacket& p) { p.sections[0].rows[1].best = 18; }),
       PacketFault::kMalformed},
      {"32 days played", edited([](LeaguePacket& p) { p.sections[0].rows[0].days = 32; }),
       PacketFault::kMalformed},
      {"one player twice",
       edited([](LeaguePacket& p) { p.sections[0].rows[1].name = "ALICE   ADAMS"; }),
       PacketFault::kMalformed},
      {"standings of another board than the sender",
       edited([](LeaguePacket& p) { p.sections[0].board.node = 9; }), PacketFault::kMalformed},
      {"standings whose sequence is not the packet's",
       edited([](LeaguePacket& p) { p.sections[0].sequence = 41; }), PacketFault::kMalformed},
      {"two sections in standings", edited([](LeaguePacket& p) {
         p.sections.push_back(p.sections[0]);
         // A different month keeps the two sections from being duplicates, so their number alone
         // is at fault.
         p.sections[1].month = 2;
       }),
       PacketFault::kMalformed},
      {"a table naming one board's month twice", edited([](LeaguePacket& p) {
         p.kind = PacketKind::kTable;
         // A table may hold two sections, so what is refused here is the same board, year and
         // month coming twice.
         p.sections.push_back(p.sections[0]);
       }),
       PacketFault::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LeaguePacket out = Standings();
    out.league = "untouched";
    EXPECT_EQ(DecodePacket(c.bytes(), out), c.fault);
    EXPECT_EQ(out.league, "untouched");  // nothing half-read
  }
}

}  // namespace
}  // namespace game
