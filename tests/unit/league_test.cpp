// The league round on files: the outbound's names, the league file's
// errors, packets taken from the inbound or refused into bad/, signatures
// checked against the roster's keys, the coordinator sending each member
// what it lacks, the months around the month change, resending, copies,
// busy and stale flags, and the standings merged for callers.
#include "game/league.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "game/bulletin_formats.h"
#include "game/screen_text.h"
#include "platform/files.h"
#include "platform/spool.h"
#include "tests/support/output_harness.h"
#include "tests/support/test_files.h"
#include "text/text_helpers.h"

namespace game {
namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

// The addresses share a zone and net and differ in the node. The stranger is left off the roster
// in Config(), which is how the tests get a packet from a board that is no member.
const FtnAddress kHub{2, 250, 1, 0}, kBeta{2, 250, 2, 0}, kGamma{2, 250, 3, 0},
    kStranger{2, 250, 99, 0};

const SecretKey& KeyOf(const FtnAddress& board) {
  static std::map<FtnAddress, SecretKey> keys;
  auto it = keys.find(board);
  if (it == keys.end()) it = keys.emplace(board, NewKey()).first;
  return it->second;
}

// The stream is a temporary, so the file is flushed and closed before the path is returned. An
// existing file is replaced, which lets one name serve case after case.
std::string Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string KeyFileText(const SecretKey& key) {
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 64; ++i) {
    hex += digits[key.data()[i] >> 4];
    hex += digits[key.data()[i] & 15];
  }
  return "CARDIX LEAGUE SECRET KEY 1\n" + hex + "\n";
}

// The board `self` in `dir`: its key file written, the coordinator's roster
// (with keys) on the hub, a member's file with the coordinator's key only.
LeagueConfig Config(const TempDir& dir, const FtnAddress& self) {
  LeagueConfig c;
  c.address = self;
  c.board = self == kHub ? "Hub" : self == kBeta ? "Beta" : "Gamma";
  c.league = "Test League";
  c.coordinator = kHub;
  c.coordinator_key = KeyOf(kHub).Public();
  c.roster = {{self, c.board, {}}};
  if (self == kHub)
    c.roster = {{kHub, "Hub", {}},
                {kBeta, "Beta", KeyOf(kBeta).Public()},
                {kGamma, "Gamma", KeyOf(kGamma).Public()}};
  c.inbound = dir / "in";
  c.outbound = dir / "out";
  c.outbound_zone = 2;
  c.home = dir.path();
  c.secret_key = dir / "CARDIX.KEY";
  Write(c.secret_key, KeyFileText(KeyOf(self)));
  fs::create_directories(c.inbound);
  return c;
}

BoardSection Section(const FtnAddress& board, uint32_t seq, int month = 3, int32_t total = 100,
                     const SecretKey* signer = nullptr) {
  BoardSection s;
  s.board = board;
  s.year = 2026;
  s.month = static_cast<uint8_t>(month);
  s.sequence = seq;
  s.rows = {{"PLAYER " + std::to_string(board.node), total, 2, total / 2}};
  SignSection("Test League", s, signer ? *signer : KeyOf(board));
  return s;
}

uint32_t numbers = 100;

// A member's standings packet, signed whole by `packet_key` (the sender's
// own by default).
std::string StandingsFrom(const FtnAddress& board, uint32_t seq, int month = 3, int32_t total = 100,
                          const SecretKey* packet_key = nullptr,
                          const SecretKey* section_key = nullptr) {
  LeaguePacket p;
  p.kind = PacketKind::kStandings;
  p.league = "Test League";
  p.sender = board;
  p.number = ++numbers;
  p.written = 1;
  p.acked = 1;
  p.sections = {Section(board, seq, month, total, section_key ? section_key : packet_key)};
  return EncodePacket(p, packet_key ? *packet_key : KeyOf(board));
}

LeaguePacket TableFromHub(std::vector<BoardSection> sections) {
  LeaguePacket p;
  p.kind = PacketKind::kTable;
  p.league = "Test League";
  p.sender = kHub;
  p.number = ++numbers;
  p.sections = std::move(sections);
  Roster r;
  r.sequence = 50;
  r.members = {{kHub, KeyOf(kHub).Public(), "Hub"},
               {kBeta, KeyOf(kBeta).Public(), "Beta"},
               {kGamma, KeyOf(kGamma).Public(), "Gamma"}};
  SignRoster("Test League", r, KeyOf(kHub));
  p.roster = r;
  return p;
}

platform::FakeClock At(int month, int day, int hour = 12, int minute = 0) {
  return platform::FakeClock(platform::MakeTimestamp(2026, month, day, hour, minute));
}
platform::FakeClock March() {
  return At(3, 10);
}

