// The league round on files: the outbound's names, the league file's
// errors, packets taken from the inbound or refused into bad/, the
// coordinator's table to every member, a busy outbound, and the standings
// merged for callers.
#include "game/league.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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

const FtnAddress kHub{2, 250, 1, 0}, kBeta{2, 250, 2, 0}, kGamma{2, 250, 3, 0},
    kStranger{2, 250, 99, 0};

std::string Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

LeagueConfig Config(const TempDir& dir, const FtnAddress& self) {
  LeagueConfig c;
  c.address = self;
  c.board = self == kHub ? "Hub" : self == kBeta ? "Beta" : "Gamma";
  c.league = "Test League";
  c.coordinator = kHub;
  c.roster = {{kHub, "Hub"}, {kBeta, "Beta"}, {kGamma, "Gamma"}};
  c.inbound = dir / "in";
  c.outbound = dir / "out";
  c.outbound_zone = 2;
  c.home = dir.path();
  fs::create_directories(c.inbound);
  return c;
}

LeaguePacket StandingsFrom(const FtnAddress& board, uint32_t seq, int month = 3,
                           int32_t total = 100) {
  LeaguePacket p;
  p.kind = PacketKind::kStandings;
  p.league = "Test League";
  p.sender = board;
  p.sequence = seq;
  p.written = 1;
  BoardSection s;
  s.board = board;
  s.year = 2026;
  s.month = static_cast<uint8_t>(month);
  s.sequence = seq;
  s.rows = {{"PLAYER " + std::to_string(board.node), total, 2, total / 2}};
  p.sections = {s};
  return p;
}

platform::FakeClock March() {
  return platform::FakeClock(platform::MakeTimestamp(2026, 3, 10, 12));
}

struct Logged {
  Logged() {
    SetLeagueLogSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~Logged() { SetLeagueLogSink(nullptr); }
  std::vector<std::string> lines;
};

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
    EXPECT_EQ(p.bsy, p.flo.substr(0, p.flo.size() - 4) + ".bsy");
  }
}

