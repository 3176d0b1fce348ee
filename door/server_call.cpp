// A call without a drop file (RLOGIN, TELNET, SSH): the session filled with
// what a drop file would give, the connection a socket unit or inetd hands
// over, the RLogin handshake and the calling board's password, the node
// taken from the pool beside CARDIX.DAT, and the refusal of a call.
#include <cmath>

#include "door/door.h"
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

void Door::RefuseCall(const std::string& to_caller, const std::string& why, double delay) {
  ending_.MarkClosing();  // a SIGTERM now must not start a close of a door never opened
  if (!to_caller.empty()) {
    writer_.ShowLiteral(to_caller);
    writer_.NewLines(1);
  }
  link_.Drain();
  // Waited in the door's one wait, so that a hang-up or SIGTERM ends it.
  double left = delay;
  while (left > 0 && !ending_.Terminating() && link_.CarrierPresent()) {
    double before = clock_.SecondsSinceMidnight();
    link_.Idle(left);
    double passed = clock_.SecondsSinceMidnight() - before;
    left -= passed >= 0 ? passed : passed + 86400;
  }
  log_.Log("refused: " + why);
  log_.Log("end: call refused");
  RestoreEverything();
  throw DoorExit{};
}

void Door::StartServerCall(const std::string& irq, const std::string& addr) {
  DoorSession& s = session_;
  const WayIn way = options_.way_in;
  // What a drop file would say of a caller who comes in on the network: a
  // remote caller with ANSI graphics at a nominal speed, the time of a
  // call, no BBS record to write back.
  s.DataBits = 8;
  s.SysopName = s.SysopFirstName + " " + s.SysopLastName;
  s.PortSpeed = 38400;
  s.ComPort = 1;
  s.Graphics = GraphicsMode::kAnsi;
  s.MinutesAtStart = static_cast<float>(options_.CallMinutes());
  s.NodeNumber = 0;
  s.PageBell = s.CallerAlarm = s.DisplayOn = s.PrinterOn = false;
  s.ExpertMode = FixedWidth("N", 1);

  if (way == WayIn::kSsh) {
    caller_address_ = platform::SshClientAddress();
  } else {
    server_socket_ = platform::HandedOverSocket();
    if (server_socket_ < 0)
      FatalStartup({{"No connection to play on!", 12}},
                   std::string(UpperCase(WayInName(way))) +
                       " takes the caller's connection on standard input (inetd, "
                       "systemd-socket-activate --inetd, StandardInput=socket) or as fd 3 "
                       "(LISTEN_FDS=1).");
    caller_address_ = platform::PeerAddress(server_socket_);
  }
  // Standard error is the sysop's log, unless it is the caller's own line:
  // nothing meant for the sysop may reach the caller.
  if (platform::SameOpenFile(2, way == WayIn::kSsh ? 1 : server_socket_))
    log_.SetErrorEcho(SysopLog::ErrorEcho::kNever);
  log_.Log(std::string(WayInName(way)) + ": a call from " + caller_address_);

  std::string refused;  // why the calling board is refused, for the log
  if (way == WayIn::kRlogin) {
    std::string bytes;
    platform::ZerosRead read = platform::ReadThroughZeros(
        server_socket_, 4, kRloginHandshakeMost, kHandshakeMs, link_.SignalFd(), bytes, true);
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
        link_.Idle(0);  // takes the signal
        why = "stopped by a signal during the handshake";
        break;
    }
    if (!handshake) {
      // Not an RLogin client, or one that broke off: nothing is answered.
      log_.Log("rlogin: " + why);
      log_.Log("end: call refused");
      RestoreEverything();
      throw DoorExit{};
    }
    // The handshake is answered at once, as rlogind does before it checks
    // anyone: what follows is the game's, or the one line of a refusal.
    platform::WriteAll(server_socket_, std::string(1, '\0'));
    TaggedName caller = SplitTaggedName(handshake->server_user);
    // No control byte of a name reaches a screen, a bulletin or the data
    // file; a name of nothing else is no name.
    for (char& c : caller.name)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    caller.name = text::TrimText(caller.name);
    std::optional<RloginHosts> hosts;
    if (options_.rlogin_hosts.empty()) {
      refused = "RLOGIN has no hosts file (RLOGIN=path) to check the calling board";
    } else if (auto lines = platform::ReadTextLines(options_.rlogin_hosts)) {
      hosts = ParseRloginHosts(*lines);
      for (const std::string& problem : hosts->problems)
        log_.Error(options_.rlogin_hosts + " " + problem);
    } else {
      std::string problem = platform::ReadProblem(options_.rlogin_hosts, platform::kMaxReadBytes);
      refused = "the hosts file " + options_.rlogin_hosts + " cannot be read" +
                (problem.empty() ? "" : ": " + problem);
      log_.Error(refused);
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
      log_.Log("rlogin: " + s.UserName + " from board [" + board->tag + "]" +
               (board->name.empty() ? "" : " " + board->name) + ", terminal " +
               handshake->terminal);
    }
    server_utf8_ = TerminalSpeaksUtf8(handshake->terminal);
    s.PortSpeed = TerminalSpeed(handshake->terminal, s.PortSpeed);
  }

  OpenCommPort(irq, addr);
  if (!refused.empty()) RefuseCall(kBoardRefused, refused, kRefusalDelay);

  int error = 0;
  node_lock_ = platform::NodeLock::TakeFree(kNodeLockPrefix, options_.ServerNodes(), error);
  if (node_lock_.Node() == 0) {
    if (error != 0)
      log_.Error(std::string("no node lock file ") + kNodeLockPrefix +
                 "n.LCK can be made here: " + platform::ErrorText(error));
    RefuseCall("All " + std::to_string(options_.ServerNodes()) + " nodes of " + s.BoardName +
                   " are busy. Please call again later.",
               error != 0 ? "no node to be had"
                          : "all " + std::to_string(options_.ServerNodes()) + " nodes are busy",
               0);
  }
  s.NodeNumber = static_cast<float>(node_lock_.Node());
  time_.Start();
}

}  // namespace door