struct Logged {
  Logged() {
    SetLeagueLogSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~Logged() { SetLeagueLogSink(nullptr); }
  bool Has(const std::string& a, const std::string& b = "") const {
    for (const std::string& l : lines)
      if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// A missing list reads as no lines, so a test can ask whether nothing is queued without looking
// for the file first. The configuration must have the flavour the league ran with, since the file
// name depends on it.
std::vector<std::string> FloLines(const LeagueConfig& c, const FtnAddress& to) {
  auto text = platform::ReadTextLines(OutboundPaths(c, to).flo);
  return text.value_or(std::vector<std::string>{});
}

// The packets waiting for `to`, read back.
std::vector<LeaguePacket> Waiting(const LeagueConfig& c, const FtnAddress& to) {
  std::vector<LeaguePacket> out;
  for (const std::string& line : FloLines(c, to)) {
    LeaguePacket p;
    auto bytes = platform::ReadWholeFile(line.substr(1));
    if (bytes && DecodePacket(*bytes, p) == PacketFault::kNone) out.push_back(p);
  }
  return out;
}

// The mailer sent everything waiting for `to`: the files and the list go.
void Sent(const LeagueConfig& c, const FtnAddress& to) {
  for (const std::string& line : FloLines(c, to)) fs::remove(line.substr(1));
  fs::remove(OutboundPaths(c, to).flo);
}

PlayerTable TableWith(int32_t total) {
  PlayerTable table;
  for (PlayerRecord& r : table.rows) r = PlayerRecord::Empty("03-01-2026");
  table.Row(2).Name = "ALICE   ADAMS            ";
  table.Row(2).MonthTotal = total;
  table.Row(2).BestTurn = total / 2;
  table.Row(2).DayMarks = std::string(2, '2') + std::string(29, '0');
  return table;
}

// Net and node are written as four hex digits each: 5020 is 139c and 999 is 03e7, giving 139c03e7.
// A point gets a file under its own number inside the node's .pnt directory. A zone other than
// outbound_zone goes to a sibling directory with the zone in three hex digits, so 21 becomes .015,
// and the slash that ends the configured path must not come before that suffix.
TEST(LeagueOutbound, BinkleyStyleNames) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  c.outbound = "/spool/outb/";
  struct Case {
    FtnAddress to;
    char flavour;
    const char* flo;
  };
  const Case cases[] = {
      {{2, 250, 1, 0}, 'f', "/spool/outb/00fa0001.flo"},
      {{2, 5020, 999, 0}, 'c', "/spool/outb/139c03e7.clo"},
      {{2, 250, 1, 7}, 'h', "/spool/outb/00fa0001.pnt/00000007.hlo"},
      {{1, 2, 3, 0}, 'f', "/spool/outb.001/00020003.flo"},  // another zone
      {{21, 1, 1, 0}, 'd', "/spool/outb.015/00010001.dlo"},
  };
  for (const Case& k : cases) {
    c.flavour = k.flavour;
    AttachPaths p = OutboundPaths(c, k.to);
    EXPECT_EQ(p.flo, k.flo);
    // The flavour changes the extension of the list but not of the lock, so lists of different
    // flavours for one address share one .bsy file.
    EXPECT_EQ(p.bsy, p.flo.substr(0, p.flo.size() - 4) + ".bsy");
  }
}

TEST(LeagueConfigFile, ReadsAndRefuses) {
  TempDir dir;
  const std::string key = KeyText(KeyOf(kHub).Public());
  const std::string beta = KeyText(KeyOf(kBeta).Public());
  const std::string head = "address 2:250/2\nboard Beta BBS\nleague Test League\n";
  const std::string rest =
      "coordinator 2:250/1\ncoordinator-key " + key + "\ninbound /in\noutbound /out\n";
  std::string error;
  auto good = ReadLeagueConfig(
      Write(dir / "good.cfg", "# sample\n" + head + rest + "flavour hold\nbulletin league.txt\n"),
      error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(good->roster.size(), 1u);  // a member: itself until the coordinator's roster comes
  EXPECT_EQ(good->roster[0].name, "Beta BBS");
  EXPECT_EQ(good->coordinator_key, KeyOf(kHub).Public());
  EXPECT_EQ(good->secret_key, dir.path() + "/CARDIX.KEY");
  EXPECT_EQ(good->flavour, 'h');
  EXPECT_EQ(good->outbound_zone, 2);
  EXPECT_EQ(good->home, dir.path());

  const std::string hub =
      "address 2:250/1\nboard Hub\nleague Test League\ncoordinator 2:250/1\n"
      "inbound /in\noutbound /out\nsecret-key /etc/cardix/hub.key\n";
  auto coordinator = ReadLeagueConfig(
      Write(dir / "hub.cfg", hub + "member 2:250/2 " + beta + " Beta BBS\n"), error);
  ASSERT_TRUE(coordinator) << error;
  ASSERT_EQ(coordinator->roster.size(), 2u);
  EXPECT_EQ(coordinator->roster[1].key, KeyOf(kBeta).Public());
  EXPECT_EQ(coordinator->roster[1].name, "Beta BBS");
  EXPECT_EQ(coordinator->secret_key, "/etc/cardix/hub.key");

  for (const char* sample : {"/../../examples/league.cfg", "/../../examples/league-hub.cfg"}) {
    auto s = ReadLeagueConfig(std::string(CARDIX_FIXTURES) + sample, error);
    EXPECT_TRUE(s) << sample << ": " << error;
  }

  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {head + "coordinator 2:250\n", "line 4: coordinator: not an FTN address"},
      {head + rest + "member 2:250/1 " + key + " Hub\n",
       "line 8: member: only the coordinator's league file lists the members"},
      {head + "coordinator 2:250/1\ninbound /in\noutbound /out\n", ": no coordinator-key"},
      {head + "coordinator-key 12ab\n", "line 4: coordinator-key: the coordinator's public key"},
      {hub + "member 2:250/2 Beta BBS\n", "line 8: member: an FTN address, the board's public key"},
      {hub + "member 2:250/2 " + beta + " Beta\nmember 2:250/2 " + beta + " Again\n",
       "line 9: member 2:250/2 listed twice"},
      {head + rest + "colour yes\n", "line 8: unknown keyword colour"},
      {head + rest + "flavour fast\n", "line 8: flavour:"},
      {"board Beta\nleague L\n" + rest, ": no address"},
      {head + "coordinator 2:250/1\ncoordinator-key " + key + "\noutbound /out\n", ": no inbound"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_FALSE(ReadLeagueConfig(Write(dir / "bad.cfg", k.text), error));
    EXPECT_NE(error.find(k.message), std::string::npos) << error;
  }
  // Making a board's key comes before the coordinator's key is known.
  auto first = ReadLeagueConfig(Write(dir / "new.cfg", head), error, false);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->secret_key, dir.path() + "/CARDIX.KEY");
}

TEST(LeagueKeyFile, WrittenForItsOwnerOnlyAndNeverReplaced) {
  TempDir dir;
  const std::string path = dir / "board.key";
  std::string error;
  auto pk = MakeKeyFile(path, error);
  ASSERT_TRUE(pk) << error;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto sk = ReadKeyFile(path, error);
  ASSERT_TRUE(sk) << error;
  EXPECT_EQ(sk->Public(), *pk);
  const std::string before = *platform::ReadWholeFile(path);
  EXPECT_FALSE(MakeKeyFile(path, error));
  EXPECT_NE(error.find("is there already"), std::string::npos);
  EXPECT_EQ(*platform::ReadWholeFile(path), before);
  // The public half stored beside the seed must be the seed's.
  std::string damaged = before;
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == '0' ? '1' : '0';
  Write(dir / "damaged.key", damaged);
  EXPECT_FALSE(ReadKeyFile(dir / "damaged.key", error));
  EXPECT_NE(error.find("damaged"), std::string::npos);
  Write(dir / "other.key", "hello\n");
  EXPECT_FALSE(ReadKeyFile(dir / "other.key", error));
  EXPECT_FALSE(ReadKeyFile(dir / "missing.key", error));
  EXPECT_NE(error.find("--league-keygen"), std::string::npos);
}

TEST(LeagueImport, RefusalsGoToBadAndChangeNothing) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  platform::FakeClock clock = March();  // 2026-03-10 12:00; February is crowned
  League league(c, clock);
  const uint32_t now = static_cast<uint32_t>(EpochSeconds(clock.Now()));
  Write(c.inbound + "/first.cxl", StandingsFrom(kBeta, 5));
  ASSERT_EQ(league.Sync().taken, 1);

  LeaguePacket table = TableFromHub({Section(kGamma, 9)});
  table.sender = kGamma;
  LeaguePacket other_league;
  other_league.league = "Other League";
  other_league.sender = kGamma;
  other_league.sections = {Section(kGamma, 9)};
  std::string tampered = StandingsFrom(kGamma, 9, 3, 5000);
  tampered[80] ^= 0x40;
  LeaguePacket v1;
  std::string version1 = StandingsFrom(kGamma, 9);
  version1[4] = 1;
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"stranger.cxl", StandingsFrom(kStranger, 9), "2:250/99, not on the roster"},
      {"forged.cxl", StandingsFrom(kGamma, 9, 3, 99999, &KeyOf(kBeta)),
       "from 2:250/3 but not signed with its key"},
      {"forged-section.cxl", StandingsFrom(kGamma, 9, 3, 99999, &KeyOf(kGamma), &KeyOf(kBeta)),
       "standings of 2:250/3 not signed with its key"},
      {"lockout.cxl", StandingsFrom(kGamma, 0xFFFFFFFFu), "more than a day ahead"},
      {"tomorrow.cxl", StandingsFrom(kGamma, now + 86400 + 60), "more than a day ahead"},
      {"february.cxl", StandingsFrom(kGamma, 9, 2), "whose champion the coordinator has crowned"},
      {"january.cxl", StandingsFrom(kGamma, 9, 1), "neither the last, this nor the next"},
      {"april.cxl", StandingsFrom(kGamma, 9, 4), "more than a day before that month begins"},
      {"table.cxl", EncodePacket(table, KeyOf(kGamma)), "this board is the coordinator"},
      {"self.cxl", StandingsFrom(kHub, 9), "from this board"},
      {"league.cxl", EncodePacket(other_league, KeyOf(kGamma)), "another league"},
      {"tampered.cxl", tampered, "bad checksum"},
      {"version1.cxl", version1, "a version 1 packet"},
      {"huge.cxl", std::string(kMaxPacketBytes + 1, 'x'), "too large"},
      {"junk.cxl.1", "not a packet at all, but named like one", "not a league packet"},
  };
  Write(c.inbound + "/mail.pkt", "someone else's mail");
  const std::string state_before = platform::ReadWholeFile(league.StatePath()).value_or("");
  // A few at a time: each refusal is logged on its own line.
  Logged log;
  for (size_t at = 0; at < std::size(cases); at += 5) {
    const size_t end = std::min(at + 5, std::size(cases));
    for (size_t i = at; i < end; ++i) Write(c.inbound + "/" + cases[i].name, cases[i].bytes);
    LeagueRun run = league.Sync();
    EXPECT_EQ(run.taken, 0);
    EXPECT_EQ(run.refused, static_cast<int>(end - at));
    EXPECT_EQ(platform::ReadWholeFile(league.StatePath()).value_or(""), state_before);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(fs::exists(league.BadDir() + "/" + k.name));
    EXPECT_FALSE(fs::exists(c.inbound + "/" + k.name));
    EXPECT_TRUE(log.Has(k.name, k.reason));
  }
  EXPECT_TRUE(fs::exists(c.inbound + "/mail.pkt"));  // not ours: left alone
  EXPECT_EQ(league.LoadState().sections.size(), 1u);

  // Beta's own standings still go in after the attempt to lock them out.
  Write(c.inbound + "/later.cxl", StandingsFrom(kBeta, 6, 3, 777));
  EXPECT_EQ(league.Sync().taken, 1);
  EXPECT_EQ(league.LoadState().SectionOf(kBeta, 2026, 3)->rows[0].total, 777);
}

