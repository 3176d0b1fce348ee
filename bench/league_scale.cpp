// The league at scale: N boards (250 unless given), one coordinator, each
// board with its own door directory, key pair, inbound and outbound, its
// league round run in this process on its own clock. The mailer is played
// by direct file exchange: a poll moves what a member's attach list names
// for the coordinator into the coordinator's inbound and what the
// coordinator's attach list names for the member into the member's, as a
// binkd session does (binkd per board is too heavy for 250 boards on one
// machine; the end-to-end test runs real binkd). Standings are written as
// visits write them: a table of 20 players per board handed to the round.
//
// A round: every member polls, the coordinator imports, every member polls
// and imports. Measured: rounds, packets and bytes until every board's
// merged table is the coordinator's, after the first standings, after one
// board's change and after every board's change, and the coordinator's
// import time. Prints a Markdown table.
//
//   build/bench/league_scale [BOARDS]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/league.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace game;

namespace {

std::string KeyFileText(const SecretKey& key) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < 64; ++i) {
    hex += digits[key.data()[i] >> 4];
    hex += digits[key.data()[i] & 15];
  }
  return "CARDIX LEAGUE SECRET KEY 1\n" + hex + "\n";
}

struct Board {
  FtnAddress address;
  std::string dir;
  LeagueConfig config;
  std::unique_ptr<platform::FakeClock> clock;
  std::unique_ptr<League> league;
  PlayerTable table;
};

struct Traffic {
  long packets = 0, bytes = 0;
};

// Moves the files the attach list `flo` names into `inbound`.
void Carry(const std::string& flo, const std::string& inbound, Traffic& t) {
  std::ifstream in(flo);
  if (!in) return;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2 || line[0] != '^') continue;
    const std::string file = line.substr(1);
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec) continue;
    fs::rename(file, inbound + "/" + fs::path(file).filename().string(), ec);
    if (!ec) {
      ++t.packets;
      t.bytes += static_cast<long>(size);
    }
  }
  in.close();
  fs::remove(flo);
}

