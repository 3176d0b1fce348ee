// DoorStartup: the command line, DoorConfig lines 1 to 4, the choice of the
// drop-file format, the door-wide defaults, the local screen, the reader.
#include <unistd.h>

#include "door/door.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "platform/access.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/terminal.h"
#include "text/text_helpers.h"

namespace door {

using text::UpperCase;
using text::WholeWithin;

namespace {

bool EndsWithFolded(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         UpperCase(text.substr(text.size() - ending.size())) == ending;
}

const std::vector<std::pair<std::string, int>> kExamples = {
    {"Example: cardix DOORCONF.CFG        (for local or remote use)", 14},
    {"         cardix DOORCONF.CFG LOCAL  (for local mode use)", 14},
};

// The refusal of local mode on a terminal curses cannot drive, naming the
// terminal type found.
std::vector<std::pair<std::string, int>> LocalTerminalRefusal(const std::string& term) {
  std::string found = term.empty() ? "TERM is not set" : "TERM is \"" + term + "\"";
  return {{"Local mode cannot use this terminal: " + found + ".", 12},
          {"Set TERM to the terminal's type (such as xterm or linux) and start again.", 14}};
}

// The second line of the not-found message: the path as typed, the
// system's reason, and what to do.
std::string ConfigNotReadLine(const CommandLine& cl) {
  std::string why = platform::ReadProblem(cl.config_name, platform::kMaxReadBytes);
  return cl.config_typed + ": " + (why.empty() ? "cannot be read" : why) +
         ". The first word after cardix must be the door's configuration file (cardix --help).";
}

}  // namespace

// The drop-file type from DoorConfig line 1. Linux BBSes write lower-case
// names (door.sys), so the endings are compared regardless of letter case.
// RBBS files are numbered (DORINFO1.DEF, DORINFO2.DEF, ...): the file's own
// name begins with DORINFO, whatever the directories above it are called
// (a path carried over from DOS may use backslashes and a drive letter).
BbsType DropFileType(const std::string& path) {
  BbsType type = BbsType::kPcb14;
  if (EndsWithFolded(path, "DOOR.SYS")) type = BbsType::kDoorSys;
  if (EndsWithFolded(path, "CALLINFO.BBS")) type = BbsType::kWildcat;
  size_t slash = path.find_last_of("/\\:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (UpperCase(name).compare(0, 7, "DORINFO") == 0) type = BbsType::kRbbs;
  if (EndsWithFolded(path, "DOOR32.SYS")) type = BbsType::kDoor32;
  return type;
}

drivers::LineOptions Door::ChooseLine() const {
  drivers::LineOptions line;
  line.utf8 = options_.utf8 || server_utf8_;
  // A call without a drop file: the connection handed over, raw for
  // RLogin (an 8-bit stream), Telnet otherwise; SSH is standard I/O.
  if (options_.way_in == WayIn::kRlogin || options_.way_in == WayIn::kTelnet) {
    line.kind = drivers::LineOptions::Kind::kSocket;
    line.socket_fd = server_socket_;
    line.telnet = options_.way_in == WayIn::kTelnet;
    return line;
  }
  if (options_.way_in == WayIn::kSsh) return line;
  // The keywords first: SOCKET=n, then CONNECT=port, over a DOOR32.SYS
  // socket.
  if (options_.socket_fd < 0 && options_.connect_port >= 0) {
    line.kind = drivers::LineOptions::Kind::kConnect;
    line.connect_port = options_.connect_port;
  } else if (options_.socket_fd >= 0 || door32_socket_ >= 0) {
    line.kind = drivers::LineOptions::Kind::kSocket;
    line.socket_fd = options_.socket_fd >= 0 ? options_.socket_fd : door32_socket_;
  } else if (options_.serial) {
    line.kind = drivers::LineOptions::Kind::kDevice;
    line.device_path = options_.serial_path;
    if (line.device_path.empty()) {
      int com = WholeWithin<int>(session_.ComPort);
      line.device_path = "/dev/ttyS" + std::to_string(com > 0 ? com - 1 : 0);
    }
  }
  return line;
}

void Door::DoorStartup(const std::vector<std::string>& args) {
  SetUpLocalScreen();
  session_.BbsType = BbsType::kPcb14;
  session_.Pcb12Port = 0;
  options_ = ParseCommandLine(args);

  if (options_.config_name.empty()) {
    std::vector<std::pair<std::string, int>> lines = {{"No configuration file given!", 12}};
    lines.insert(lines.end(), kExamples.begin(), kExamples.end());
    FatalStartup(lines);
  }
  if (options_.config_shown == "LOCAL") {
    std::vector<std::pair<std::string, int>> lines = {
        {"Must still include a configuration file for local mode use!", 12}};
    lines.insert(lines.end(), kExamples.begin(), kExamples.end());
    FatalStartup(lines);
  }
  // From here on the visit is one the sysop set up: it is logged.
  log_.SetPath(options_.log_given ? options_.log_path : SysopLog::kDefaultPath);
  // Only a regular file is read: anything else is not found, as a file
  // that is missing.
  auto lines = platform::ReadTextLines(options_.config_name);
  if (!lines)
    FatalStartup({{"Configuration file ( " + options_.config_shown + " ) not found!", 12}},
                 ConfigNotReadLine(options_));
  auto line = [&](size_t n) { return n <= lines->size() ? (*lines)[n - 1] : std::string(); };
  // DROP=path takes the place of line 1, so one configuration serves
  // every node.
  session_.DropFilePath = options_.drop_given ? options_.drop_path : line(1);
  session_.BoardName = line(2);
  session_.SysopFirstName = line(3);
  session_.SysopLastName = line(4);
  config_.Assign(lines->size() > 4 ? std::vector<std::string>(lines->begin() + 4, lines->end())
                                   : std::vector<std::string>());

  const bool server_call = options_.way_in != WayIn::kDropFile;
  // A call without a drop file leaves line 1's file alone: it is a BBS's.
  if (server_call) session_.DropFilePath.clear();
  session_.BbsType = DropFileType(session_.DropFilePath);
  if (server_call) {
    session_.BbsType = BbsType::kDoor32;  // read by nobody, written back never
  } else if (options_.bbs_type) {
    session_.BbsType = options_.bbs_type->type;
    session_.Pcb12Port = options_.bbs_type->pcb12_port;
  }
  session_.LockedSpeed = options_.locked_speed;
  if (session_.DropFilePath.empty() && session_.BbsType != BbsType::kLocal && !server_call)
    log_.Error(options_.drop_given
                   ? std::string("DROP= names no drop file")
                   : options_.config_name + " line 1 (the drop file's path) is empty");
  for (const std::string& problem : CommandLineProblems(options_)) log_.Log(problem);

  // POSIX record locks are always available, so file sharing is in force.
  session_.NetworkMode = 1;

  session_.InactivitySeconds = options_.idle_seconds > 0 ? options_.idle_seconds : 300;
  session_.InputColor = 11;
  session_.AllCharacters.clear();
  for (int c = 1; c <= 255; ++c) session_.AllCharacters += static_cast<char>(c);
  session_.DoorStartTime = clock_.TimeOfDay().substr(0, 5);

  const std::string& irq = options_.irq_word;
  const std::string& addr = options_.addr_word;
  if (server_call) {
    StartServerCall(irq, addr);
  } else if (session_.BbsType == BbsType::kLocal) {
    // Local play is shown and typed on this terminal through curses. On a
    // terminal curses cannot drive (TERM dumb, empty or unknown) nothing
    // could be shown or read, so the door says so and does not start.
    if (platform::IsTerminalPair()) {
      std::unique_ptr<drivers::LocalConsole> view = drivers::MakeCursesConsole();
      if (!view) FatalStartup(LocalTerminalRefusal(platform::TerminalType()));
      AttachConsole(std::move(view));
    }
    LocalLogon();
  } else {
    ReadDropFile(irq, addr);
    // The sysop's view: in local mode, and beside a serial or socket line
    // when the door runs on a terminal. On the standard-I/O line the
    // terminal is the caller's.
    bool stdio_line =
        session_.PortSpeed != 1 && ChooseLine().kind == drivers::LineOptions::Kind::kStdio;
    if (!stdio_line && platform::IsTerminalPair() && !link_.LocalTerminal())
      AttachConsole(drivers::MakeCursesConsole());
  }
  session_.CreditedMinutes = 0;
  // NODE=n names the node for the door (the status line, @NODE@, the log);
  // the drop file's own number is what its write-back keeps.
  drop_file_node_ = session_.NodeNumber;
  // A call without a drop file has the node of the pool.
  if (options_.node > 0 && !server_call) session_.NodeNumber = static_cast<float>(options_.node);

  log_.SetNode(WholeWithin<int>(session_.NodeNumber));
  // Standard error is the BBS's log, unless it is the caller's terminal;
  // under the sysop's view its lines wait until the view has gone.
  bool stdio_caller =
      session_.PortSpeed != 1 && ChooseLine().kind == drivers::LineOptions::Kind::kStdio;
  if (stdio_caller && platform::StandardErrorIsOutput())
    log_.SetErrorEcho(SysopLog::ErrorEcho::kNever);
  else if (link_.LocalTerminal())
    log_.SetErrorEcho(SysopLog::ErrorEcho::kAfterView);
  std::string node = std::to_string(WholeWithin<int>(session_.NodeNumber));
  log_.Hold();  // until the first file work: the caller's first screen goes first
  if (server_call) {
    // TELNET and SSH callers give their name after this.
    std::string caller = session_.UserName.empty() ? "" : "caller " + session_.UserName + ", ";
    log_.Log("start: " + caller + "node " + node + ", line " + LineName() + ", " +
             WayInName(options_.way_in) + " from " + caller_address_ + ", " +
             std::to_string(options_.CallMinutes()) +
             (options_.CallMinutes() == 1 ? " minute" : " minutes"));
    return;
  }
  std::string start =
      "start: caller " + session_.UserName + ", node " + node + ", line " + LineName();
  if (session_.BbsType != BbsType::kLocal) start += ", drop file " + session_.DropFilePath;
  log_.Log(start + " (" + BbsTypeName(session_.BbsType, session_.Pcb12Port) + ")");
}

std::string Door::LineName() const {
  if (session_.PortSpeed == 1) return "local";
  drivers::LineOptions line = ChooseLine();
  std::string name;
  switch (line.kind) {
    case drivers::LineOptions::Kind::kStdio:
      name = "standard I/O";
      break;
    case drivers::LineOptions::Kind::kSocket:
      name = "socket " + std::to_string(line.socket_fd);
      if (!line.telnet) name += ", raw";
      break;
    case drivers::LineOptions::Kind::kConnect:
      name = "127.0.0.1:" + std::to_string(line.connect_port);
      break;
    case drivers::LineOptions::Kind::kDevice:
      name = line.device_path + " at " + std::to_string(session_.PortSpeed);
      break;
  }
  return line.utf8 ? name + ", UTF-8" : name;
}

}  // namespace door