TEST(LeagueImport, CoordinatorSendsEachMemberWhatItLacks) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  platform::FakeClock clock = March();
  League league(c, clock);
  Write(c.inbound + "/b.cxl", StandingsFrom(kBeta, 7, 3, 200));
  Write(c.inbound + "/g.cxl", StandingsFrom(kGamma, 1, 2, 50));  // last month, before crowning
  clock.Set(platform::MakeTimestamp(2026, 3, 2, 12));
  LeagueRun run = league.Sync();
  EXPECT_EQ(run.taken, 2);
  EXPECT_EQ(run.sent, 2);  // one table each
  struct Want {
    FtnAddress to;
    FtnAddress section;  // the other's
    FtnAddress acked;    // its own, as the hub holds it
  };
  for (const Want& w : {Want{kBeta, kGamma, kBeta}, Want{kGamma, kBeta, kGamma}}) {
    SCOPED_TRACE(w.to.Text());
    std::vector<std::string> lines = FloLines(c, w.to);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0][0], '^');  // the mailer deletes the file once sent
    std::vector<LeaguePacket> p = Waiting(c, w.to);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, PacketKind::kTable);
    ASSERT_EQ(p[0].sections.size(), 1u);
    EXPECT_EQ(p[0].sections[0].board, w.section);
    ASSERT_TRUE(p[0].roster);
    EXPECT_EQ(p[0].roster->members.size(), 3u);
    ASSERT_EQ(p[0].held.size(), 1u);
    EXPECT_EQ(p[0].held[0].board, w.acked);
    EXPECT_TRUE(PacketSignedBy(*platform::ReadWholeFile(lines[0].substr(1)), KeyOf(kHub).Public()));
  }
  // A round with nothing new sends nothing.
  EXPECT_EQ(league.Sync().sent, 0);

  // Beta again while Gamma's table still waits: it is replaced, not joined.
  const std::string gamma_file = FloLines(c, kGamma)[0].substr(1);
  Sent(c, kBeta);
  Write(c.inbound + "/b2.cxl", StandingsFrom(kBeta, 8, 3, 300));
  run = league.Sync();
  ASSERT_EQ(FloLines(c, kGamma).size(), 1u);
  EXPECT_EQ(FloLines(c, kGamma)[0].substr(1), gamma_file);
  std::vector<LeaguePacket> gamma = Waiting(c, kGamma);
  ASSERT_EQ(gamma.size(), 1u);
  ASSERT_EQ(gamma[0].sections.size(), 1u);
  EXPECT_EQ(gamma[0].sections[0].rows[0].total, 300);
  EXPECT_TRUE(gamma[0].roster);  // still the roster Gamma has not had
  // Beta hears that the hub holds its sequence 8, and nothing it has.
  std::vector<LeaguePacket> beta = Waiting(c, kBeta);
  ASSERT_EQ(beta.size(), 1u);
  EXPECT_TRUE(beta[0].sections.empty());
  EXPECT_FALSE(beta[0].roster);
  ASSERT_EQ(beta[0].held.size(), 1u);
  EXPECT_EQ(beta[0].held[0].sequence, 8u);
}

