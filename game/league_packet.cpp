// Writer and reader of the league packet, version 1 (little-endian).
#include "game/league_packet.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace game {

namespace {

// Writes a LeaguePacket as bytes and reads it back, refusing whatever breaks the format.
// EncodePacket appends the fields in order, then fills in the length and closes with the checksum.
// DecodePacket checks the frame first (size, magic, version, kind, length, checksum) and only then
// reads the contents through a Reader that ends before the checksum. The two sides must agree
// field by field, so a change of order or width in one needs the same in the other.
constexpr char kMagic[4] = {'C', 'X', 'L', 'P'};
constexpr uint8_t kVersion = 1;
// Magic 4, version 1, kind 1, section count 2, length 4, sender 8, sequence 4 and time 8 make 32.
constexpr size_t kHeaderBytes = 32;  // up to the league name's length byte

void Put8(std::string& out, uint8_t v) {
  out += static_cast<char>(v);
}
void Put16(std::string& out, uint16_t v) {
  Put8(out, static_cast<uint8_t>(v));
  Put8(out, static_cast<uint8_t>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
// The shift is done on the unsigned value, so a negative time keeps its bit pattern and I64
// restores it.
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
// Cuts by bytes; the limits in use, 40 and 25, fit the length byte. An empty text is written as a
// single 0, which Reader::Text refuses.
void PutText(std::string& out, const std::string& text, size_t limit) {
  std::string t = text.substr(0, limit);
  Put8(out, static_cast<uint8_t>(t.size()));
  out += t;
}

// Reads from a bounded range; every read says whether the bytes were there.
class Reader {
 public:
  // Keeps a reference, so the string must outlive the reader. A failed read may already have moved
  // the position or changed its output, so callers give up at the first false.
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
    if (!U8(n) || n == 0 || n > limit || pos_ + n > end_) return false;
    out.assign(bytes_, pos_, n);
    pos_ += n;
    for (char c : out) {
      auto b = static_cast<unsigned char>(c);
      if (b < 32 || b == 127) return false;
    }
    return true;
  }
  size_t pos() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }

 private:
  const std::string& bytes_;
  size_t end_;
  size_t pos_ = 0;
};

// Reads one section and checks its values as well as its bytes. A section without rows is
// accepted: a board may have no players that month.
bool ReadSection(Reader& r, BoardSection& s) {
  uint8_t count = 0;
  if (!r.Address(s.board) || !r.U16(s.year) || !r.U8(s.month) || !r.U8(count) ||
      !r.U32(s.sequence) || !r.I64(s.written))
    return false;
  // The count is checked before the rows are allocated, so at most 49 are made.
  if (s.board.zone == 0 || s.month < 1 || s.month > 12 || s.year < 1980 || s.year > 9999 ||
      count > kMaxRowsPerSection)
    return false;
  s.rows.resize(count);
  std::set<std::string> names;
  for (LeagueRow& row : s.rows) {
    if (!r.Text(row.name, kMaxPlayerName) || !r.I32(row.total) || !r.U8(row.days) ||
        !r.I32(row.best))
      return false;
    // Trailing blanks are refused because "Ann" and "Ann " would pass the duplicate test as two
    // players. back() has a byte to read, since Text refuses an empty name.
    if (row.name.back() == ' ' || row.total < 0 || row.total > kMaxScore || row.best < 0 ||
        row.best > row.total || row.days > 31)
      return false;
    if (!names.insert(row.name).second) return false;  // a player once per board
  }
  return true;
}

}  // namespace

// Reads the numbers from left to right and demands that nothing is left over. Net, node and point
// may be 0, the zone may not; "2:250/1.0" gives the same address as "2:250/1".
std::optional<FtnAddress> FtnAddress::Parse(const std::string& text) {
  std::string t = text.substr(0, text.find('@'));
  unsigned long parts[4] = {0, 0, 0, 0};
  size_t pos = 0;
  auto number = [&](unsigned long& v) {
    size_t start = pos;
    v = 0;
    // At most six digits are taken, so the value cannot overflow before the 65535 test. A seventh
    // digit stays unread and fails as a wrong separator or a leftover.
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && pos - start < 6)
      v = v * 10 + static_cast<unsigned long>(t[pos++] - '0');
    return pos > start && v <= 65535;
  };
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

