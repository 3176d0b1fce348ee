// The league packet: FTN addresses, the writer and reader round trip, and
// every way the reader refuses a file.
#include "game/league_packet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace game {
namespace {

const SecretKey& BoardKey() {
  static const SecretKey key = NewKey();
  return key;
}
const SecretKey& OtherKey() {
  static const SecretKey key = NewKey();
  return key;
}

LeaguePacket Standings() {
  LeaguePacket p;
  p.kind = PacketKind::kStandings;
  p.league = "Test League";
  p.sender = {2, 250, 7, 0};
  p.number = 42;
  p.written = 1789000000;
  p.acked = 17;
  p.roster_held = 5;
  p.held = {{{2, 250, 1, 0}, 2026, 3, 1788000000}};
  BoardSection s;
  s.board = p.sender;
  s.year = 2026;
  s.month = 3;
  s.sequence = 1789000000;
  s.written = p.written;
  s.rows = {{"ALICE   ADAMS", 390, 3, 150}, {"BOB   BAKER", 17, 1, 17}};
  SignSection(p.league, s, BoardKey());
  p.sections = {s};
  return p;
}

Roster ARoster() {
  Roster r;
  r.sequence = 9;
  r.written = 1789000000;
  r.closed_year = 2026;
  r.closed_month = 2;
  r.members = {{{2, 250, 1, 0}, OtherKey().Public(), "Hub BBS"},
               {{2, 250, 7, 0}, BoardKey().Public(), "Seven"}};
  SignRoster("Test League", r, OtherKey());
  return r;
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
  table.roster = ARoster();
  BoardSection other = standings.sections[0];
  other.board = {2, 250, 8, 1};
  other.month = 2;  // last month's, beside this month's
  other.rows = {};
  table.sections.push_back(other);
  LeaguePacket bare = table;  // a table of nothing but the roster
  bare.sections.clear();
  bare.held.clear();
  for (const LeaguePacket& p : {standings, table, bare}) {
    LeaguePacket back;
    const std::string bytes = EncodePacket(p, BoardKey());
    ASSERT_EQ(DecodePacket(bytes, back), PacketFault::kNone);
    LeaguePacket want = p;
    want.signature = back.signature;
    EXPECT_EQ(back, want);
    EXPECT_EQ(EncodePacket(back), bytes);
    EXPECT_EQ(
        bytes.size(), PacketOverheadBytes(p) + [&] {
          size_t n = 0;
          for (const BoardSection& s : p.sections) n += SectionBytes(s);
          return n;
        }());
  }
}

TEST(LeagueSignatures, EachPartIsCheckedAgainstItsKey) {
  const LeaguePacket p = Standings();
  const BoardSection& s = p.sections[0];
  const Roster r = ARoster();
  EXPECT_TRUE(SectionSignedBy("Test League", s, BoardKey().Public()));
  EXPECT_TRUE(RosterSignedBy("Test League", r, OtherKey().Public()));
  struct Case {
    const char* what;
    std::function<bool()> holds;
  };
  auto section = [&](std::function<void(BoardSection&)> change) {
    return [=] {
      BoardSection x = s;
      change(x);
      return SectionSignedBy("Test League", x, BoardKey().Public());
    };
  };
  auto roster = [&](std::function<void(Roster&)> change) {
    return [=] {
      Roster x = r;
      change(x);
      return RosterSignedBy("Test League", x, OtherKey().Public());
    };
  };
  const Case refused[] = {
      {"a section checked with another board's key",
       [&] { return SectionSignedBy("Test League", s, OtherKey().Public()); }},
      {"a section of another league",
       [&] { return SectionSignedBy("Other", s, BoardKey().Public()); }},
      {"a score raised", section([](BoardSection& x) { x.rows[0].total += 1; })},
      {"another board's address claimed", section([](BoardSection& x) { x.board.node = 8; })},
      {"a sequence raised", section([](BoardSection& x) { x.sequence = 0xFFFFFFFFu; })},
      {"another month", section([](BoardSection& x) { x.month = 4; })},
      {"a row dropped", section([](BoardSection& x) { x.rows.pop_back(); })},
      {"a roster with a member's key changed",
       roster([](Roster& x) { x.members[1].key = OtherKey().Public(); })},
      {"a roster with a member added", roster([](Roster& x) {
         x.members.push_back({{2, 250, 66, 0}, OtherKey().Public(), "Intruder"});
       })},
      {"a roster reopening a crowned month", roster([](Roster& x) { x.closed_month = 1; })},
      {"a roster signed by a member",
       [&] {
         Roster x = r;
         SignRoster("Test League", x, BoardKey());
         return RosterSignedBy("Test League", x, OtherKey().Public());
       }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.holds());
  }

  // The whole file: signed by its sender, any byte changed breaks it.
  const std::string bytes = EncodePacket(p, BoardKey());
  EXPECT_TRUE(PacketSignedBy(bytes, BoardKey().Public()));
  EXPECT_FALSE(PacketSignedBy(bytes, OtherKey().Public()));
  std::string changed = bytes;
  changed[21] ^= 1;  // the packet number
  EXPECT_FALSE(PacketSignedBy(changed, BoardKey().Public()));
  EXPECT_FALSE(PacketSignedBy("", BoardKey().Public()));
}

TEST(LeagueKeys, TextFormAndKeyFile) {
  const PublicKey k = BoardKey().Public();
  EXPECT_EQ(KeyText(k).size(), 64u);
  EXPECT_EQ(ParseKey(KeyText(k)), k);
  std::string upper = KeyText(k);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ParseKey(upper), k);
  for (const std::string& bad :
       {std::string(), KeyText(k).substr(1), KeyText(k) + "0", "g" + KeyText(k).substr(1)})
    EXPECT_FALSE(ParseKey(bad)) << bad;
}

