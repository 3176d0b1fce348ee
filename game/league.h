// The Cardix League between boards: the league's state beside CARDIX.DAT,
// packets sent through the mailer's outbound and taken from its inbound,
// the merged table, the champion, the screen and bulletin lines, and the
// operator's status. Hub and spokes: members send their standings to the
// coordinator, the coordinator sends every board's standings to all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/league_config.h"
#include "game/league_packet.h"
#include "game/player_file.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace game {

// Where refusals and trouble of the league are reported: one place, so that
// the program's log takes them when there is one. Standard error for now.
void LeagueLog(const std::string& line);
// Tests catch the lines; an empty function puts standard error back.
void SetLeagueLogSink(std::function<void(const std::string&)> sink);

// What a board keeps of the league (CARDIX.LGE in the door's directory).
struct LeagueState {
  uint32_t own_sequence = 0;  // the last sequence this board signed a section or roster with
  uint32_t packets = 0;       // the last packet number this board wrote
  uint32_t arrivals = 0;      // counts the sections this board stored, in order
  int64_t last_sent = 0;      // when this board last put its own standings in the outbound
  // The roster: the coordinator's signed one (on the coordinator, the one
  // it signed last).
  std::optional<Roster> roster;
  // The latest standings of each board for the last, the current and the
  // next month, each with the arrival number it was stored under.
  struct Stored {
    BoardSection section;
    uint32_t arrival = 0;
  };
  std::vector<Stored> sections;
  // A member: what the coordinator's last table says it holds of this
  // board's months.
  std::vector<HeldSection> acked;
  // What this board knows of each board it sends to (the coordinator: every
  // member; a member: the coordinator).
  struct Peer {
    FtnAddress board;
    uint32_t have = 0;          // the board has every section stored up to this arrival
    uint32_t roster_at = 0;     // the roster sequence it holds
    bool dirty = false;         // something to send it
    uint32_t waiting_upto = 0;  // what the waiting packets hold
    uint32_t waiting_roster = 0;
    std::vector<HeldSection> lacks;    // sections it said it lacks
    std::vector<std::string> waiting;  // packets in league/out/ binkd has not taken yet
    // The last packets put out for it: number, and the arrival they held up to.
    std::vector<std::pair<uint32_t, uint32_t>> placed;
  };
  std::vector<Peer> peers;
  struct Seen {
    FtnAddress board;
    uint32_t number = 0;  // of the last packet taken from the board
    int64_t written = 0;  // that packet's time on the board's clock
    int64_t received = 0;
  };
  std::vector<Seen> seen;
  // Busy flags already reported as stale: path and modification time.
  std::vector<std::pair<std::string, int64_t>> stale_flags;

  const Seen* SeenFrom(const FtnAddress& board) const;
  const BoardSection* SectionOf(const FtnAddress& board, int year, int month) const;
  Peer& PeerOf(const FtnAddress& board);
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
  int taken = 0;       // packets applied
  int refused = 0;     // moved to bad/
  int sent = 0;        // packets attached in the outbound
  int pending = 0;     // boards whose packets wait for a busy outbound
  int duplicates = 0;  // copies of packets taken before (to done/)
  int left = 0;        // inbound files left for the next round
  bool ok = true;      // false when the league's own files could not be written
};

class League {
 public:
  League(const LeagueConfig& config, platform::Clock& clock);

  // The whole round, under the data file's lock: packets waiting for a busy
  // outbound attached, the inbound's packets checked and applied (good ones
  // to done/, the rest to bad/), this board's standings taken from `own`
  // (or from CARDIX.DAT when null) and sent when they changed, the
  // coordinator's table sent to every member when anything changed, done/
  // pruned after 30 days, the league bulletins written. `pause` waits
  // between tries of the lock while another node holds it (the door's wait
  // in a visit).
  LeagueRun Sync(const PlayerTable* own = nullptr,
                 const platform::LockPause& pause = platform::SleepingLockPause);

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
  // The time of the file system's clock (the mailer's files carry it).
  int64_t FileSystemNow() const;
  std::string DoneDir() const { return config_.inbound + "/done"; }

 private:
  int64_t Now() const;
  void CurrentMonth(int& year, int& month) const;
  // Why a section of that month is refused now, or "" when it is taken:
  // the last month (until its champion is crowned), the current, and the
  // next within a day of its start.
  std::string MonthRefusal(int year, int month, const LeagueState& state) const;
  bool Kept(int year, int month) const;  // the last, the current or the next month
  bool SaveState(const LeagueState& state) const;
  // The roster in force: the coordinator's file, or the coordinator's
  // signed roster (this board always on it).
  LeagueConfig Effective(const LeagueState& state) const;
  // One inbound file: checked and applied to `state`; "" when taken, else
  // why it is refused. `duplicate` tells a copy of a packet taken before.
  std::string Take(const std::string& bytes, LeagueState& state, bool& duplicate) const;
  bool TakeSection(const BoardSection& s, const LeagueConfig& roster, LeagueState& state,
                   const std::string& from) const;
  void SetRoster(const Roster& roster, LeagueState& state) const;
  // Puts the packets for `to` in the outbound: the ones still waiting there
  // are replaced. False when the node's busy flag is held.
  bool Deliver(const FtnAddress& to, const std::vector<LeaguePacket>& parts, LeagueState& state,
               LeagueRun& run) const;
  std::vector<LeaguePacket> Parts(LeaguePacket packet) const;  // one table cut to the size limit
  void NoteStaleFlag(const std::string& bsy, LeagueState& state) const;
  void MakeFolder(const std::string& dir) const;
  void WriteBulletins(const LeagueState& state) const;

  std::string LockFile() const;

  LeagueConfig config_;
  platform::Clock& clock_;
  std::string data_file_;
  std::optional<SecretKey> key_;  // this board's, when its file could be read
  std::string key_error_;
};

// cardix --league-keygen: the key pair of the board of `league_file`, the
// public key printed. The exit code.
int MakeLeagueKey(const std::string& league_file);

// Seconds since 1970 of a reading of the clock (taken as UTC).
int64_t EpochSeconds(const platform::Timestamp& t);

}  // namespace game