TEST(LeagueImport, AMemberThatLostEverythingGetsItAllAgain) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  platform::FakeClock clock = March();
  League league(c, clock);
  Write(c.inbound + "/g.cxl", StandingsFrom(kGamma, 1));
  Write(c.inbound + "/b.cxl", StandingsFrom(kBeta, 1));
  league.Sync();
  Sent(c, kBeta);
  Sent(c, kGamma);
  league.Sync();
  // Beta's next packet says it took nothing from the hub.
  LeaguePacket p;
  p.kind = PacketKind::kStandings;
  p.league = "Test League";
  p.sender = kBeta;
  p.number = ++numbers;
  p.sections = {Section(kBeta, 2)};
  Write(c.inbound + "/b2.cxl", EncodePacket(p, KeyOf(kBeta)));
  league.Sync();
  std::vector<LeaguePacket> beta = Waiting(c, kBeta);
  ASSERT_EQ(beta.size(), 1u);
  ASSERT_EQ(beta[0].sections.size(), 1u);
  EXPECT_EQ(beta[0].sections[0].board, kGamma);
  EXPECT_TRUE(beta[0].roster);
}

TEST(LeagueImport, ATableLargerThanOnePacketGoesInSeveral) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  // 100 boards of 49 players: beyond one packet.
  std::vector<FtnAddress> boards;
  for (uint16_t n = 10; n < 110; ++n) {
    boards.push_back({2, 251, n, 0});
    c.roster.push_back(
        {boards.back(), "Board " + std::to_string(n), KeyOf(boards.back()).Public()});
  }
  platform::FakeClock clock = March();
  League league(c, clock);
  for (const FtnAddress& b : boards) {
    LeaguePacket p;
    p.kind = PacketKind::kStandings;
    p.league = "Test League";
    p.sender = b;
    p.number = 1;
    p.acked = 1;
    BoardSection s = Section(b, 5);
    for (int i = 0; i < 48; ++i)
      s.rows.push_back({"PLAYER NUMBER " + std::to_string(i), i, 1, i / 2});
    SignSection("Test League", s, KeyOf(b));
    p.sections = {s};
    Write(c.inbound + "/" + b.Text().substr(6) + ".cxl", EncodePacket(p, KeyOf(b)));
  }
  EXPECT_EQ(league.Sync().taken, 100);
  std::vector<std::string> lines = FloLines(c, kBeta);
  ASSERT_GT(lines.size(), 1u);
  size_t sections = 0;
  for (const std::string& l : lines) {
    const std::string bytes = *platform::ReadWholeFile(l.substr(1));
    EXPECT_LE(bytes.size(), kMaxPacketBytes);
    LeaguePacket p;
    ASSERT_EQ(DecodePacket(bytes, p), PacketFault::kNone);
    sections += p.sections.size();
  }
  EXPECT_EQ(sections, 100u);

  // binkd sent the first part, then the session broke; a newer table for
  // Beta follows. Every packet waiting for Beta is on its attach list.
  fs::remove(lines[0].substr(1));
  {
    std::ofstream flo(OutboundPaths(c, kBeta).flo, std::ios::trunc);
    for (size_t i = 1; i < lines.size(); ++i) flo << lines[i] << "\n";
  }
  Write(c.inbound + "/g.cxl", StandingsFrom(kGamma, 6, 3, 4321));
  league.Sync();
  std::set<std::string> listed, waiting;
  bool gamma = false;
  for (const std::string& l : FloLines(c, kBeta)) {
    listed.insert(l.substr(1));
    LeaguePacket p;
    ASSERT_EQ(DecodePacket(platform::ReadWholeFile(l.substr(1)).value_or(""), p),
              PacketFault::kNone);
    for (const BoardSection& s : p.sections)
      gamma = gamma || (s.board == kGamma && s.rows[0].total == 4321);
  }
  for (const auto& e : fs::directory_iterator(league.OutDir()))
    if (e.path().filename().string().find("-2_250_2_0-") != std::string::npos)
      waiting.insert(e.path().string());
  EXPECT_EQ(listed, waiting);
  EXPECT_TRUE(gamma);
}