TEST(LeaguePacket, LayoutIsLittleEndianWithCrc32Trailer) {
  std::string bytes = EncodePacket(Standings(), BoardKey());
  EXPECT_EQ(bytes.substr(0, 4), "CXLP");
  EXPECT_EQ(bytes[4], 2);  // version
  EXPECT_EQ(bytes[5], 1);  // kind: standings
  EXPECT_EQ(static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8,
            static_cast<int>(bytes.size()));
  EXPECT_EQ(static_cast<unsigned char>(bytes[14]), 250);  // net, low byte first
  uint32_t crc = 0;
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
  const std::string good = EncodePacket(Standings(), BoardKey());
  // Offsets: the league name's length byte is at 32, its text from 33, then
  // acked 4, roster held 4, the held list (count 2, one entry of 15), the
  // roster flag 1; the section (board 8, year 2, month 1, rows 1, sequence
  // 4, written 8) follows, then the first row: name length, name, total,
  // days, best.
  const size_t held = 33 + 11 + 8;
  const size_t flag = held + 2 + 15;
  const size_t section = flag + 1;
  const size_t row = section + 24;
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    PacketFault fault;
  };
  auto with = [&](size_t at, char value) {
    return [=] {
      std::string b = good;
      b[at] = value;
      return Sealed(b);
    };
  };
  auto edited = [&](std::function<void(LeaguePacket&)> change) {
    return [=] {
      LeaguePacket p = Standings();
      change(p);
      return EncodePacket(p, BoardKey());
    };
  };
  const Case cases[] = {
      {"empty file", [] { return std::string(); }, PacketFault::kTooShort},
      {"header only", [&] { return good.substr(0, 30); }, PacketFault::kTooShort},
      {"beyond the size limit", [] { return std::string(kMaxPacketBytes + 1, 'C'); },
       PacketFault::kTooLarge},
      {"another file type", [&] { return "PK\x03\x04" + good.substr(4); }, PacketFault::kBadMagic},
      {"version 1, the unsigned league", with(4, 1), PacketFault::kOldVersion},
      {"version 3", with(4, 3), PacketFault::kBadVersion},
      {"kind 3", with(5, 3), PacketFault::kBadKind},
      {"cut short in transit", [&] { return good.substr(0, good.size() - 5); },
       PacketFault::kBadLength},
      {"a byte appended", [&] { return good + "x"; }, PacketFault::kBadLength},
      {"a score changed in transit",
       [&] {
         std::string b = good;
         b[row + 14] ^= 0x01;
         return b;
       },
       PacketFault::kBadChecksum},
      {"fewer sections than there are", with(6, 0), PacketFault::kMalformed},
      {"more sections than there are", with(6, 2), PacketFault::kMalformed},
      {"held list longer than the file", with(held, 200), PacketFault::kMalformed},
      {"held entry of month 0", with(held + 2 + 10, 0), PacketFault::kMalformed},
      {"roster flag 2", with(flag, 2), PacketFault::kMalformed},
      {"a roster in standings", with(flag, 1), PacketFault::kMalformed},
      {"a table's roster without members", edited([](LeaguePacket& p) {
         p.kind = PacketKind::kTable;
         p.roster = ARoster();
         p.roster->members.clear();
       }),
       PacketFault::kMalformed},
      {"a roster naming one board twice", edited([](LeaguePacket& p) {
         p.kind = PacketKind::kTable;
         p.roster = ARoster();
         p.roster->members.push_back(p.roster->members[0]);
       }),
       PacketFault::kMalformed},
      {"a roster crowning month 13", edited([](LeaguePacket& p) {
         p.kind = PacketKind::kTable;
         p.roster = ARoster();
         p.roster->closed_month = 13;
       }),
       PacketFault::kMalformed},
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
      {"four months in standings", edited([](LeaguePacket& p) {
         for (uint8_t m : {4, 5, 6}) {
           p.sections.push_back(p.sections[0]);
           p.sections.back().month = m;
         }
       }),
       PacketFault::kMalformed},
      {"a score above seven digits",
       edited([](LeaguePacket& p) { p.sections[0].rows[0].total = 10000000; }),
       PacketFault::kMalformed},
      {"the signature cut off", [&] { return Sealed(good.substr(0, good.size() - 40)); },
       PacketFault::kMalformed},
      {"a table naming one board's month twice", edited([](LeaguePacket& p) {
         p.kind = PacketKind::kTable;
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