// Parse reads this form back to the same address, except for zone 0.
std::string FtnAddress::Text() const {
  std::string s = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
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

// The table is built once, on the first call. It works from the low bit up, so the polynomial is
// in its reflected form; the bytes "123456789" give cbf43926.
uint32_t Crc32(const std::string& bytes, size_t length) {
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
  for (size_t i = 0; i < length && i < bytes.size(); ++i)
    crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string EncodePacket(const LeaguePacket& p) {
  std::string out(kMagic, 4);
  Put8(out, kVersion);
  Put8(out, static_cast<uint8_t>(p.kind));
  // The count in the header and the loop below use the same clamped number. Sections past 64 are
  // dropped without notice, so the caller must keep to the limit.
  const size_t sections = std::min(p.sections.size(), kMaxBoardsPerPacket);
  Put16(out, static_cast<uint16_t>(sections));
  Put32(out, 0);  // the length, filled in below
  PutAddress(out, p.sender);
  Put32(out, p.sequence);
  Put64(out, p.written);
  PutText(out, p.league, kMaxLeagueName);
  for (size_t i = 0; i < sections; ++i) {
    const BoardSection& s = p.sections[i];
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
  // The length counts the whole file, with the 4 checksum bytes still to come. It goes in at
  // offset 8, after magic, version, kind and section count, and before the checksum is taken,
  // which covers it.
  const uint32_t length = static_cast<uint32_t>(out.size() + 4);
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<char>(length >> (8 * i));
  Put32(out, Crc32(out, out.size()));
  return out;
}

PacketFault DecodePacket(const std::string& bytes, LeaguePacket& out) {
  // The largest packet the format allows is smaller than this: 64 sections of 24 + 49 * 35 bytes,
  // with header, longest league name and checksum, make 111373.
  if (bytes.size() > kMaxPacketBytes) return PacketFault::kTooLarge;
  // With at least 37 bytes present, the subtractions of 4 below cannot wrap and the four header
  // reads cannot fail, so their results are not tested.
  if (bytes.size() < kHeaderBytes + 1 + 4) return PacketFault::kTooShort;
  if (bytes.compare(0, 4, kMagic, 4) != 0) return PacketFault::kBadMagic;
  Reader r(bytes, bytes.size() - 4);
  r.Seek(4);
  uint8_t version = 0, kind = 0;
  uint16_t sections = 0;
  uint32_t length = 0;
  r.U8(version);
  r.U8(kind);
  r.U16(sections);
  r.U32(length);
  // Version and kind are judged before length and checksum, so a packet of another version is
  // reported as that and not as damaged.
  if (version != kVersion) return PacketFault::kBadVersion;
  if (kind != static_cast<uint8_t>(PacketKind::kStandings) &&
      kind != static_cast<uint8_t>(PacketKind::kTable))
    return PacketFault::kBadKind;
  if (length != bytes.size()) return PacketFault::kBadLength;
  uint32_t stored = 0;
  Reader trailer(bytes, bytes.size());
  trailer.Seek(bytes.size() - 4);
  trailer.U32(stored);
  if (stored != Crc32(bytes, bytes.size() - 4)) return PacketFault::kBadChecksum;

  LeaguePacket p;
  p.kind = static_cast<PacketKind>(kind);
  if (!r.Address(p.sender) || !r.U32(p.sequence) || !r.I64(p.written) ||
      !r.Text(p.league, kMaxLeagueName))
    return PacketFault::kMalformed;
  if (p.sender.zone == 0 || sections == 0 || sections > kMaxBoardsPerPacket)
    return PacketFault::kMalformed;
  // A board may appear once for each month. With months 1 to 12 the number is unique: December
  // 2024 gives 24300, January 2025 gives 24301.
  std::set<std::pair<FtnAddress, int>> seen;
  for (uint16_t i = 0; i < sections; ++i) {
    BoardSection s;
    if (!ReadSection(r, s)) return PacketFault::kMalformed;
    if (!seen.insert({s.board, s.year * 12 + s.month}).second) return PacketFault::kMalformed;
    p.sections.push_back(std::move(s));
  }
  if (r.pos() != bytes.size() - 4) return PacketFault::kMalformed;  // bytes left over
  // A member speaks only for itself: one section, its own address, and the same sequence in header
  // and section.
  if (p.kind == PacketKind::kStandings &&
      (p.sections.size() != 1 || !(p.sections[0].board == p.sender) ||
       p.sections[0].sequence != p.sequence))
    return PacketFault::kMalformed;
  // `out` is first touched here, after the last check, so a refused packet leaves the caller's
  // value alone.
  out = std::move(p);
  return PacketFault::kNone;
}

}  // namespace game