TEST(LeagueImport, MemberChecksEverySectionOfTheTable) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = March();
  League league(c, clock);
  const uint32_t now = static_cast<uint32_t>(EpochSeconds(clock.Now()));
  LeaguePacket table = TableFromHub({
      Section(kGamma, 4), Section(kBeta, 99, 3, 9999),  // an echo of ours
      Section(kStranger, 3),                            // off the roster
      Section(kHub, 8, 3, 500, &KeyOf(kGamma)),         // the hub's, signed by Gamma
      Section(kGamma, now + 2 * 86400, 4),              // a lock-out attempt for April
  });
  Write(c.inbound + "/t.cxl", EncodePacket(table, KeyOf(kHub)));
  Logged log;
  EXPECT_EQ(league.Sync().taken, 1);
  LeagueState state = league.LoadState();
  ASSERT_TRUE(state.roster);
  EXPECT_EQ(state.roster->sequence, 50u);
  EXPECT_TRUE(state.SectionOf(kGamma, 2026, 3));
  EXPECT_FALSE(state.SectionOf(kBeta, 2026, 3));
  EXPECT_FALSE(state.SectionOf(kStranger, 2026, 3));
  EXPECT_FALSE(state.SectionOf(kHub, 2026, 3));
  EXPECT_FALSE(state.SectionOf(kGamma, 2026, 4));
  EXPECT_TRUE(log.Has("2:250/99, which is not on the roster"));
  EXPECT_TRUE(log.Has("standings of 2:250/1 not signed with its key"));
  EXPECT_TRUE(log.Has("more than a day ahead"));
  EXPECT_EQ(league.View().boards, 3);  // the roster's names and boards
  EXPECT_EQ(league.View().board_names[0], "Gamma");

  // A table signed by a member, claiming to be the hub's; a roster signed
  // by a member inside the hub's own packet.
  LeaguePacket forged = TableFromHub({Section(kGamma, 5, 3, 1)});
  Write(c.inbound + "/f1.cxl", EncodePacket(forged, KeyOf(kGamma)));
  LeaguePacket roster = TableFromHub({});
  roster.roster->sequence = 60;
  roster.roster->members.push_back({kStranger, KeyOf(kStranger).Public(), "Mallory"});
  SignRoster("Test League", *roster.roster, KeyOf(kGamma));
  Write(c.inbound + "/f2.cxl", EncodePacket(roster, KeyOf(kHub)));
  LeagueRun run = league.Sync();
  EXPECT_EQ(run.refused, 2);
  EXPECT_TRUE(log.Has("f1.cxl", "not signed with its key"));
  EXPECT_TRUE(log.Has("f2.cxl", "a roster not signed with the coordinator's key"));
  EXPECT_EQ(league.LoadState().roster->sequence, 50u);
  EXPECT_EQ(league.LoadState().SectionOf(kGamma, 2026, 3)->sequence, 4u);
}

TEST(LeagueImport, RosterChangeDropsTheBoardsThatLeft) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = March();
  League league(c, clock);
  Write(c.inbound + "/t1.cxl", EncodePacket(TableFromHub({Section(kGamma, 4)}), KeyOf(kHub)));
  league.Sync();
  LeaguePacket next = TableFromHub({});
  next.roster->sequence = 51;
  next.roster->members.pop_back();  // Gamma left
  next.roster->members.push_back({kStranger, KeyOf(kStranger).Public(), "Newcomer"});
  SignRoster("Test League", *next.roster, KeyOf(kHub));
  next.sections = {Section(kStranger, 2)};
  Write(c.inbound + "/t2.cxl", EncodePacket(next, KeyOf(kHub)));
  Logged log;
  league.Sync();
  LeagueState state = league.LoadState();
  EXPECT_FALSE(state.SectionOf(kGamma, 2026, 3));
  EXPECT_TRUE(state.SectionOf(kStranger, 2026, 3));
  EXPECT_TRUE(log.Has("2:250/3 is no longer on the roster"));
}

