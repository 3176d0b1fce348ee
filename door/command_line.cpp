// The command line table: DROP=, LOG=, LEAGUE=, RLOGIN= and ACCOUNTS=
// (first, so that a path in them cannot hold a keyword found before it),
// NODE=, IDLE=, NODES= and MINUTES=, RLOGIN, TELNET and SSH, IRQ=,
// ADDR=&H, PS2, LOCKED:, LOCAL, PCB121, PCB122, DOORSYS, RBBS, WILDCAT,
// NETWORK, then DOOR32, SERIAL[=path], SOCKET=n, CONNECT=port, UTF8 and
// SHELL, each found as a plain substring and cut out in turn; what is left
// over; and the text of --help.
#include "door/command_line.h"

#include <cmath>

#include "door/drop_files.h"
#include "text/text_helpers.h"

namespace door {

using text::NumberValue;
using text::UpperCase;

namespace {

// Turns the words after the program name into a CommandLine, reports what was refused in it, and
// holds the help text. The words are joined with spaces, the first becomes the configuration name,
// and the remainder goes into a Rest, from which Take cuts one keyword after another. The order of
// those cuts matters, since a keyword matches anywhere in what is left. A refused NODE=, IDLE=,
// NODES= or MINUTES= is stored as 0 beside the word as written, and CommandLineProblems later
// reads that pair, so parsing itself prints nothing.
constexpr int kMaxNode = 65535;
// One day in seconds; the call limit below is the same day in minutes (1440 * 60 = 86400).
constexpr int kMaxIdleSeconds = 86400;
constexpr int kMaxCallMinutes = 1440;

// The whole number after a keyword ("5" of "NODE=5"), or 0 when the value is
// not all digits or lies outside 1..`most`.
int WholeValue(const std::string& word, size_t keyword_length, int most) {
  // The length test comes first because substr throws when its start lies beyond the end of the
  // string.
  std::string digits = word.size() > keyword_length ? word.substr(keyword_length) : "";
  // Nine digits at most, so that stoi cannot overflow an int: 999999999 still fits. Signs, spaces
  // and fractions fail the digit test, while leading zeros pass ("007" gives 7).
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  int value = std::stoi(digits);
  // Zero can stand for "refused" because the accepted range starts at 1.
  return value >= 1 && value <= most ? value : 0;
}

// The rest of the line, kept twice: upper-cased for the search and as typed
// for path values. Cuts are made in both.
struct Rest {
  // Both strings must stay the same length, byte for byte, since a position found in `upper` is
  // used unchanged in `typed`.
  std::string upper, typed;

