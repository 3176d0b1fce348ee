// Writer and reader of the league packet, version 2 (little-endian).
#include "game/league_packet.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace game {

namespace {

// Writes and reads league packets: header, league name, acknowledgements, an optional roster,
// sections, signature and CRC. PacketBody builds all that the packet signature covers, and Finish
// adds signature and checksum. DecodePacket checks size, version, length and CRC before it reads
// the fields, and fills its output only when the whole packet is good. It checks no signatures:
// PacketSignedBy, SectionSignedBy and RosterSignedBy do that with a key the caller supplies.
// Sections and rosters carry signatures of their own, so they stay checkable inside another
// board's packet.
constexpr char kMagic[4] = {'C', 'X', 'L', 'P'};
// Magic 4, version 1, kind 1, section count 2, length 4, sender 8, number 4 and time 8 make 32.
constexpr size_t kHeaderBytes = 32;  // up to the league name's length byte

void Put8(std::string& out, uint8_t v) {
  out += static_cast<char>(v);
}
// Low byte first: 0x1234 is written as 34 12. The wider writers build on this order.
void Put16(std::string& out, uint16_t v) {
  Put8(out, static_cast<uint8_t>(v));
  Put8(out, static_cast<uint8_t>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
// Goes through unsigned so that negative times split cleanly; -1 becomes eight FF bytes.
void Put64(std::string& out, int64_t v) {
  Put32(out, static_cast<uint32_t>(static_cast<uint64_t>(v)));
  Put32(out, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}
void PutAddress(std::string& out, const FtnAddress& a) {
  Put16(out, a.zone);
  Put16(out, a.net);
  Put16(out, a.node);
  Put16(out, a.point);
}
void PutBytes(std::string& out, const uint8_t* bytes, size_t n) {
  out.append(reinterpret_cast<const char*>(bytes), n);
}
// The limit must not pass 255, as the length takes one byte. Longer text is cut by bytes; empty
// text is written as length 0, which Reader::Text refuses.
void PutText(std::string& out, const std::string& text, size_t limit) {
  std::string t = text.substr(0, limit);
  Put8(out, static_cast<uint8_t>(t.size()));
  out += t;
}

// Reads from a bounded range; every read says whether the bytes were there.
class Reader {
 public:
  // `end` may lie before the end of the string, which keeps the signature and checksum from being
  // read as fields. The string is held by reference and must outlive the reader.
  Reader(const std::string& bytes, size_t end) : bytes_(bytes), end_(end) {}
  bool U8(uint8_t& v) {
    if (pos_ + 1 > end_) return false;
    v = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool U16(uint16_t& v) {
    uint8_t lo, hi;
    if (!U8(lo) || !U8(hi)) return false;
    v = static_cast<uint16_t>(lo | (hi << 8));
    return true;
  }
  bool U32(uint32_t& v) {
    uint16_t lo, hi;
    if (!U16(lo) || !U16(hi)) return false;
    v = static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
    return true;
  }
  // A value with the top bit set comes out negative, which is why ReadSection tests scores for
  // being below 0.
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool I64(int64_t& v) {
    uint32_t lo, hi;
    if (!U32(lo) || !U32(hi)) return false;
    v = static_cast<int64_t>(static_cast<uint64_t>(lo) | (static_cast<uint64_t>(hi) << 32));
    return true;
  }
  bool Address(FtnAddress& a) { return U16(a.zone) && U16(a.net) && U16(a.node) && U16(a.point); }
  // A length byte and that many bytes: 1..limit printable bytes (no C0
  // controls, no DEL), as names are shown on screens and in bulletins.
  bool Text(std::string& out, size_t limit) {
    uint8_t n;
    // A failed read may already have moved the position, so a caller has to give up at the first
    // false.
    if (!U8(n) || n == 0 || n > limit || pos_ + n > end_) return false;
    out.assign(bytes_, pos_, n);
    pos_ += n;
    for (char c : out) {
      auto b = static_cast<unsigned char>(c);
      if (b < 32 || b == 127) return false;
    }
    return true;
  }
  bool Bytes(uint8_t* out, size_t n) {
    if (pos_ + n > end_) return false;
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n), out);
    pos_ += n;
    return true;
  }
  size_t pos() const { return pos_; }
  // The position is not checked here; past the end, the next read fails.
  void Seek(size_t pos) { pos_ = pos; }

 private:
  const std::string& bytes_;
  size_t end_;
  size_t pos_ = 0;
};

// These bytes are both the packet form and what the board signs, so a change of layout or order
// breaks existing signatures as well as the format. Rows over the limit are dropped, and the count
// written is that of the rows kept.
void PutSectionFields(std::string& out, const BoardSection& s) {
  const size_t rows = std::min(s.rows.size(), kMaxRowsPerSection);
  PutAddress(out, s.board);
  Put16(out, s.year);
  Put8(out, s.month);
  Put8(out, static_cast<uint8_t>(rows));
  Put32(out, s.sequence);
  Put64(out, s.written);
  for (size_t k = 0; k < rows; ++k) {
    const LeagueRow& row = s.rows[k];
    PutText(out, row.name, kMaxPlayerName);
    Put32(out, static_cast<uint32_t>(row.total));
    Put8(out, row.days);
    Put32(out, static_cast<uint32_t>(row.best));
  }
}

// As with sections, the same bytes are sent and signed; the signature itself is left to the
// caller.
void PutRosterFields(std::string& out, const Roster& r) {
  const size_t members = std::min(r.members.size(), kMaxMembers);
  Put32(out, r.sequence);
  Put64(out, r.written);
  Put16(out, r.closed_year);
  Put8(out, r.closed_month);
  Put16(out, static_cast<uint16_t>(members));
  for (size_t i = 0; i < members; ++i) {
    PutAddress(out, r.members[i].address);
    PutBytes(out, r.members[i].key.data(), r.members[i].key.size());
    PutText(out, r.members[i].name, kMaxLeagueName);
  }
}

bool ValidMonth(uint16_t year, uint8_t month) {
  return month >= 1 && month <= 12 && year >= 1980 && year <= 9999;
}

bool ReadSection(Reader& r, BoardSection& s) {
  uint8_t count = 0;
  if (!r.Address(s.board) || !r.U16(s.year) || !r.U8(s.month) || !r.U8(count) ||
      !r.U32(s.sequence) || !r.I64(s.written))
    return false;
  // The count is tested before the rows are allocated, so its byte cannot ask for more than the
  // limit.
  if (s.board.zone == 0 || !ValidMonth(s.year, s.month) || count > kMaxRowsPerSection) return false;
  s.rows.resize(count);
  std::set<std::string> names;
  for (LeagueRow& row : s.rows) {
    if (!r.Text(row.name, kMaxPlayerName) || !r.I32(row.total) || !r.U8(row.days) ||
        !r.I32(row.best))
      return false;
    // back() is valid because Text refuses empty names. Trailing blanks are refused so that one
    // name cannot appear twice with different padding. A best day above the total or more than 31
    // days in a month cannot be true.
    if (row.name.back() == ' ' || row.total < 0 || row.total > kMaxScore || row.best < 0 ||
        row.best > row.total || row.days > 31)
      return false;
    if (!names.insert(row.name).second) return false;  // a player once per board
  }
  // The signature is only copied here; checking it needs the league name and the board's key.
  return r.Bytes(s.signature.data(), s.signature.size());
}

bool ReadRoster(Reader& r, Roster& roster) {
  uint16_t count = 0;
  if (!r.U32(roster.sequence) || !r.I64(roster.written) || !r.U16(roster.closed_year) ||
      !r.U8(roster.closed_month) || !r.U16(count))
    return false;
  // Month 0 is allowed only together with year 0; year 2024 with month 0 is refused, and other
  // months must be valid.
  if (roster.closed_month == 0 ? roster.closed_year != 0
                               : !ValidMonth(roster.closed_year, roster.closed_month))
    return false;
  if (count == 0 || count > kMaxMembers) return false;
  std::set<FtnAddress> addresses;
  roster.members.resize(count);
  for (RosterEntry& m : roster.members) {
    if (!r.Address(m.address) || !r.Bytes(m.key.data(), m.key.size()) ||
        !r.Text(m.name, kMaxLeagueName))
      return false;
    // Roster::Find gives the first match, so a second entry for an address would be hidden along
    // with its key.
    if (m.address.zone == 0 || !addresses.insert(m.address).second) return false;
  }
  return r.Bytes(roster.signature.data(), roster.signature.size());
}

// `tag` must have at least four characters. Tag and league name become part of the signed bytes,
// so a section's signature cannot pass for a roster's, nor for that of a league with another name.
std::string Tagged(const char* tag, const std::string& league) {
  std::string out(tag, 4);
  PutText(out, league, kMaxLeagueName);
  return out;
}

// Everything of the file before the packet's signature.
std::string PacketBody(const LeaguePacket& p) {
  std::string out(kMagic, 4);
  Put8(out, kPacketVersion);
  Put8(out, static_cast<uint8_t>(p.kind));
  // The same limits as in DecodePacket; what lies beyond them is left out, and the count matches
  // what is written.
  const size_t sections = std::min(p.sections.size(), kMaxSectionsPerPacket);
  Put16(out, static_cast<uint16_t>(sections));
  Put32(out, 0);  // the length, filled in at the end
  PutAddress(out, p.sender);
  Put32(out, p.number);
  Put64(out, p.written);
  PutText(out, p.league, kMaxLeagueName);
  Put32(out, p.acked);
  Put32(out, p.roster_held);
  const size_t held = std::min(p.held.size(), kMaxHeld);
  Put16(out, static_cast<uint16_t>(held));
  for (size_t i = 0; i < held; ++i) {
    PutAddress(out, p.held[i].board);
    Put16(out, p.held[i].year);
    Put8(out, p.held[i].month);
    Put32(out, p.held[i].sequence);
  }
  Put8(out, p.roster ? 1 : 0);
  if (p.roster) {
    PutRosterFields(out, *p.roster);
    // Roster and section signatures are copied as they stand, so both must have been signed before
    // the packet is encoded.
    PutBytes(out, p.roster->signature.data(), p.roster->signature.size());
  }
  for (size_t i = 0; i < sections; ++i) {
    PutSectionFields(out, p.sections[i]);
    PutBytes(out, p.sections[i].signature.data(), p.sections[i].signature.size());
  }
  // The length is that of the finished file: a body of 100 bytes gives 100 + 64 + 4 = 168.
  const uint32_t length = static_cast<uint32_t>(out.size() + kSignatureBytes + 4);
  // The field sits at offset 8, after magic, version, kind and count. It has to be filled in
  // before the body is signed, since the signature covers it.
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<char>(length >> (8 * i));
  return out;
}

std::string Finish(std::string body, const Signature& signature) {
  PutBytes(body, signature.data(), signature.size());
  // The checksum covers the signature too, but not its own four bytes.
  Put32(body, Crc32(body, body.size()));
  return body;
}

}  // namespace

std::optional<FtnAddress> FtnAddress::Parse(const std::string& text) {
  // A domain such as "@fidonet" is cut off; without an '@' the whole text is kept.
  std::string t = text.substr(0, text.find('@'));
  unsigned long parts[4] = {0, 0, 0, 0};
  size_t pos = 0;
  auto number = [&](unsigned long& v) {
    size_t start = pos;
    v = 0;
    // At most six digits are taken, so the number cannot overflow before it is compared with
    // 65535. A seventh digit stays in the text and fails the separator or end test.
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && pos - start < 6)
      v = v * 10 + static_cast<unsigned long>(t[pos++] - '0');
    return pos > start && v <= 65535;
  };
  // Each separator is stepped over only once a number stood before it. "2:5020/1042.7" gives 2,
  // 5020, 1042 and 7; without a point the last stays 0.
  if (!number(parts[0]) || pos >= t.size() || t[pos++] != ':') return std::nullopt;
  if (!number(parts[1]) || pos >= t.size() || t[pos++] != '/') return std::nullopt;
  if (!number(parts[2])) return std::nullopt;
  if (pos < t.size()) {
    if (t[pos++] != '.' || !number(parts[3])) return std::nullopt;
  }
  if (pos != t.size() || parts[0] == 0) return std::nullopt;
  return FtnAddress{static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]),
                    static_cast<uint16_t>(parts[2]), static_cast<uint16_t>(parts[3])};
}

