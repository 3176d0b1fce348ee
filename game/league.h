// The Cardix League between boards: the league's state beside CARDIX.DAT,
// packets sent through the mailer's outbound and taken from its inbound,
// the merged table, the champion, the screen and bulletin lines, and the
// operator's status. Hub and spokes: members send their standings to the
// coordinator, the coordinator sends every board's standings to all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/host.h"
#include "game/league_config.h"
#include "game/league_packet.h"
#include "game/player_file.h"

namespace game {

// Where refusals and trouble of the league are reported: one place, so that
// the program's log takes them when there is one. Standard error for now.
void LeagueLog(const std::string& line);
// Tests catch the lines; an empty function puts standard error back.
void SetLeagueLogSink(std::function<void(const std::string&)> sink);

// What a board keeps of the league (CARDIX.LGE in the door's directory).
struct LeagueState {
  uint32_t own_sequence = 0;  // the last sequence this board used
  struct Seen {
    FtnAddress board;
    uint32_t sequence = 0;  // of the last packet taken from the board
    int64_t written = 0;    // that packet's time on the board's clock
    int64_t received = 0;   // when this board took it
    int year = 0, month = 0;
  };
  std::vector<Seen> seen;
  // The latest standings of each board for the current and the last month.
  std::vector<BoardSection> sections;

  const Seen* SeenFrom(const FtnAddress& board) const;
  const BoardSection* SectionOf(const FtnAddress& board, int year, int month) const;
};

std::string EncodeState(const LeagueState& state);
// False for a file that is not a state file (the state is then empty).
bool DecodeState(const std::string& text, LeagueState& state);

// One player of the merged table.
struct LeagueStanding {
  std::string name;
  FtnAddress board;
  int32_t total = 0, best = 0;
  int days = 0;
};
// Every board's players of that month, highest total first (then best day,
// name, board address: the same order on every board).
std::vector<LeagueStanding> MergedTable(const LeagueState& state, int year, int month);

// What callers are shown.
struct LeagueView {
  std::string league;
  std::vector<LeagueStanding> top;  // at most 15
  bool has_champion = false;
  LeagueStanding champion;               // last month's
  std::string champion_board;            // its board's name
  int board_rank = 0, boards = 0;        // this board among the roster, by the sum of its players
  std::vector<std::string> board_names;  // of `top`, by index
};
LeagueView MakeView(const LeagueConfig& config, const LeagueState& state, int year, int month);

// The 22 lines of the league screen and bulletin, plain and with @X codes.
std::vector<std::string> PlainLeagueLines(const LeagueView& view, const std::string& board);
std::vector<std::string> ColourLeagueLines(const LeagueView& view, const std::string& board);

// The league's standings as a web page (the bulletin writer's form);
// `written` is the footer's time.
struct HtmlBulletin;
HtmlBulletin HtmlLeagueStandings(const LeagueView& view, const std::string& board,
                                 const std::string& written);

// This board's standings for the league from its table: the players of rows
// 2..50 (names without trailing blanks), the month of row 1's start date.
BoardSection SectionFromTable(const PlayerTable& table, const FtnAddress& board);

// What one run of the league did, for the operator and for tests.
struct LeagueRun {
  int taken = 0;    // packets applied
  int refused = 0;  // moved to bad/
  int sent = 0;     // packets attached in the outbound
  int pending = 0;  // packets waiting for a busy outbound
  bool ok = true;   // false when the league's own files could not be written
};

class League {
 public:
  League(const LeagueConfig& config, door::Clock& clock);

  // The whole round, under the data file's lock: packets waiting for a busy
  // outbound attached, the inbound's packets checked and applied (good ones
  // to done/, the rest to bad/), this board's standings taken from `own`
  // (or from CARDIX.DAT when null) and sent when they changed, the
  // coordinator's table sent to every member when anything changed, done/
  // pruned after 30 days, the league bulletins written. `pause` waits
  // between tries of the lock while another node holds it (the door's wait
  // in a visit).
  LeagueRun Sync(const PlayerTable* own = nullptr,
                 const door::LockPause& pause = door::SleepingLockPause);

  // The state as the last Sync left it (no lock needed: it is replaced whole).
  LeagueState LoadState() const;
  LeagueView View() const;
  // One line per member: address, name, the month, sequence and age of its
  // last standings.
  std::vector<std::string> StatusLines() const;

  // The board's data file, CARDIX.DAT in `home` unless a visit names the
  // one it plays on (its directory is the door's). Its lock is the league's.
  void SetDataFile(const std::string& path);

  const LeagueConfig& config() const { return config_; }
  std::string StatePath() const { return config_.home + "/CARDIX.LGE"; }
  std::string OutDir() const { return config_.home + "/league/out"; }
  std::string PendingDir() const { return config_.home + "/league/pending"; }
  std::string BadDir() const { return config_.inbound + "/bad"; }
  std::string DoneDir() const { return config_.inbound + "/done"; }

 private:
  int64_t Now() const;
  void CurrentMonth(int& year, int& month) const;
  bool InWindow(int year, int month) const;  // the current or the just-ended month
  bool SaveState(const LeagueState& state) const;
  // Writes the packet and attaches it for `to`; a busy outbound leaves it
  // in pending/. False when it could not be written at all.
  bool Send(const LeaguePacket& packet, const FtnAddress& to, LeagueRun& run) const;
  bool Attach(const std::string& file, const FtnAddress& to) const;
  void RetryPending(LeagueRun& run) const;
  // Applies one packet to `state`; false (with the reason) refuses it whole.
  bool Apply(const LeaguePacket& p, LeagueState& state, std::string& why) const;
  void WriteBulletins(const LeagueState& state) const;

  std::string LockFile() const;

  LeagueConfig config_;
  door::Clock& clock_;
  std::string data_file_;
};

// Seconds since 1970 of a reading of the clock (taken as UTC).
int64_t EpochSeconds(const door::Timestamp& t);

}  // namespace game