  // Finds `word`; when found, cuts it (and, for a valued keyword, what
  // follows up to and including the next space) and gives the value.
  bool Take(const std::string& word, bool valued, std::string* value = nullptr,
            std::string* typed_value = nullptr) {
    // Finds the leftmost match, even inside a longer word. When there is none, the output strings
    // keep what they held.
    size_t at = upper.find(word);
    if (at == std::string::npos) return false;
    size_t end = at + word.size();
    // Worked example: "NODE=5 LOCAL" has the match at 0 and its end at 5, the space at 6. `value`
    // becomes "NODE=5", `typed_value` would be "5", and cutting 7 characters leaves "LOCAL".
    if (valued) {
      size_t space = upper.find(' ', end);
      size_t value_end = space == std::string::npos ? upper.size() : space;
      // `value` keeps the keyword in front, which is why callers skip its length before reading
      // the number; `typed_value` starts after the keyword.
      if (value) *value = upper.substr(at, value_end - at);
      if (typed_value) *typed_value = typed.substr(end, value_end - end);
      end = space == std::string::npos ? upper.size() : space + 1;
    }
    // A keyword without a value loses just its own letters, so the spaces around it stay behind,
    // and "LOCALX" leaves "X" among the unknown words.
    upper.erase(at, end - at);
    typed.erase(at, end - at);
    return true;
  }
};

}  // namespace

const char* WayInName(WayIn way) {
  switch (way) {
    case WayIn::kRlogin:
      return "rlogin";
    case WayIn::kTelnet:
      return "telnet";
    case WayIn::kSsh:
      return "ssh";
    // Leaves the switch for the shared return below. With no default label, a compiler can warn
    // when a new WayIn has no case here.
    case WayIn::kDropFile:
      break;
  }
  return "drop file";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  std::string typed;
  // Arguments are joined with single spaces, so one that itself contains a space is
  // indistinguishable from two, and a path value ends at its first space.
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) typed += ' ';
    typed += args[i];
  }
  // Leading spaces go first, otherwise the search for the first space would yield an empty
  // configuration name. A line of nothing but spaces becomes empty.
  size_t lead = typed.find_first_not_of(' ');
  typed = lead == std::string::npos ? "" : typed.substr(lead);
  std::string upper = UpperCase(typed);

  CommandLine cl;
  size_t space = upper.find(' ');
  // A name alone, or an empty line, ends parsing here with the other fields at their defaults.
  // `config_shown` then gets no trailing space, unlike below.
  if (space == std::string::npos) {
    cl.config_name = cl.config_shown = upper;
    cl.config_typed = typed;
    return cl;
  }
  cl.config_name = upper.substr(0, space);
  cl.config_typed = typed.substr(0, space);
  cl.config_shown = cl.config_name + " ";
  // The configuration name is kept out of the search, so a keyword inside it switches nothing on.
  Rest rest{upper.substr(space + 1), typed.substr(space + 1)};

  // Receives the upper-cased "DROP=..." that Take hands out before the typed value; the path
  // itself comes from the typed copy, as letter case matters in Linux paths. `drop_given` is true
  // even for a bare "DROP=".
  std::string drop_word;
  cl.drop_given = rest.Take("DROP=", true, &drop_word, &cl.drop_path);

  std::string log_word;
  cl.log_given = rest.Take("LOG=", true, &log_word, &cl.log_path);

  // LEAGUE=path likewise: a path holding a keyword (/usr/local/...) does
  // not switch that keyword on.
  std::string league_word;
  rest.Take("LEAGUE=", true, &league_word, &cl.league_path);
  std::string path_word;
  // Remembered because this cut removes the keyword along with its path, and the loop over the
  // ways in must still count it. It is true even when the path is empty.
  const bool rlogin_hosts = rest.Take("RLOGIN=", true, &path_word, &cl.rlogin_hosts);
  rest.Take("ACCOUNTS=", true, &path_word, &cl.accounts_path);

  // The 5 is the length of "NODE=". "NODES=40" is not caught here, because its S stands where this
  // search wants the equals sign.
  if (rest.Take("NODE=", true, &cl.node_word)) cl.node = WholeValue(cl.node_word, 5, kMaxNode);
  if (rest.Take("IDLE=", true, &cl.idle_word))
    cl.idle_seconds = WholeValue(cl.idle_word, 5, kMaxIdleSeconds);
  if (rest.Take("NODES=", true, &cl.nodes_word))
    cl.nodes = WholeValue(cl.nodes_word, 6, kMaxServerNodes);
  if (rest.Take("MINUTES=", true, &cl.minutes_word))
    cl.minutes = WholeValue(cl.minutes_word, 8, kMaxCallMinutes);
  // The ways in: RLOGIN=path counts as RLOGIN.
  const std::pair<const char*, WayIn> ways[] = {
      {"RLOGIN", WayIn::kRlogin}, {"TELNET", WayIn::kTelnet}, {"SSH", WayIn::kSsh}};
  // The array order decides, not the order typed: "SSH TELNET" finds TELNET and then SSH, so
  // `way_in` ends as kSsh with `ways_given` at 2.
  for (const auto& [word, way] : ways) {
    // When RLOGIN=path was already cut, the first test is false and the search is skipped, yet the
    // body still runs and counts it.
    if (!(way == WayIn::kRlogin && rlogin_hosts) && !rest.Take(word, false)) continue;
    cl.way_in = way;
    ++cl.ways_given;
  }

  rest.Take("IRQ=", true, &cl.irq_word);
  rest.Take("ADDR=&H", true, &cl.addr_word);
  cl.ps2 = rest.Take("PS2", false);
  // Stays in its upper-cased form, since a number follows; the 7 below skips "LOCKED:".
  std::string locked;
  if (rest.Take("LOCKED:", true, &locked))
    cl.locked_speed = Int32Of(NumberValue(locked.substr(7)));  // as drop-file speeds
  // Each word found assigns `bbs_type` again, so with several given the later one in this list
  // replaces the earlier, wherever they were typed.
  for (const char* type : {"LOCAL", "PCB121", "PCB122", "DOORSYS", "RBBS", "WILDCAT"})
    if (rest.Take(type, false)) cl.bbs_type = BbsTypeNamed(type);
  cl.network = rest.Take("NETWORK", false);
  // Tested after the list above, so DOOR32 overrides any type found there.
  if (rest.Take("DOOR32", false)) cl.bbs_type = NamedBbsType{BbsType::kDoor32};
  std::string path;
  std::string serial_word;
  // The form with a path is tried first: plain "SERIAL" also matches inside "SERIAL=path" and
  // would leave "=path" behind as an unknown word.
  if (rest.Take("SERIAL=", true, &serial_word, &path)) {
    cl.serial = true;
    cl.serial_path = path;
  } else if (rest.Take("SERIAL", false)) {
    cl.serial = true;
  }
  std::string socket_word;
  if (rest.Take("SOCKET=", true, &socket_word)) {
    std::string digits = socket_word.substr(7);
    double fd = NumberValue(digits);
    // A leading digit is required, so an empty or non-numeric value is not mistaken for descriptor
    // 0, which is a valid one.
    bool number = !digits.empty() && digits[0] >= '0' && digits[0] <= '9';
    // The range is checked while the number is still a double, because converting one that does
    // not fit an int is undefined. A refused value gives -1, the same as no SOCKET= at all.
    cl.socket_fd = number && fd >= 0 && fd < 65536 ? static_cast<int>(fd) : -1;
  }
  std::string connect_word;
  if (rest.Take("CONNECT=", true, &connect_word)) {
    std::string digits = connect_word.substr(8);
    double port = NumberValue(digits);
    bool number = !digits.empty() && digits[0] >= '0' && digits[0] <= '9';
    // A refused port becomes 0, which differs from the default -1, so a bad CONNECT= can still be
    // told from an absent one.
    cl.connect_port = number && port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
  }
  cl.utf8 = rest.Take("UTF8", false);
  cl.shell = rest.Take("SHELL", false);
  // Splits the typed remainder at spaces. The cuts leave runs of spaces, and `end > at` drops the
  // empty pieces between them.
  for (size_t at = 0; at < rest.typed.size();) {
    size_t end = rest.typed.find(' ', at);
    if (end == std::string::npos) end = rest.typed.size();
    if (end > at) cl.unknown_words.push_back(rest.typed.substr(at, end - at));
    at = end + 1;
  }
  return cl;
}