PlayerTable Players(int board, int bump) {
  PlayerTable table;
  for (PlayerRecord& r : table.rows) r = PlayerRecord::Empty("03-01-2026");
  for (int k = 2; k < 22; ++k) {
    PlayerRecord& r = table.Row(k);
    char name[32];
    std::snprintf(name, sizeof name, "PLAYER %03d OF %04d", k, board);
    r.Name = std::string(name) + std::string(25 - std::string(name).size(), ' ');
    r.MonthTotal = static_cast<float>(100 + k * 7 + board % 50 + bump);
    r.BestTurn = 60;
    r.DayMarks = std::string(5, '2') + std::string(26, '0');
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(3, std::atoi(argv[1])) : 250;
  char pattern[] = "/tmp/cardix-league-scale-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  SetLeagueLogSink(
      [](const std::string& line) { std::fprintf(stderr, "log: %s\n", line.c_str()); });

  std::vector<Board> boards(static_cast<size_t>(n));
  std::vector<SecretKey> keys;
  for (int i = 0; i < n; ++i) keys.push_back(NewKey());
  for (int i = 0; i < n; ++i) {
    Board& b = boards[static_cast<size_t>(i)];
    b.address = {2, static_cast<uint16_t>(250 + i / 1000), static_cast<uint16_t>(1 + i % 1000), 0};
    b.dir = root + "/board" + std::to_string(i);
    fs::create_directories(b.dir + "/in");
    LeagueConfig& c = b.config;
    c.address = b.address;
    c.board = "Board " + std::to_string(i);
    c.league = "Scale League";
    c.coordinator = boards[0].address;
    c.coordinator_key = keys[0].Public();
    c.roster = {{b.address, c.board, {}}};
    c.inbound = b.dir + "/in";
    c.outbound = b.dir + "/outb";
    c.outbound_zone = 2;
    c.home = b.dir;
    c.secret_key = b.dir + "/CARDIX.KEY";
    std::ofstream(c.secret_key) << KeyFileText(keys[static_cast<size_t>(i)]);
  }
  for (int i = 1; i < n; ++i)
    boards[0].config.roster.push_back({boards[static_cast<size_t>(i)].address,
                                       boards[static_cast<size_t>(i)].config.board,
                                       keys[static_cast<size_t>(i)].Public()});
  for (int i = 0; i < n; ++i) {
    Board& b = boards[static_cast<size_t>(i)];
    b.clock = std::make_unique<platform::FakeClock>(platform::MakeTimestamp(2026, 3, 10, 10));
    b.league = std::make_unique<League>(b.config, *b.clock);
    b.table = Players(i, 0);
  }
  Board& hub = boards[0];

  double hub_import_total = 0, hub_import_max = 0;
  auto advance = [&](double seconds) {
    for (Board& b : boards) b.clock->Advance(seconds);
  };
  auto poll = [&](Board& m, Traffic& t) {
    Carry(OutboundPaths(m.config, hub.address).flo, hub.config.inbound, t);
    Carry(OutboundPaths(hub.config, m.address).flo, m.config.inbound, t);
  };
  auto round = [&](Traffic& t) {
    for (int i = 1; i < n; ++i) poll(boards[static_cast<size_t>(i)], t);
    auto start = std::chrono::steady_clock::now();
    hub.league->Sync(&hub.table);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    hub_import_total += s;
    hub_import_max = std::max(hub_import_max, s);
    for (int i = 1; i < n; ++i) poll(boards[static_cast<size_t>(i)], t);
    for (int i = 1; i < n; ++i) {
      Board& b = boards[static_cast<size_t>(i)];
      b.league->Sync(&b.table);
    }
    advance(300);  // cron every five minutes
  };
  auto agreed = [&] {
    std::vector<LeagueStanding> want = MergedTable(hub.league->LoadState(), 2026, 3);
    if (want.size() != static_cast<size_t>(n) * 20) return false;
    for (int i = 1; i < n; ++i) {
      std::vector<LeagueStanding> got =
          MergedTable(boards[static_cast<size_t>(i)].league->LoadState(), 2026, 3);
      if (got.size() != want.size()) return false;
      for (size_t k = 0; k < got.size(); ++k)
        if (got[k].name != want[k].name || got[k].total != want[k].total ||
            !(got[k].board == want[k].board))
          return false;
    }
    return true;
  };
  struct Result {
    std::string what;
    int rounds = 0;
    Traffic traffic;
    double seconds = 0, hub_total = 0, hub_max = 0;
  };
  // The visits that change standings: each board's own round, as a visit
  // runs it after the saved day; then the poll rounds until agreement.
  auto phase = [&](const std::string& what, const std::vector<int>& changed, int bump) {
    Result r;
    r.what = what;
    hub_import_total = hub_import_max = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i : changed) {
      Board& b = boards[static_cast<size_t>(i)];
      b.table = Players(i, bump);
      b.league->Sync(&b.table);
    }
    Traffic t;
    // The time is the visits' and the rounds', not the check for agreement.
    while (r.rounds < 20) {
      round(t);
      ++r.rounds;
      r.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (agreed()) break;
      start = std::chrono::steady_clock::now();
    }
    r.traffic = t;
    r.hub_total = hub_import_total;
    r.hub_max = hub_import_max;
    if (!agreed()) r.what += " (NOT AGREED)";
    return r;
  };
  std::vector<int> all;
  for (int i = 0; i < n; ++i) all.push_back(i);
  std::vector<Result> results;
  results.push_back(phase("first standings of every board", all, 0));
  results.push_back(phase("one member's change", {n / 2}, 5));
  results.push_back(phase("the coordinator's change", {0}, 5));
  results.push_back(phase("every board's change", all, 9));

  std::printf(
      "League scale run: %d boards (1 coordinator, %d members), 20 players each, direct "
      "file exchange in place of binkd\n\n",
      n, n - 1);
  std::printf(
      "| After | Rounds to agreement | Packets | Bytes | Bytes per packet | Time to agreement (s) "
      "| "
      "Coordinator's imports (s, total / largest) |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Result& r : results)
    std::printf("| %s | %d | %ld | %ld | %ld | %.2f | %.3f / %.3f |\n", r.what.c_str(), r.rounds,
                r.traffic.packets, r.traffic.bytes,
                r.traffic.packets ? r.traffic.bytes / r.traffic.packets : 0, r.seconds, r.hub_total,
                r.hub_max);
  auto state = fs::file_size(hub.league->StatePath());
  std::printf("\nThe coordinator's CARDIX.LGE: %ld bytes\n", static_cast<long>(state));
  fs::remove_all(root);
  return 0;
}