TEST(LeagueMonths, SkewAroundTheMonthChange) {
  struct Case {
    const char* what;
    int month, day, hour, minute;  // the coordinator's clock, 2026
    int section;                   // the month of the standings
    bool taken;
  };
  const Case cases[] = {
      {"a board 20 minutes fast sends April", 3, 31, 23, 40, 4, true},
      {"April a day and more early", 3, 30, 23, 59, 4, false},
      {"April within the day before", 3, 31, 0, 1, 4, true},
      {"a board 20 minutes slow sends March", 4, 1, 0, 20, 3, true},
      {"March on the third of April", 4, 3, 23, 0, 3, true},
      {"March once its champion is crowned", 4, 4, 0, 1, 3, false},
      {"February in April", 4, 1, 0, 20, 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    LeagueConfig c = Config(dir, kHub);
    platform::FakeClock clock = At(k.month, k.day, k.hour, k.minute);
    League league(c, clock);
    Write(c.inbound + "/g.cxl", StandingsFrom(kGamma, 9, k.section));
    LeagueRun run = league.Sync();
    EXPECT_EQ(run.taken, k.taken ? 1 : 0);
    EXPECT_EQ(league.LoadState().SectionOf(kGamma, 2026, k.section) != nullptr, k.taken);
  }
  // A member 20 minutes slow keeps April's standings for when April comes.
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = At(3, 31, 23, 40);
  League league(c, clock);
  Write(c.inbound + "/t.cxl", EncodePacket(TableFromHub({Section(kGamma, 9, 4)}), KeyOf(kHub)));
  league.Sync();
  EXPECT_TRUE(league.View().top.empty());  // still March here
  clock.Set(platform::MakeTimestamp(2026, 4, 1, 0, 1));
  LeagueView april = league.View();
  ASSERT_EQ(april.top.size(), 1u);
  EXPECT_EQ(april.top[0].board, kGamma);
}

TEST(LeagueImport, MemberSendsAgainUntilTheCoordinatorHasIt) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = March();
  League league(c, clock);
  PlayerTable table = TableWith(120);
  EXPECT_EQ(league.Sync(&table).sent, 1);
  std::vector<LeaguePacket> first = Waiting(c, kHub);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].sections[0].rows, (std::vector<LeagueRow>{{"ALICE   ADAMS", 120, 2, 60}}));
  // While binkd has not taken it, newer standings replace it.
  clock.Advance(60);
  table = TableWith(150);
  EXPECT_EQ(league.Sync(&table).sent, 1);
  ASSERT_EQ(FloLines(c, kHub).size(), 1u);
  std::vector<LeaguePacket> second = Waiting(c, kHub);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].sections[0].rows[0].total, 150);
  const uint32_t sequence = second[0].sections[0].sequence;

  Sent(c, kHub);  // and lost on the way, or refused by the coordinator
  clock.Advance(10 * 60);
  EXPECT_EQ(league.Sync(&table).sent, 0);
  clock.Advance(25 * 60);
  EXPECT_EQ(league.Sync(&table).sent, 1);  // the same standings again
  EXPECT_EQ(Waiting(c, kHub)[0].sections[0].sequence, sequence);

  // The coordinator's table shows the sequence: no more.
  Sent(c, kHub);
  LeaguePacket ack = TableFromHub({});
  ack.held = {{kBeta, 2026, 3, sequence}};
  Write(c.inbound + "/ack.cxl", EncodePacket(ack, KeyOf(kHub)));
  clock.Advance(60 * 60);
  EXPECT_EQ(league.Sync(&table).sent, 0);
  clock.Advance(60 * 60);
  EXPECT_EQ(league.Sync(&table).sent, 0);
}

TEST(LeagueImport, BusyOutboundWaitsAndAStaleFlagIsReportedOnce) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = March();
  League league(c, clock);
  PlayerTable table = TableWith(120);
  AttachPaths paths = OutboundPaths(c, kHub);
  fs::create_directories(paths.directory);
  Write(paths.bsy, "1234\n");  // the mailer is in a session with the hub
  Logged log;
  LeagueRun run = league.Sync(&table);
  EXPECT_EQ(run.sent, 0);
  EXPECT_EQ(run.pending, 1);
  EXPECT_TRUE(FloLines(c, kHub).empty());
  EXPECT_TRUE(log.lines.empty());  // a fresh flag is a session, not a fault

  // Eleven minutes old: a mailer killed in its session.
  fs::last_write_time(paths.bsy, fs::file_time_type::clock::now() - std::chrono::minutes(11));
  league.Sync(&table);
  league.Sync(&table);
  int told = 0;
  for (const std::string& l : log.lines)
    told += l.find("busy flag " + paths.bsy + " is 11 minutes old") != std::string::npos;
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(log.Has("kill-old-bsy"));

  fs::remove(paths.bsy);
  run = league.Sync(&table);  // the standings that waited go now
  EXPECT_EQ(run.sent, 1);
  EXPECT_TRUE(league.LoadState().stale_flags.empty());  // nothing kept of a flag that went
  ASSERT_EQ(Waiting(c, kHub).size(), 1u);
  EXPECT_EQ(Waiting(c, kHub)[0].sections[0].rows[0].total, 120);
  EXPECT_FALSE(fs::exists(paths.bsy));
}

TEST(LeagueImport, CopiesFoldersInTheWayAndManyRefusals) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  platform::FakeClock clock = March();
  League league(c, clock);
  const std::string packet = StandingsFrom(kBeta, 5);
  Write(c.inbound + "/p.cxl", packet);
  Write(c.inbound + "/p.cxl.1", packet);  // the mailer's name for a second copy
  Write(c.inbound + "/bad", "a file a link sent, named like the folder");
  Write(c.inbound + "/done", "and another");
  Logged log;
  LeagueRun run = league.Sync();
  EXPECT_EQ(run.taken, 1);
  EXPECT_EQ(run.duplicates, 1);
  EXPECT_EQ(run.refused, 0);
  EXPECT_TRUE(log.Has("p.cxl.1 is a copy of a packet taken before"));
  EXPECT_TRUE(fs::is_directory(league.DoneDir()));
  EXPECT_TRUE(fs::exists(league.DoneDir() + "/p.cxl.1"));
  EXPECT_TRUE(log.Has("refused " + league.DoneDir() + ": a file under the name"));

  // The same packet arriving again later is a copy too.
  Write(c.inbound + "/p.cxl", packet);
  for (int i = 0; i < 30; ++i) Write(c.inbound + "/junk" + std::to_string(i) + ".cxl", "junk");
  log.lines.clear();
  run = league.Sync();
  EXPECT_EQ(run.duplicates, 1);
  EXPECT_EQ(run.refused, 30);
  EXPECT_TRUE(fs::is_directory(league.BadDir()));
  EXPECT_EQ(fs::file_size(league.BadDir() + "/" +
                          fs::directory_iterator(league.BadDir())->path().filename().string()) > 0,
            true);
  int refusal_lines = 0;
  for (const std::string& l : log.lines) refusal_lines += l.rfind("refused ", 0) == 0;
  EXPECT_EQ(refusal_lines, 10 + 1 + 1);  // ten, the summary, the file in bad/'s place
  EXPECT_TRUE(log.Has("refused 20 more files of this round", "too short"));
  EXPECT_TRUE(fs::is_empty(c.inbound) ||
              std::none_of(fs::directory_iterator(c.inbound), fs::directory_iterator(),
                           [](const fs::directory_entry& e) { return e.is_regular_file(); }));
}