TEST(LeagueConfigFile, ReadsAndRefuses) {
  TempDir dir;
  const std::string head = "address 2:250/2\nboard Beta BBS\nleague Test League\n";
  const std::string rest =
      "coordinator 2:250/1\nmember 2:250/1 Hub BBS\ninbound /in\noutbound /out\n";
  std::string error;
  auto good = ReadLeagueConfig(
      Write(dir / "good.cfg", "# sample\n" + head + rest + "flavour hold\nbulletin league.txt\n"),
      error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(good->roster.size(), 2u);  // this board is on the roster by itself
  EXPECT_EQ(good->roster[0].name, "Beta BBS");
  EXPECT_EQ(good->flavour, 'h');
  EXPECT_EQ(good->outbound_zone, 2);
  EXPECT_EQ(good->home, dir.path());

  auto sample =
      ReadLeagueConfig(std::string(CARDIX_FIXTURES) + "/../../examples/league.cfg", error);
  ASSERT_TRUE(sample) << error;
  EXPECT_EQ(sample->roster.size(), 3u);

  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {head + "coordinator 2:250\n", "line 4: coordinator: not an FTN address"},
      {head + rest + "member 2:250/1 Again\n", "line 8: member 2:250/1 listed twice"},
      {head + "coordinator 2:250/9\ninbound /in\noutbound /out\n",
       ": the coordinator is not a member"},
      {head + rest + "colour yes\n", "line 8: unknown keyword colour"},
      {head + rest + "flavour fast\n", "line 8: flavour:"},
      {"board Beta\nleague L\n" + rest, ": no address"},
      {head + "coordinator 2:250/1\nmember 2:250/1 Hub\noutbound /out\n", ": no inbound"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_FALSE(ReadLeagueConfig(Write(dir / "bad.cfg", k.text), error));
    EXPECT_NE(error.find(k.message), std::string::npos) << error;
  }
}

TEST(LeagueImport, RefusalsGoToBadAndNothingIsHalfApplied) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  platform::FakeClock clock = March();
  League league(c, clock);
  // A first good packet from Beta, so that sequence 5 has been seen.
  Write(c.inbound + "/first.cxl", EncodePacket(StandingsFrom(kBeta, 5)));
  ASSERT_EQ(league.Sync().taken, 1);

  LeaguePacket table = StandingsFrom(kGamma, 9);
  table.kind = PacketKind::kTable;
  LeaguePacket other_league = StandingsFrom(kGamma, 9);
  other_league.league = "Other League";
  std::string tampered = EncodePacket(StandingsFrom(kGamma, 9, 3, 5000));
  tampered[60] ^= 0x40;
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"stranger.cxl", EncodePacket(StandingsFrom(kStranger, 9)), "not on the roster"},
      {"old.cxl", EncodePacket(StandingsFrom(kBeta, 5)), "not newer than 5"},
      {"older.cxl", EncodePacket(StandingsFrom(kBeta, 4)), "not newer than 5"},
      {"january.cxl", EncodePacket(StandingsFrom(kGamma, 9, 1)), "neither this month nor the last"},
      {"april.cxl", EncodePacket(StandingsFrom(kGamma, 9, 4)), "neither this month nor the last"},
      {"table.cxl", EncodePacket(table), "not the coordinator"},
      {"self.cxl", EncodePacket(StandingsFrom(kHub, 9)), "from this board"},
      {"league.cxl", EncodePacket(other_league), "another league"},
      {"tampered.cxl", tampered, "bad checksum"},
      {"huge.cxl", std::string(kMaxPacketBytes + 1, 'x'), "too large"},
      {"junk.cxl.1", "not a packet at all, but named like one", "not a league packet"},
  };
  for (const Case& k : cases) Write(c.inbound + "/" + k.name, k.bytes);
  Write(c.inbound + "/mail.pkt", "someone else's mail");
  const std::string state_before = platform::ReadWholeFile(league.StatePath()).value_or("");

  Logged log;
  LeagueRun run = league.Sync();
  EXPECT_EQ(run.taken, 0);
  EXPECT_EQ(run.refused, static_cast<int>(std::size(cases)));
  EXPECT_EQ(platform::ReadWholeFile(league.StatePath()).value_or(""), state_before);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(fs::exists(league.BadDir() + "/" + k.name));
    EXPECT_FALSE(fs::exists(c.inbound + "/" + k.name));
    bool logged = false;
    for (const std::string& l : log.lines)
      logged =
          logged || (l.find(k.name) != std::string::npos && l.find(k.reason) != std::string::npos);
    EXPECT_TRUE(logged);
  }
  EXPECT_TRUE(fs::exists(c.inbound + "/mail.pkt"));  // not ours: left alone
  EXPECT_EQ(league.LoadState().sections.size(), 1u);
}

std::vector<std::string> FloLines(const LeagueConfig& c, const FtnAddress& to) {
  auto text = platform::ReadTextLines(OutboundPaths(c, to).flo);
  return text.value_or(std::vector<std::string>{});
}

TEST(LeagueImport, CoordinatorSendsTheTableToEveryMember) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  platform::FakeClock clock = March();
  League league(c, clock);
  // Two packets of one board in one session, the newer written first.
  Write(c.inbound + "/b.cxl", EncodePacket(StandingsFrom(kBeta, 8, 3, 300)));
  Write(c.inbound + "/a.cxl", EncodePacket(StandingsFrom(kBeta, 7, 3, 200)));
  Write(c.inbound + "/g.cxl", EncodePacket(StandingsFrom(kGamma, 1, 2, 50)));  // last month
  LeagueRun run = league.Sync();
  EXPECT_EQ(run.taken, 3);
  EXPECT_EQ(run.sent, 2);  // one table each for Beta and Gamma
  for (const FtnAddress& member : {kBeta, kGamma}) {
    std::vector<std::string> lines = FloLines(c, member);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0][0], '^');  // the mailer deletes the file once sent
    LeaguePacket p;
    ASSERT_EQ(DecodePacket(platform::ReadWholeFile(lines[0].substr(1)).value_or(""), p),
              PacketFault::kNone);
    EXPECT_EQ(p.kind, PacketKind::kTable);
    EXPECT_EQ(p.sections.size(), 2u);
  }
  std::vector<LeagueStanding> march = MergedTable(league.LoadState(), 2026, 3);
  ASSERT_EQ(march.size(), 1u);
  EXPECT_EQ(march[0].total, 300);  // sequence 8 applied after 7
  EXPECT_TRUE(fs::exists(league.DoneDir() + "/a.cxl"));

  // A round with nothing new sends nothing.
  EXPECT_EQ(league.Sync().sent, 0);
}