std::string FtnAddress::Text() const {
  std::string s = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  // Point 0 is the node itself and is left out, so Parse gives the same address back.
  if (point) s += "." + std::to_string(point);
  return s;
}

const char* FaultText(PacketFault fault) {
  switch (fault) {
    case PacketFault::kNone:
      return "good";
    case PacketFault::kTooShort:
      return "too short";
    case PacketFault::kTooLarge:
      return "too large";
    case PacketFault::kBadMagic:
      return "not a league packet";
    case PacketFault::kOldVersion:
      return "a version 1 packet, from a Cardix before signed standings (that board must be "
             "updated)";
    case PacketFault::kBadVersion:
      return "unknown version";
    case PacketFault::kBadKind:
      return "unknown kind";
    case PacketFault::kBadLength:
      return "length does not match";
    case PacketFault::kBadChecksum:
      return "bad checksum";
    case PacketFault::kMalformed:
      return "malformed";
  }
  return "malformed";
}

uint32_t Crc32(const std::string& bytes, size_t length) {
  // Built on first use: each entry is one byte value run through eight shifts of the reflected
  // CRC-32.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  // Stops at the end of the string even if `length` is larger.
  for (size_t i = 0; i < length && i < bytes.size(); ++i)
    crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The pointer is good only while `members` is left unchanged.
const RosterEntry* Roster::Find(const FtnAddress& a) const {
  for (const RosterEntry& m : members)
    if (m.address == a) return &m;
  return nullptr;
}

// Signer and checker both rebuild this from the fields, so a section altered after signing no
// longer verifies.
std::string SectionMessage(const std::string& league, const BoardSection& section) {
  std::string out = Tagged("CXLS", league);
  PutSectionFields(out, section);
  return out;
}

std::string RosterMessage(const std::string& league, const Roster& roster) {
  std::string out = Tagged("CXLR", league);
  PutRosterFields(out, roster);
  return out;
}

// Call this last: sequence, time and rows must be final.
void SignSection(const std::string& league, BoardSection& section, const SecretKey& key) {
  section.signature = Sign(key, SectionMessage(league, section));
}

void SignRoster(const std::string& league, Roster& roster, const SecretKey& key) {
  roster.signature = Sign(key, RosterMessage(league, roster));
}

bool SectionSignedBy(const std::string& league, const BoardSection& section, const PublicKey& key) {
  return Verify(key, SectionMessage(league, section), section.signature);
}

bool RosterSignedBy(const std::string& league, const Roster& roster, const PublicKey& key) {
  return Verify(key, RosterMessage(league, roster), roster.signature);
}

std::string EncodePacket(const LeaguePacket& p, const SecretKey& key) {
  std::string body = PacketBody(p);
  return Finish(body, Sign(key, body));
}

// Uses the signature already in the packet, so a decoded packet with unchanged fields gives its
// original bytes again.
std::string EncodePacket(const LeaguePacket& p) {
  return Finish(PacketBody(p), p.signature);
}

// Measured by writing the section out, as names vary in length: 24 fixed bytes, 10 plus the name
// for each row, and the signature. One player with a five-letter name takes 24 + 15 + 64 = 103.
size_t SectionBytes(const BoardSection& s) {
  std::string out;
  PutSectionFields(out, s);
  return out.size() + kSignatureBytes;
}

// Adding SectionBytes of each section to this gives the size of the packet, as long as the
// sections stay within the count limit.
size_t PacketOverheadBytes(const LeaguePacket& p) {
  LeaguePacket bare = p;
  bare.sections.clear();
  return PacketBody(bare).size() + kSignatureBytes + 4;
}

PacketFault DecodePacket(const std::string& bytes, LeaguePacket& out) {
  if (bytes.size() > kMaxPacketBytes) return PacketFault::kTooLarge;
  // With at least 37 bytes the four header reads below cannot fail, so their results are not
  // tested.
  if (bytes.size() < kHeaderBytes + 1 + 4) return PacketFault::kTooShort;
  if (bytes.compare(0, 4, kMagic, 4) != 0) return PacketFault::kBadMagic;
  const size_t end = bytes.size() - 4;
  Reader r(bytes, end);
  r.Seek(4);
  uint8_t version = 0, kind = 0;
  uint16_t sections = 0;
  uint32_t length = 0;
  r.U8(version);
  r.U8(kind);
  r.U16(sections);
  r.U32(length);
  // Tested before length and checksum, so an old packet is named as such whatever the rest of it
  // looks like.
  if (version == 1) return PacketFault::kOldVersion;
  if (version != kPacketVersion) return PacketFault::kBadVersion;
  if (kind != static_cast<uint8_t>(PacketKind::kStandings) &&
      kind != static_cast<uint8_t>(PacketKind::kTable))
    return PacketFault::kBadKind;
  // Catches a file cut short or with bytes added, before the checksum is worked out.
  if (length != bytes.size()) return PacketFault::kBadLength;
  uint32_t stored = 0;
  Reader trailer(bytes, bytes.size());
  trailer.Seek(end);
  trailer.U32(stored);
  if (stored != Crc32(bytes, end)) return PacketFault::kBadChecksum;
  // The smallest body is 33 bytes up to the name's length, 8 for the two acknowledgements, 2 for
  // the held count and 1 for the roster flag; with signature and CRC that is 112. Without this
  // test the subtraction below could wrap round.
  if (bytes.size() < kHeaderBytes + 1 + 8 + 2 + 1 + kSignatureBytes + 4)
    return PacketFault::kTooShort;
  const size_t body_end = end - kSignatureBytes;

  LeaguePacket p;
  p.kind = static_cast<PacketKind>(kind);
  Reader body(bytes, body_end);
  // Offset 12 follows magic, version, kind, count and length, which were read above.
  body.Seek(12);  // the sender's address
  uint16_t held = 0;
  uint8_t has_roster = 0;
  if (!body.Address(p.sender) || !body.U32(p.number) || !body.I64(p.written) ||
      !body.Text(p.league, kMaxLeagueName) || !body.U32(p.acked) || !body.U32(p.roster_held) ||
      !body.U16(held))
    return PacketFault::kMalformed;
  // Refused before `held` sizes the vector.
  if (p.sender.zone == 0 || held > kMaxHeld || sections > kMaxSectionsPerPacket)
    return PacketFault::kMalformed;
  // Year * 12 + month gives each valid month its own number: December 2024 is 24300 and January
  // 2025 is 24301.
  std::set<std::pair<FtnAddress, int>> seen;
  p.held.resize(held);
  for (HeldSection& h : p.held) {
    if (!body.Address(h.board) || !body.U16(h.year) || !body.U8(h.month) || !body.U32(h.sequence))
      return PacketFault::kMalformed;
    if (h.board.zone == 0 || !ValidMonth(h.year, h.month) ||
        !seen.insert({h.board, h.year * 12 + h.month}).second)
      return PacketFault::kMalformed;
  }
  if (!body.U8(has_roster) || has_roster > 1) return PacketFault::kMalformed;
  if (has_roster) {
    Roster roster;
    // A roster is accepted only in a table packet; whether the coordinator signed it is for
    // RosterSignedBy to tell.
    if (p.kind != PacketKind::kTable || !ReadRoster(body, roster)) return PacketFault::kMalformed;
    p.roster = std::move(roster);
  }
  // The held list and the sections are separate lists: a board's month may stand once in each.
  seen.clear();
  for (uint16_t i = 0; i < sections; ++i) {
    BoardSection s;
    if (!ReadSection(body, s)) return PacketFault::kMalformed;
    if (!seen.insert({s.board, s.year * 12 + s.month}).second) return PacketFault::kMalformed;
    // A standings packet may carry only the sender's own sections; a table packet may carry those
    // of other boards.
    if (p.kind == PacketKind::kStandings && !(s.board == p.sender)) return PacketFault::kMalformed;
    p.sections.push_back(std::move(s));
  }
  if (body.pos() != body_end) return PacketFault::kMalformed;  // bytes left over
  if (p.kind == PacketKind::kStandings && p.sections.size() > kMonthsKept)
    return PacketFault::kMalformed;
  Reader sig(bytes, end);
  sig.Seek(body_end);
  sig.Bytes(p.signature.data(), p.signature.size());
  // Until this point `out` is untouched, so a refused packet leaves the caller's value as it was.
  out = std::move(p);
  return PacketFault::kNone;
}

bool PacketSignedBy(const std::string& bytes, const PublicKey& key) {
  // Keeps the subtraction below from wrapping on short input, since this may be called without
  // DecodePacket.
  if (bytes.size() < kSignatureBytes + 4) return false;
  const size_t body_end = bytes.size() - 4 - kSignatureBytes;
  Signature sig;
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(body_end),
            bytes.begin() + static_cast<std::ptrdiff_t>(body_end + kSignatureBytes), sig.begin());
  // Checks the bytes as received, not a fresh encoding, and leaves out the trailing signature and
  // checksum.
  return Verify(key, bytes.substr(0, body_end), sig);
}

}  // namespace game
