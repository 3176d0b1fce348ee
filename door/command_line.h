// The door's command line: the configuration file name and the keywords.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door/door_session.h"

namespace door {

// How the caller came in: through a BBS's drop file (as always), or straight
// to the game server without a BBS: the RLogin handshake of a calling BBS,
// a direct telnet player on an inherited socket, or an OpenSSH player on
// standard I/O.
enum class WayIn { kDropFile, kRlogin, kTelnet, kSsh };

// "drop file", "rlogin", "telnet", "ssh": as the log and --check name it.
const char* WayInName(WayIn way);

// The game server's defaults: the minutes of a call without a drop file,
// and the number of nodes its calls share.
constexpr int kDefaultCallMinutes = 60;
constexpr int kDefaultServerNodes = 32;
constexpr int kMaxServerNodes = 999;

struct CommandLine {
  std::string config_name;   // the file to open (upper-cased, as the door compares)
  std::string config_shown;  // as the not-found message shows it (a space kept)
  std::string config_typed;  // as typed, for the sysop's messages
  std::string irq_word;      // "IRQ=5" or empty
  std::string addr_word;     // "ADDR=&H2F8" or empty
  bool ps2 = false;
  int32_t locked_speed = 0;
  // LOCAL, PCB121, PCB122, DOORSYS, RBBS, WILDCAT or DOOR32, when given.
  std::optional<NamedBbsType> bbs_type;
  bool network = false;
  // Keywords of the Linux door.
  bool serial = false;      // SERIAL or SERIAL=path
  std::string serial_path;  // as typed, not upper-cased
  int socket_fd = -1;       // SOCKET=n
  bool utf8 = false;
  bool shell = false;       // the sysop's shell on F5 is allowed
  int connect_port = -1;    // CONNECT=port: the BBS listens on 127.0.0.1:port
  bool log_given = false;   // LOG=path or LOG=NONE
  std::string log_path;     // as typed, not upper-cased
  std::string league_path;  // LEAGUE=path (as typed): the league file, or empty
  // DROP=path: the drop file (as typed), in place of DoorConfig line 1, so
  // that one configuration serves every node.
  bool drop_given = false;
  std::string drop_path;
  // NODE=n and IDLE=seconds as written ("NODE=5"), empty when not given; the
  // value, 0 when not given or refused (CommandLineProblems says why).
  std::string node_word;
  int node = 0;  // 1 to 65535: the node, whatever the drop file says
  std::string idle_word;
  int idle_seconds = 0;  // 1 to 86400: the keyboard inactivity limit
  // The game server: RLOGIN (RLOGIN=path names the calling boards' hosts
  // file), TELNET or SSH, the latest of them in that order when several are
  // given. Without a drop file: MINUTES=n the time of a call, NODES=n the
  // pool's size; ACCOUNTS=path the players' accounts file (TELNET, SSH).
  WayIn way_in = WayIn::kDropFile;
  int ways_given = 0;         // how many of RLOGIN, TELNET and SSH
  std::string rlogin_hosts;   // as typed, empty without one
  std::string accounts_path;  // as typed, empty without one
  std::string minutes_word;
  int minutes = 0;  // 1 to 1440 when given and good; 0 otherwise
  std::string nodes_word;
  int nodes = 0;  // 1 to kMaxServerNodes when given and good; 0 otherwise
  // What a call without a drop file gets: MINUTES= or the default, NODES=
  // or the default.
  int CallMinutes() const { return minutes > 0 ? minutes : kDefaultCallMinutes; }
  int ServerNodes() const { return nodes > 0 ? nodes : kDefaultServerNodes; }
  // The words left when every keyword has been cut out, as typed: no
  // keyword of the door, so they change nothing.
  std::vector<std::string> unknown_words;
};

// Reads the command line (the words after the program name). The line is
// upper-cased as a whole; each keyword is looked for once, in table order,
// as a substring of what is left, and cut out when found.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// What the sysop should hear about the command line, one line each: a value
// of NODE= or IDLE= that is refused, and every word that is no keyword.
// Empty when nothing is wrong.
std::vector<std::string> CommandLineProblems(const CommandLine& cl);

// What `cardix --help` prints: how to call the door and every keyword, one
// line each.
std::string UsageText();

// The drop-file type that DoorConfig line 1 selects by its ending
// (PCBoard 14 when nothing matches). Letter case does not matter.
BbsType DropFileType(const std::string& path);

}  // namespace door