// Works from the parsed fields alone and changes none of them; the messages come in the fixed
// order of the tests below.
std::vector<std::string> CommandLineProblems(const CommandLine& cl) {
  std::vector<std::string> problems;
  // A kept word with a value of 0 means refused; an empty word means the keyword was not given,
  // which is no problem to report.
  if (!cl.node_word.empty() && cl.node == 0)
    problems.push_back(cl.node_word + " is refused: the node is a whole number from 1 to " +
                       std::to_string(kMaxNode) + "; the drop file's node is used");
  if (!cl.idle_word.empty() && cl.idle_seconds == 0)
    problems.push_back(cl.idle_word +
                       " is refused: the limit is a whole number of seconds from 1 to " +
                       std::to_string(kMaxIdleSeconds) + "; 300 is used");
  if (!cl.nodes_word.empty() && cl.nodes == 0)
    problems.push_back(
        cl.nodes_word + " is refused: the pool is a whole number of nodes from 1 to " +
        std::to_string(kMaxServerNodes) + "; " + std::to_string(kDefaultServerNodes) + " is used");
  if (!cl.minutes_word.empty() && cl.minutes == 0)
    problems.push_back(
        cl.minutes_word + " is refused: a call's time is a whole number of minutes from 1 to " +
        std::to_string(kMaxCallMinutes) + "; " + std::to_string(kDefaultCallMinutes) + " is used");
  // `way_in` already holds the winner chosen by the parser, so the message names the one really in
  // use.
  if (cl.ways_given > 1)
    problems.push_back(std::string("more than one of RLOGIN, TELNET and SSH: ") +
                       UpperCase(WayInName(cl.way_in)) + " is used");
  if (cl.way_in != WayIn::kDropFile && cl.bbs_type)
    problems.push_back(std::string(UpperCase(WayInName(cl.way_in))) + " reads no drop file: " +
                       BbsTypeName(cl.bbs_type->type, cl.bbs_type->pcb12_port) + " is ignored");
  // Also applies to "RLOGIN=" with nothing after the sign, which leaves `rlogin_hosts` empty too.
  if (cl.way_in == WayIn::kRlogin && cl.rlogin_hosts.empty())
    problems.push_back(
        "RLOGIN without a hosts file (RLOGIN=path) checks no calling board's password: "
        "every call is refused");
  for (const std::string& word : cl.unknown_words)
    problems.push_back(
        "\"" + word +
        "\" on the command line is no keyword of cardix (see cardix --help); it is ignored");
  return problems;
}

