// Start-up: the parts built, the command line, DoorConfig lines 1 to 4, the
// choice of the drop-file format, the door-wide defaults, the local screen,
// the reader; and the fatal start-up message.
#include "door/door_startup.h"

#include <unistd.h>

#include <cstdio>

#include "door/door_parts.h"
#include "door/drop_files.h"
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

drivers::LineOptions Startup::ChooseLine() const {
  const CommandLine& options = parts_.options;
  const DoorSession& session = parts_.session;
  drivers::LineOptions line;
  line.utf8 = options.utf8 || parts_.server_utf8;
  // A call without a drop file: the connection handed over, raw for
  // RLogin (an 8-bit stream), Telnet otherwise; SSH is standard I/O.
  if (options.way_in == WayIn::kRlogin || options.way_in == WayIn::kTelnet) {
    line.kind = drivers::LineOptions::Kind::kSocket;
    line.socket_fd = parts_.server_socket;
    line.telnet = options.way_in == WayIn::kTelnet;
    return line;
  }
  if (options.way_in == WayIn::kSsh) return line;
  // The keywords first: SOCKET=n, then CONNECT=port, over a DOOR32.SYS
  // socket.
  if (options.socket_fd < 0 && options.connect_port >= 0) {
    line.kind = drivers::LineOptions::Kind::kConnect;
    line.connect_port = options.connect_port;
  } else if (options.socket_fd >= 0 || session.Door32Socket >= 0) {
    line.kind = drivers::LineOptions::Kind::kSocket;
    line.socket_fd = options.socket_fd >= 0 ? options.socket_fd : session.Door32Socket;
  } else if (options.serial) {
    line.kind = drivers::LineOptions::Kind::kDevice;
    line.device_path = options.serial_path;
    if (line.device_path.empty()) {
      int com = WholeWithin<int>(session.ComPort);
      line.device_path = "/dev/ttyS" + std::to_string(com > 0 ? com - 1 : 0);
    }
  }
  return line;
}

void Startup::Run(const std::vector<std::string>& args) {
  DoorSession& session = parts_.session;
  CommandLine& options = parts_.options;
  SysopLog& log = parts_.log;
  SetUpLocalScreen();
  session.BbsType = BbsType::kPcb14;
  session.Pcb12Port = 0;
  options = ParseCommandLine(args);

  if (options.config_name.empty()) {
    std::vector<std::pair<std::string, int>> lines = {{"No configuration file given!", 12}};
    lines.insert(lines.end(), kExamples.begin(), kExamples.end());
    FatalStartup(lines);
  }
  if (options.config_shown == "LOCAL") {
    std::vector<std::pair<std::string, int>> lines = {
        {"Must still include a configuration file for local mode use!", 12}};
    lines.insert(lines.end(), kExamples.begin(), kExamples.end());
    FatalStartup(lines);
  }
  // From here on the visit is one the sysop set up: it is logged.
  log.SetPath(options.log_given ? options.log_path : SysopLog::kDefaultPath);
  // Only a regular file is read: anything else is not found, as a file
  // that is missing.
  auto lines = platform::ReadTextLines(options.config_name);
  if (!lines)
    FatalStartup({{"Configuration file ( " + options.config_shown + " ) not found!", 12}},
                 ConfigNotReadLine(options));
  auto line = [&](size_t n) { return n <= lines->size() ? (*lines)[n - 1] : std::string(); };
  // DROP=path takes the place of line 1, so one configuration serves
  // every node.
  session.DropFilePath = options.drop_given ? options.drop_path : line(1);
  session.BoardName = line(2);
  session.SysopFirstName = line(3);
  session.SysopLastName = line(4);
  parts_.config.Assign(lines->size() > 4
                           ? std::vector<std::string>(lines->begin() + 4, lines->end())
                           : std::vector<std::string>());

  const bool server_call = options.way_in != WayIn::kDropFile;
  // A call without a drop file leaves line 1's file alone: it is a BBS's.
  if (server_call) session.DropFilePath.clear();
  session.BbsType = DropFileType(session.DropFilePath);
  if (server_call) {
    session.BbsType = BbsType::kDoor32;  // read by nobody, written back never
  } else if (options.bbs_type) {
    session.BbsType = options.bbs_type->type;
    session.Pcb12Port = options.bbs_type->pcb12_port;
  }
  session.LockedSpeed = options.locked_speed;
  if (session.DropFilePath.empty() && session.BbsType != BbsType::kLocal && !server_call)
    log.Error(options.drop_given ? std::string("DROP= names no drop file")
                                 : options.config_name + " line 1 (the drop file's path) is empty");
  for (const std::string& problem : CommandLineProblems(options)) log.Log(problem);

  // POSIX record locks are always available, so file sharing is in force.
  session.NetworkMode = 1;

  session.InactivitySeconds = options.idle_seconds > 0 ? options.idle_seconds : 300;
  session.InputColor = 11;
  session.AllCharacters.clear();
  for (int c = 1; c <= 255; ++c) session.AllCharacters += static_cast<char>(c);
  session.DoorStartTime = parts_.clock.TimeOfDay().substr(0, 5);

  const std::string& irq = options.irq_word;
  const std::string& addr = options.addr_word;
  if (server_call) {
    StartServerCall(irq, addr);
  } else if (session.BbsType == BbsType::kLocal) {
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
    bool stdio_line = session.Line == LineMode::kRemote &&
                      ChooseLine().kind == drivers::LineOptions::Kind::kStdio;
    if (!stdio_line && platform::IsTerminalPair() && !parts_.link.LocalTerminal())
      AttachConsole(drivers::MakeCursesConsole());
  }
  session.CreditedMinutes = 0;
  // NODE=n names the node for the door (the status line, @NODE@, the log);
  // the drop file's own number is what its write-back keeps.
  session.DropFileNode = session.NodeNumber;
  // A call without a drop file has the node of the pool.
  if (options.node > 0 && !server_call) session.NodeNumber = static_cast<float>(options.node);

  log.SetNode(WholeWithin<int>(session.NodeNumber));
  // Standard error is the BBS's log, unless it is the caller's terminal;
  // under the sysop's view its lines wait until the view has gone.
  bool stdio_caller =
      session.Line == LineMode::kRemote && ChooseLine().kind == drivers::LineOptions::Kind::kStdio;
  if (stdio_caller && platform::StandardErrorIsOutput())
    log.SetErrorEcho(SysopLog::ErrorEcho::kNever);
  else if (parts_.link.LocalTerminal())
    log.SetErrorEcho(SysopLog::ErrorEcho::kAfterView);
  std::string node = std::to_string(WholeWithin<int>(session.NodeNumber));
  log.Hold();  // until the first file work: the caller's first screen goes first
  if (server_call) {
    // TELNET and SSH callers give their name after this.
    std::string caller = session.UserName.empty() ? "" : "caller " + session.UserName + ", ";
    log.Log("start: " + caller + "node " + node + ", line " + LineName() + ", " +
            WayInName(options.way_in) + " from " + parts_.caller_address + ", " +
            std::to_string(options.CallMinutes()) +
            (options.CallMinutes() == 1 ? " minute" : " minutes"));
    return;
  }
  std::string start =
      "start: caller " + session.UserName + ", node " + node + ", line " + LineName();
  if (session.BbsType != BbsType::kLocal) start += ", drop file " + session.DropFilePath;
  log.Log(start + " (" + BbsTypeName(session.BbsType, session.Pcb12Port) + ")");
}