TEST(LeagueImport, ABoardThatLostItsStateStillSendsNewerSequences) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = March();
  League league(c, clock);
  PlayerTable table = TableWith(10);
  league.Sync(&table);
  const uint32_t first = league.LoadState().own_sequence;
  clock.Advance(60);
  table = TableWith(20);
  league.Sync(&table);
  const uint32_t second = league.LoadState().own_sequence;
  EXPECT_GT(second, first);

  fs::remove(league.StatePath());  // the sysop lost CARDIX.LGE
  clock.Advance(60);
  league.Sync(&table);
  EXPECT_GT(league.LoadState().own_sequence, second);
}

TEST(LeagueImport, NoKeyNoStandingsSent) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  fs::remove(c.secret_key);
  platform::FakeClock clock = March();
  League league(c, clock);
  PlayerTable table = TableWith(10);
  Logged log;
  EXPECT_EQ(league.Sync(&table).sent, 0);
  EXPECT_TRUE(log.Has("--league-keygen", "not sent"));
  EXPECT_TRUE(FloLines(c, kHub).empty());
}

TEST(LeagueImport, DonePacketsArePrunedAfterThirtyDays) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  platform::FakeClock clock = March();
  League league(c, clock);
  fs::create_directories(league.DoneDir());
  const auto now = fs::file_time_type::clock::now();
  auto aged = [&](const std::string& name, int days) {
    const std::string path = Write(league.DoneDir() + "/" + name, "x");
    fs::last_write_time(path, now - std::chrono::hours(24 * days));
  };
  aged("february.cxl", 31);
  aged("four_weeks.cxl", 29);
  aged("yesterday.cxl", 1);
  Write(c.inbound + "/b.cxl", StandingsFrom(kBeta, 5));  // a round that takes a packet
  league.Sync();
  EXPECT_FALSE(fs::exists(league.DoneDir() + "/february.cxl"));
  EXPECT_TRUE(fs::exists(league.DoneDir() + "/four_weeks.cxl"));
  EXPECT_TRUE(fs::exists(league.DoneDir() + "/yesterday.cxl"));
}

TEST(LeagueState, TextRoundTripAndDamage) {
  LeagueState s;
  s.own_sequence = 12;
  s.packets = 40;
  s.arrivals = 3;
  s.last_sent = 99;
  s.roster = TableFromHub({}).roster;
  s.seen.push_back({kBeta, 7, 100, 200});
  s.sections.push_back({Section(kBeta, 7), 2});
  s.sections[0].section.rows.push_back({"NAME WITH  SPACES", 5, 1, 5});
  s.acked.push_back({kBeta, 2026, 3, 7});
  LeagueState::Peer& p = s.PeerOf(kGamma);
  p.have = 2;
  p.roster_at = 50;
  p.dirty = true;
  p.lacks.push_back({kBeta, 2026, 3, 7});
  p.waiting = {"cx-a.cxl"};
  p.placed = {{41, 2}};
  s.stale_flags.push_back({"/out/00fa0001.bsy", 1234});
  LeagueState back;
  ASSERT_TRUE(DecodeState(EncodeState(s), back));
  EXPECT_EQ(EncodeState(back), EncodeState(s));
  EXPECT_EQ(back.sections[0].section, s.sections[0].section);
  EXPECT_EQ(back.roster, s.roster);
  std::string text = EncodeState(s);
  for (const std::string& damaged : {std::string("garbage"), text.substr(0, text.find("row ")),
                                     text + "row 1 1 1 X\n", text + "waiting ../../etc/passwd\n"}) {
    LeagueState out;
    out.own_sequence = 77;
    EXPECT_FALSE(DecodeState(damaged, out));
    EXPECT_EQ(out.own_sequence, 77u);
  }
  // The first league's state: its sequence goes on, its unsigned standings do not.
  LeagueState old;
  ASSERT_TRUE(
      DecodeState("CARDIX LEAGUE STATE 1\nsequence 555\nsection 2:250/2 2026 3 5 1 0\n", old));
  EXPECT_EQ(old.own_sequence, 555u);
  EXPECT_TRUE(old.sections.empty());
}