// Adjacent literals joined into one string. The limits and defaults in it are plain text, so a
// change to kMaxNode, kMaxServerNodes or a default must be repeated here by hand.
std::string UsageText() {
  return "Usage: cardix CONFIGFILE [KEYWORDS...]\n"
         "       cardix --check CONFIGFILE [KEYWORDS...]\n"
         "       cardix --players CONFIGFILE [KEYWORDS...]\n"
         "       cardix --rename-player CONFIGFILE OLD NEW | --remove-player CONFIGFILE NAME\n"
         "       cardix --init DIR\n"
         "       cardix --help | -h | --version\n"
         "       cardix --league-import LEAGUEFILE | --league-status LEAGUEFILE\n"
         "       cardix --league-keygen LEAGUEFILE\n"
         "       cardix --hash-password   (reads a password, prints its hash)\n"
         "\n"
         "Cardix, a solitaire card game door. The BBS starts it for one caller with\n"
         "the door's configuration file; the exit code is always 0. The command line\n"
         "is read in capitals. See cardix(6) and the sysop's guide.\n"
         "\n"
         "--check reads CONFIGFILE and the keywords as the door would and says what\n"
         "each value means or why it is refused; exit code 0 when all is well. The\n"
         "player tools work on CARDIX.DAT in the current directory, under its lock.\n"
         "\n"
         "Drop file (chosen by default from the name on line 1 of CONFIGFILE):\n"
         "  DROP=path      the drop file (the path as typed), in place of line 1\n"
         "  LOCAL          the sysop plays at this terminal (no drop file, no line)\n"
         "  DOORSYS        DOOR.SYS\n"
         "  DOOR32         DOOR32.SYS\n"
         "  RBBS           DORINFOx.DEF\n"
         "  WILDCAT        Wildcat CALLINFO.BBS\n"
         "  PCB121         PCBoard 12 PCBOARD.SYS, caller on COM1\n"
         "  PCB122         PCBoard 12 PCBOARD.SYS, caller on COM2\n"
         "  (none)         PCBoard 14 PCBOARD.SYS when the name says nothing else\n"
         "\n"
         "The caller's line (standard I/O unless one of these):\n"
         "  SOCKET=n       the open socket descriptor n, spoken as telnet\n"
         "  CONNECT=port   connect to 127.0.0.1:port and speak telnet there\n"
         "  SERIAL         the serial device of the drop file's COM n, /dev/ttyS(n-1)\n"
         "  SERIAL=path    that serial device (the path as typed)\n"
         "  LOCKED:n       open the serial device at n bit/s\n"
         "  UTF8           the caller's terminal speaks UTF-8, not code page 437\n"
         "  IRQ=n          accepted from DOS command lines (no UART on Linux)\n"
         "  ADDR=&Hhhh     accepted from DOS command lines (no UART on Linux)\n"
         "  PS2            accepted from DOS command lines (no UART on Linux)\n"
         "\n"
         "The game server: one Cardix a connection, without a drop file or a BBS\n"
         "(systemd socket units, inetd, OpenSSH; see docs/game-server.md):\n"
         "  RLOGIN=path    an RLogin call from a BBS; the hosts file names each calling\n"
         "                 board (tag, password hash, name; see --hash-password)\n"
         "  TELNET         a telnet player on the socket of standard input or fd 3\n"
         "  SSH            an ssh player on standard I/O (OpenSSH's ForceCommand)\n"
         "  ACCOUNTS=path  the players' accounts file of TELNET and SSH\n"
         "  MINUTES=n      the time of a call without a drop file (default 60)\n"
         "  NODES=n        the nodes such calls share (1 to 999, default 32); one\n"
         "                 more call is told all are busy\n"
         "\n"
         "Other keywords:\n"
         "  NODE=n         the node number, whatever the drop file says (1 to 65535)\n"
         "  IDLE=seconds   end the call after this long without a key (default 300)\n"
         "  SHELL          allow the sysop's shell on F5\n"
         "  LOG=path       the sysop's log (default CARDIX.LOG here); LOG=NONE for none\n"
         "  LEAGUE=path    play in the league of that league file (the path as typed)\n"
         "  NETWORK        accepted; nodes always share files with record locks\n";
}

}  // namespace door