TEST(LeagueImport, BusyOutboundWaitsAndIsSentNextRound) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = March();
  League league(c, clock);
  PlayerTable table;
  for (PlayerRecord& r : table.rows) r = PlayerRecord::Empty("03-01-2026");
  table.Row(2).Name = "ALICE   ADAMS            ";
  table.Row(2).MonthTotal = 120;
  table.Row(2).BestTurn = 70;
  table.Row(2).DayMarks = std::string(2, '2') + std::string(29, '0');

  AttachPaths paths = OutboundPaths(c, kHub);
  fs::create_directories(paths.directory);
  Write(paths.bsy, "1234\n");  // the mailer is in a session with the hub
  LeagueRun run = league.Sync(&table);
  EXPECT_EQ(run.sent, 0);
  EXPECT_EQ(run.pending, 1);
  EXPECT_TRUE(FloLines(c, kHub).empty());

  fs::remove(paths.bsy);
  run = league.Sync(&table);  // unchanged standings: only the waiting packet goes
  EXPECT_EQ(run.sent, 1);
  std::vector<std::string> lines = FloLines(c, kHub);
  ASSERT_EQ(lines.size(), 1u);
  LeaguePacket p;
  ASSERT_EQ(DecodePacket(platform::ReadWholeFile(lines[0].substr(1)).value_or(""), p),
            PacketFault::kNone);
  EXPECT_EQ(p.sections[0].rows, (std::vector<LeagueRow>{{"ALICE   ADAMS", 120, 2, 70}}));
  EXPECT_FALSE(fs::exists(paths.bsy));
}

TEST(LeagueImport, ABoardThatLostItsStateStillSendsNewerSequences) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = March();
  League league(c, clock);
  PlayerTable table;
  for (PlayerRecord& r : table.rows) r = PlayerRecord::Empty("03-01-2026");
  table.Row(2).Name = "ALICE";
  table.Row(2).MonthTotal = 10;
  league.Sync(&table);
  const uint32_t first = league.LoadState().own_sequence;
  clock.Advance(60);
  table.Row(2).MonthTotal = 20;
  league.Sync(&table);
  const uint32_t second = league.LoadState().own_sequence;
  EXPECT_GT(second, first);

  fs::remove(league.StatePath());  // the sysop lost CARDIX.LGE
  clock.Advance(60);
  league.Sync(&table);
  EXPECT_GT(league.LoadState().own_sequence, second);
}

TEST(LeagueImport, MemberTakesTheTableButKeepsItsOwnStandings) {
  TempDir dir;
  LeagueConfig c = Config(dir, kBeta);
  platform::FakeClock clock = March();
  League league(c, clock);
  LeaguePacket table;
  table.kind = PacketKind::kTable;
  table.league = "Test League";
  table.sender = kHub;
  table.sequence = 30;
  BoardSection gamma = StandingsFrom(kGamma, 4).sections[0];
  BoardSection mine = StandingsFrom(kBeta, 99, 3, 9999).sections[0];  // an echo of ours
  BoardSection stranger = StandingsFrom(kStranger, 3).sections[0];
  table.sections = {gamma, mine, stranger};
  Write(c.inbound + "/t.cxl", EncodePacket(table));
  Logged log;
  EXPECT_EQ(league.Sync().taken, 1);
  LeagueState state = league.LoadState();
  EXPECT_TRUE(state.SectionOf(kGamma, 2026, 3));
  EXPECT_FALSE(state.SectionOf(kBeta, 2026, 3));
  EXPECT_FALSE(state.SectionOf(kStranger, 2026, 3));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("2:250/99 is not on the roster"), std::string::npos);
}

TEST(LeagueImport, DonePacketsArePrunedAfterThirtyDays) {
  TempDir dir;
  LeagueConfig c = Config(dir, kHub);
  platform::FakeClock clock = March();  // 2026-03-10 12:00
  League league(c, clock);
  fs::create_directories(league.DoneDir());
  auto aged = [&](const std::string& name, int y, int m, int d) {
    const std::string path = Write(league.DoneDir() + "/" + name, "x");
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = EpochSeconds(platform::MakeTimestamp(y, m, d, 12));
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
  };
  aged("february.cxl", 2026, 2, 7);    // 31 days
  aged("four_weeks.cxl", 2026, 2, 9);  // 29 days
  aged("yesterday.cxl", 2026, 3, 9);
  league.Sync();
  EXPECT_FALSE(fs::exists(league.DoneDir() + "/february.cxl"));
  EXPECT_TRUE(fs::exists(league.DoneDir() + "/four_weeks.cxl"));
  EXPECT_TRUE(fs::exists(league.DoneDir() + "/yesterday.cxl"));
}