std::string Startup::LineName() const {
  const DoorSession& session = parts_.session;
  if (session.Line == LineMode::kLocal) return "local";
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
      name = line.device_path + " at " + std::to_string(session.PortSpeed);
      break;
  }
  return line.utf8 ? name + ", UTF-8" : name;
}

void Startup::SetUpLocalScreen() {
  drivers::LocalScreen& screen = *parts_.screen;
  screen.WinDefine(1, 0, 1, 1, 23, 80);
  screen.WinSetAnsi(1);
  screen.WinDefine(2, 0, 24, 1, 25, 80);
  screen.WinSetAnsi(2);
}

void Startup::AttachConsole(std::unique_ptr<drivers::LocalConsole> console) {
  parts_.link.AttachConsole(std::move(console));
}

void Startup::AttachLine(std::unique_ptr<drivers::SerialDriver> line) {
  parts_.link.AttachLine(std::move(line));
}

void Startup::ReadDropFile(const std::string& irq, const std::string& addr) {
  DoorSession& session = parts_.session;
  // A type without a drop file reads as PCBoard 14, the first BBS the door
  // was written for.
  const DropFileFormat* format = FindDropFileFormat(session.BbsType);
  if (auto refused = (format ? format->read : ReadPcbSys14File)(session)) DropFileRefused(*refused);
  // For every format, the one place after its fields: the name made safe
  // to show.
  BlankNameControlBytes(session);
  if (session.Line == LineMode::kRemote) OpenCommPort(irq, addr);
  parts_.time.Start();
}

void Startup::DropFileRefused(const DropFileRefusal& refusal) {
  const std::string& path = parts_.session.DropFilePath;
  const std::string not_found = "Could not find ( " + path + " )!";
  if (!refusal.missing) FatalStartup({{not_found, 12}, {refusal.reason, 14}});
  const CommandLine& options = parts_.options;
  const std::string from = options.drop_given
                               ? std::string("DROP= on the command line")
                               : "Line 1 of " + options.config_typed + " (or DROP=path)";
  const std::string what = " must name the drop file the BBS writes for this call.";
  FatalStartup({{not_found, 12}},
               path.empty()
                   ? from + " names no file: it" + what
                   : path + ": " + (refusal.reason.empty() ? "cannot be read" : refusal.reason) +
                         ". " + from + what);
}

void Startup::FatalStartup(const std::vector<std::pair<std::string, int>>& shown,
                           const std::string& advice) {
  std::vector<std::pair<std::string, int>> lines = shown;
  if (!advice.empty()) lines.push_back({advice, 14});
  parts_.ending.MarkClosing();  // a SIGTERM now must not start a close of a door never opened
  parts_.output.Clear();
  // Shown on the local screen where there is one, and on standard error
  // (the BBS's log when there is no local terminal; it never reaches a
  // caller on standard output). Standard error is written once the local
  // terminal has been given back, so the text is not lost under the view.
  if (parts_.link.LocalTerminal()) {
    for (const auto& [text, colour] : lines) {
      parts_.writer.SetLocalColor(colour, 0);
      parts_.writer.PrintLocal(text, 1);
    }
    parts_.link.Console()->Show(*parts_.screen);
    parts_.input.WaitSeconds(2);  // readable for a moment before the view goes
  }
  std::string event;
  for (const auto& line : shown) event += (event.empty() ? "" : " ") + line.first;
  parts_.log.Log("error: " + event);
  if (!advice.empty()) parts_.log.Log(advice);
  parts_.log.Log("end: start-up failed");
  parts_.RestoreEverything();
  for (const auto& line : lines) std::fprintf(stderr, "%s\n", line.first.c_str());
  std::fflush(stderr);
  throw DoorExit{};
}

void RunDoor(platform::Clock& clock, const std::vector<std::string>& args,
             const std::function<void(Door&)>& play) {
  DoorParts parts(clock);
  Startup(parts).Run(args);
  Door door(parts);
  play(door);
}

}  // namespace door