// Names from other boards' packets as they are: in the plain lines byte for
// byte, in the "@X" lines (LEAGUE.MSG) with each "@" followed by the name's
// colour again, in the .ans lines (LEAGUE.ANS) as the name's bytes; on the
// screen no macro runs and no code in a name changes a colour.
TEST(LeagueView, NamesStandAsTheyAreStored) {
  TempDir dir;
  LeagueConfig c = Config(dir, kGamma);
  c.roster = {{kHub, "Hub", {}}, {kBeta, "Beta", {}}, {kGamma, "Gamma", {}}};
  LeagueState s;
  BoardSection now;
  now.board = kBeta;
  now.year = 2026;
  now.month = 3;
  now.rows = {{"@HOMEPHONE@ @CITY@", 90, 1, 40}, {"@CLS@@BEEP@", 50, 1, 50}};
  BoardSection before = now;
  before.month = 2;
  before.rows = {{"@X4F@USER@", 400, 9, 90}};
  s.sections = {{now, 1}, {before, 2}};
  const LeagueView v = MakeView(c, s, 2026, 3);

  const std::vector<std::string> plain = PlainLeagueLines(v, "Gamma");
  const std::vector<std::string> colour = ColourLeagueLines(v, "Gamma");
  EXPECT_NE(plain[1].find("Last Month Champ : @X4F@USER@ of Beta With 400 Points !"),
            std::string::npos);
  EXPECT_NE(plain[6].find(" @HOMEPHONE@ @CITY@        "), std::string::npos) << plain[6];
  EXPECT_NE(colour[1].find("Last Month Champ : @@X0CX4F@@X0CUSER@@X0C of Beta"), std::string::npos)
      << colour[1];
  EXPECT_NE(colour[6].find("@X0C@@X0CHOMEPHONE@@X0C @@X0CCITY@@X0C        @X02"), std::string::npos)
      << colour[6];
  EXPECT_NE(colour[7].find("@X0C@@X0CCLS@@X0C@@X0CBEEP@@X0C"), std::string::npos) << colour[7];
  const std::string ans = EscapeBulletin(colour);
  for (const char* name : {"@X4F@USER@ of Beta", "@HOMEPHONE@ @CITY@", "@CLS@@BEEP@"})
    EXPECT_NE(ans.find(name), std::string::npos) << name;

  testing_support::OutputHarness h(testing_support::OutputHarness::Mode::kRemote, 1);
  h.door.Session().UserName = "VIEWING CALLER";
  h.door.Session().City = text::FixedWidth("VIEWERSVILLE", 24);
  for (const std::string& line : colour) ShowColourLine(h.door, line, 1);
  const std::string got = h.Received();
  EXPECT_EQ(got.find('\a'), std::string::npos);
  EXPECT_EQ(got.find('\f'), std::string::npos);
  EXPECT_EQ(got.find("VIEWERSVILLE"), std::string::npos);
  EXPECT_EQ(got.find("VIEWING CALLER"), std::string::npos);
  EXPECT_EQ(got.find("\x1b[1;37;41m"), std::string::npos) << "@X4F acted on";
  EXPECT_NE(h.door.Screen().RowText(7).find("@HOMEPHONE@ @CITY@"), std::string::npos)
      << h.door.Screen().RowText(7);
  EXPECT_NE(h.door.Screen().RowText(2).find("Last Month Champ : @X4F@USER@ of Beta"),
            std::string::npos)
      << h.door.Screen().RowText(2);
}

TEST(LeagueView, MergedOrderBoardRankAndChampion) {
  TempDir dir;
  LeagueConfig c = Config(dir, kGamma);
  c.roster = {{kHub, "Hub", {}}, {kBeta, "Beta", {}}, {kGamma, "Gamma", {}}};
  LeagueState s;
  auto section = [](const FtnAddress& b, int month, std::vector<LeagueRow> rows) {
    LeagueState::Stored x;
    x.section.board = b;
    x.section.year = 2026;
    x.section.month = static_cast<uint8_t>(month);
    x.section.rows = std::move(rows);
    return x;
  };
  s.sections = {
      section(kHub, 3, {{"ANN", 90, 1, 40}, {"BEN", 10, 1, 10}}),
      section(kBeta, 3, {{"CAL", 90, 1, 50}, {"DOT", 95, 2, 60}}),
      section(kGamma, 3, {{"EVE", 80, 1, 80}}),
      section(kBeta, 2, {{"OLD", 400, 9, 90}}),
      section(kHub, 2, {{"OLDER", 300, 9, 90}}),
  };
  LeagueView v = MakeView(c, s, 2026, 3);
  std::vector<std::string> order;
  for (const LeagueStanding& x : v.top) order.push_back(x.name);
  // Equal totals: the better best day first.
  EXPECT_EQ(order, (std::vector<std::string>{"DOT", "CAL", "ANN", "EVE", "BEN"}));
  EXPECT_EQ(v.board_names[0], "Beta");
  EXPECT_EQ(v.board_rank, 3);  // Beta 185, Hub 100, Gamma 80
  EXPECT_EQ(v.boards, 3);
  ASSERT_TRUE(v.has_champion);
  EXPECT_EQ(v.champion.name, "OLD");
  EXPECT_EQ(v.champion_board, "Beta");

  std::vector<std::string> lines = PlainLeagueLines(v, "Gamma");
  ASSERT_EQ(lines.size(), 22u);
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 74u) << l;
  EXPECT_NE(lines[0].find(" CARDIX LEAGUE - Test League "), std::string::npos);
  EXPECT_NE(lines[1].find("Last Month Champ : OLD of Beta With 400 Points !"), std::string::npos);
  EXPECT_NE(lines[2].find("Gamma is No. 3 of 3 Boards"), std::string::npos);
  EXPECT_NE(lines[6].find("  1 "), std::string::npos);
  EXPECT_NE(lines[6].find(" DOT                       "), std::string::npos);
  EXPECT_NE(lines[6].find("      95 "), std::string::npos);
  // The largest total a packet may carry keeps the frame.
  s.sections[1].section.rows[1].total = kMaxScore;
  for (const std::string& l : PlainLeagueLines(MakeView(c, s, 2026, 3), "Gamma"))
    EXPECT_EQ(l.size(), 74u) << l;

  // January: the champion is December's.
  s.sections = {section(kHub, 12, {{"WINTER", 5, 1, 5}})};
  for (auto& x : s.sections) x.section.year = 2025;
  EXPECT_EQ(MakeView(c, s, 2026, 1).champion.name, "WINTER");
  EXPECT_FALSE(MakeView(c, LeagueState{}, 2026, 1).has_champion);
}

}  // namespace
}  // namespace game