TEST(LeagueState, TextRoundTripAndDamage) {
  LeagueState s;
  s.own_sequence = 12;
  s.seen.push_back({kBeta, 7, 100, 200, 2026, 3});
  s.sections.push_back(StandingsFrom(kBeta, 7).sections[0]);
  s.sections[0].rows.push_back({"NAME WITH  SPACES", 5, 1, 5});
  LeagueState back;
  ASSERT_TRUE(DecodeState(EncodeState(s), back));
  EXPECT_EQ(EncodeState(back), EncodeState(s));
  EXPECT_EQ(back.sections[0].rows[1].name, "NAME WITH  SPACES");
  std::string text = EncodeState(s);
  for (const std::string& damaged :
       {std::string("garbage"), text.substr(0, text.size() - 20), text + "row 1 1 1 X\n"}) {
    LeagueState out;
    out.own_sequence = 77;
    EXPECT_FALSE(DecodeState(damaged, out));
    EXPECT_EQ(out.own_sequence, 77u);
  }
}

// Names from other boards' packets as they are: in the plain lines byte for
// byte, in the "@X" lines (LEAGUE.MSG) with each "@" followed by the name's
// colour again, in the .ans lines (LEAGUE.ANS) as the name's bytes; on the
// screen no macro runs and no code in a name changes a colour.
TEST(LeagueView, NamesStandAsTheyAreStored) {
  TempDir dir;
  LeagueConfig c = Config(dir, kGamma);
  LeagueState s;
  BoardSection now;
  now.board = kBeta;
  now.year = 2026;
  now.month = 3;
  now.rows = {{"@HOMEPHONE@ @CITY@", 90, 1, 40}, {"@CLS@@BEEP@", 50, 1, 50}};
  BoardSection before = now;
  before.month = 2;
  before.rows = {{"@X4F@USER@", 400, 9, 90}};
  s.sections = {now, before};
  const LeagueView v = MakeView(c, s, 2026, 3);

  const std::vector<std::string> plain = PlainLeagueLines(v, "Gamma");
  const std::vector<std::string> colour = ColourLeagueLines(v, "Gamma");
  EXPECT_NE(plain[1].find("Last Month Champ : @X4F@USER@ of Beta With 400 Points !"),
            std::string::npos);
  EXPECT_NE(plain[6].find(" @HOMEPHONE@ @CITY@        "), std::string::npos) << plain[6];
  EXPECT_NE(colour[1].find("Last Month Champ : @@X0CX4F@@X0CUSER@@X0C of Beta"), std::string::npos)
      << colour[1];
  EXPECT_NE(colour[6].find("@X0C@@X0CHOMEPHONE@@X0C @@X0CCITY@@X0C        @X02"),
            std::string::npos)
      << colour[6];
  EXPECT_NE(colour[7].find("@X0C@@X0CCLS@@X0C@@X0CBEEP@@X0C"), std::string::npos) << colour[7];
  const std::string ans = EscapeBulletin(colour);
  for (const char* name : {"@X4F@USER@ of Beta", "@HOMEPHONE@ @CITY@", "@CLS@@BEEP@"})
    EXPECT_NE(ans.find(name), std::string::npos) << name;

  testing_support::OutputHarness h(testing_support::OutputHarness::Mode::kRemote, 1);
  h.door.Session().UserName = "VIEWING CALLER";
  h.door.Session().City = door::FixedWidth("VIEWERSVILLE", 24);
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
  LeagueState s;
  auto section = [](const FtnAddress& b, int month, std::vector<LeagueRow> rows) {
    BoardSection x;
    x.board = b;
    x.year = 2026;
    x.month = static_cast<uint8_t>(month);
    x.rows = std::move(rows);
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

  // January: the champion is December's.
  s.sections = {section(kHub, 12, {{"WINTER", 5, 1, 5}})};
  for (BoardSection& x : s.sections) x.year = 2025;
  EXPECT_EQ(MakeView(c, s, 2026, 1).champion.name, "WINTER");
  EXPECT_FALSE(MakeView(c, LeagueState{}, 2026, 1).has_champion);
}

}  // namespace
}  // namespace game
