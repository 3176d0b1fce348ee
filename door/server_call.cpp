// A call without a drop file (RLOGIN, TELNET, SSH): the session filled with
// what a drop file would give, the connection a socket unit or inetd hands
// over, the RLogin handshake and the calling board's password, the node
// taken from the pool beside CARDIX.DAT, and the refusal of a call.
#include <cmath>

#include "door/door_parts.h"
#include "door/door_startup.h"
#include "door/drop_files.h"
#include "door/rlogin.h"
#include "drivers/serial.h"
#include "platform/access.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/password_hash.h"
#include "platform/server_line.h"
#include "text/text_helpers.h"

namespace door {

using text::FixedWidth;
using text::UpperCase;

namespace {

// The pool's lock files, CARDIX-NODE1.LCK and on, beside CARDIX.DAT.
constexpr const char* kNodeLockPrefix = "CARDIX-NODE";
// How long a calling board may take over its handshake.
constexpr int kHandshakeMs = 10000;
// The pause after a refused board, so that guessing passwords is slow.
constexpr double kRefusalDelay = 2.0;

const char* const kBoardRefused =
    "This game server does not take calls from your BBS (check its RLogin settings).";

}  // namespace

void Startup::RefuseCall(const std::string& to_caller, const std::string& why, double delay) {
  parts_.ending.MarkClosing();  // a SIGTERM now must not start a close of a door never opened
  if (!to_caller.empty()) {
    parts_.writer.ShowLiteral(to_caller);
    parts_.writer.NewLines(1);
  }
  parts_.link.Drain();
  // Waited in the door's one wait, so that a hang-up or SIGTERM ends it.
  double left = delay;
  while (left > 0 && !parts_.ending.Terminating() && parts_.link.CarrierPresent()) {
    double before = parts_.clock.SecondsSinceMidnight();
    parts_.link.Idle(left);
    double passed = parts_.clock.SecondsSinceMidnight() - before;
    left -= passed >= 0 ? passed : passed + 86400;
  }
  parts_.log.Log("refused: " + why);
  parts_.log.Log("end: call refused");
  parts_.RestoreEverything();
  throw DoorExit{};
}

void Startup::StartServerCall(const std::string& irq, const std::string& addr) {
  DoorSession& s = parts_.session;
  const CommandLine& options = parts_.options;
  const WayIn way = options.way_in;
  // What a drop file would say of a caller who comes in on the network: a
  // remote caller with ANSI graphics at a nominal speed, the time of a
  // call, no BBS record to write back.
  s.DataBits = 8;
  s.SysopName = s.SysopFirstName + " " + s.SysopLastName;
  s.PortSpeed = 38400;
  s.ComPort = 1;
  s.Graphics = GraphicsMode::kAnsi;
  s.MinutesAtStart = static_cast<float>(options.CallMinutes());
  s.NodeNumber = 0;
  s.PageBell = s.CallerAlarm = s.DisplayOn = s.PrinterOn = false;
  s.ExpertMode = FixedWidth("N", 1);

  if (way == WayIn::kSsh) {
    parts_.caller_address = platform::SshClientAddress();
  } else {
    parts_.server_socket = platform::HandedOverSocket();
    if (parts_.server_socket < 0)
      FatalStartup({{"No connection to play on!", 12}},
                   std::string(UpperCase(WayInName(way))) +
                       " takes the caller's connection on standard input (inetd, "
                       "systemd-socket-activate --inetd, StandardInput=socket) or as fd 3 "
                       "(LISTEN_FDS=1).");
    parts_.caller_address = platform::PeerAddress(parts_.server_socket);
  }
  // Standard error is the sysop's log, unless it is the caller's own line:
  // nothing meant for the sysop may reach the caller.
  if (platform::SameOpenFile(2, way == WayIn::kSsh ? 1 : parts_.server_socket))
    parts_.log.SetErrorEcho(SysopLog::ErrorEcho::kNever);
  parts_.log.Log(std::string(WayInName(way)) + ": a call from " + parts_.caller_address);

  std::string refused;  // why the calling board is refused, for the log
  if (way == WayIn::kRlogin) {
    std::string bytes;
    platform::ZerosRead read =
        platform::ReadThroughZeros(parts_.server_socket, 4, kRloginHandshakeMost, kHandshakeMs,
                                   parts_.link.SignalFd(), bytes, true);
    std::string why;
    std::optional<RloginHandshake> handshake;
    switch (read) {
      case platform::ZerosRead::kDone:
        handshake = ParseRloginHandshake(bytes, why);
        break;
      case platform::ZerosRead::kNotZeroFirst:
        why = "the handshake does not begin with a zero byte";
        break;
      case platform::ZerosRead::kTimeout:
        why = "no whole handshake within " + std::to_string(kHandshakeMs / 1000) + " seconds";
        break;
      case platform::ZerosRead::kClosed:
        why = "the connection closed during the handshake";
        break;
      case platform::ZerosRead::kTooLong:
        why = "the handshake is longer than " + std::to_string(kRloginHandshakeMost) + " bytes";
        break;
      case platform::ZerosRead::kWoken:
        parts_.link.Idle(0);  // takes the signal
        why = "stopped by a signal during the handshake";
        break;
    }
    if (!handshake) {
      // Not an RLogin client, or one that broke off: nothing is answered.
      parts_.log.Log("rlogin: " + why);
      parts_.log.Log("end: call refused");
      parts_.RestoreEverything();
      throw DoorExit{};
    }
    // The handshake is answered at once, as rlogind does before it checks
    // anyone: what follows is the game's, or the one line of a refusal.
    platform::WriteAll(parts_.server_socket, std::string(1, '\0'));
    TaggedName caller = SplitTaggedName(handshake->server_user);
    // No control byte of a name reaches a screen, a bulletin or the data
    // file; a name of nothing else is no name.
    for (char& c : caller.name)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    caller.name = text::TrimText(caller.name);
    std::optional<RloginHosts> hosts;
    if (options.rlogin_hosts.empty()) {
      refused = "RLOGIN has no hosts file (RLOGIN=path) to check the calling board";
    } else if (auto lines = platform::ReadTextLines(options.rlogin_hosts)) {
      hosts = ParseRloginHosts(*lines);
      for (const std::string& problem : hosts->problems)
        parts_.log.Error(options.rlogin_hosts + " " + problem);
    } else {
      std::string problem = platform::ReadProblem(options.rlogin_hosts, platform::kMaxReadBytes);
      refused = "the hosts file " + options.rlogin_hosts + " cannot be read" +
                (problem.empty() ? "" : ": " + problem);
      parts_.log.Error(refused);
    }
    const CallingBoard* board = nullptr;
    if (hosts && caller.tagged) {
      board = hosts->Find(caller.tag);
      if (!board)
        refused = "unknown board tag [" + caller.tag + "]";
      else if (!platform::PasswordMatches(handshake->client_user, board->hash))
        refused = "wrong password for board [" + board->tag + "]", board = nullptr;
    } else if (hosts) {
      // A board that sends no tag is known by its password alone.
      for (const CallingBoard& b : hosts->boards)
        if (platform::PasswordMatches(handshake->client_user, b.hash)) {
          board = &b;
          break;
        }
      if (!board) refused = "no [TAG] and no calling board's password matches";
    }
    if (board && caller.name.empty()) refused = "no caller's name in the handshake";
    if (board && refused.empty()) {
      s.UserName = BoardCallerName(caller.name, board->tag);
      s.UserLastName.clear();
      SplitNameAtSpace(s);
      parts_.log.Log("rlogin: " + s.UserName + " from board [" + board->tag + "]" +
                     (board->name.empty() ? "" : " " + board->name) + ", terminal " +
                     handshake->terminal);
    }
    parts_.server_utf8 = TerminalSpeaksUtf8(handshake->terminal);
    s.PortSpeed = TerminalSpeed(handshake->terminal, s.PortSpeed);
  }

  OpenCommPort(irq, addr);
  if (!refused.empty()) RefuseCall(kBoardRefused, refused, kRefusalDelay);

  int error = 0;
  parts_.node_lock = platform::NodeLock::TakeFree(kNodeLockPrefix, options.ServerNodes(), error);
  if (parts_.node_lock.Node() == 0) {
    if (error != 0)
      parts_.log.Error(std::string("no node lock file ") + kNodeLockPrefix +
                       "n.LCK can be made here: " + platform::ErrorText(error));
    RefuseCall("All " + std::to_string(options.ServerNodes()) + " nodes of " + s.BoardName +
                   " are busy. Please call again later.",
               error != 0 ? "no node to be had"
                          : "all " + std::to_string(options.ServerNodes()) + " nodes are busy",
               0);
  }
  s.NodeNumber = static_cast<float>(parts_.node_lock.Node());
  parts_.time.Start();
}

}  // namespace door
