// The caller's line and the sysop's keyboard, owned by the Door: the one
// wait of the whole program (Idle), the answer gathered by Output sent to
// the line (Flush), the caller's bytes and the local keys read.
//
// Contract: Idle blocks in poll() on the line, the local keyboard and the
// signal pipe until the wake-up asked for at most, then pumps the line once
// and takes the local keys; a key that arrives is queued, so a wait that
// does not read it never spins. A hang-up (SIGHUP or a lost carrier found
// by a flush) and SIGTERM are recorded in the Ending, never acted on here.
// Flush writes the gathered bytes in as few pieces as the 8192-byte
// transmit queue takes and looks at the carrier once. In local mode
// (LineMode::kLocal) nothing goes to a line and no caller's byte is read.
// A local terminal that hangs up (its pty's other end closed) is let go at
// the wait that finds it, with nothing written or put back there: in local
// mode that is the caller's carrier lost; beside a caller on another line
// the call goes on without the sysop's view, and the SIGHUP that the hang-up
// brings does not end it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "door/door_session.h"
#include "door/ending.h"
#include "door/output.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace drivers {
class LocalConsole;
class LocalScreen;
class SerialDriver;
}  // namespace drivers

namespace door {

class CallerLink {
 public:
  CallerLink(platform::Clock& clock, DoorSession& session, drivers::LocalScreen& screen,
             Output& output, Ending& ending);
  ~CallerLink();
  CallerLink(const CallerLink&) = delete;
  CallerLink& operator=(const CallerLink&) = delete;

  // Waits for at most `max_seconds` (capped at a minute, and at one second
  // while the line needs looking at: a serial device's carrier, bytes
  // waiting to leave); `for_key` returns at once when a key is already
  // queued. A `wake_fd` (not -1) that becomes readable also ends the wait
  // (a lock file's watch).
  void Idle(double max_seconds, bool for_key = false, int wake_fd = -1);

  // Sends what Output has gathered (waiting for room when the queue is
  // full); a lost line is recorded as the reason to end.
  void Flush();
  // Flushes, then waits until the transmit queue is empty, the line is lost
  // or SIGTERM arrives.
  void Drain();
  // 1 while the caller is there (always in local mode), else 0.
  int CarrierPresent();

  // The caller's bytes waiting (read ahead ones included).
  int RemoteWaiting();
  // One byte of the caller's, or "" when none is waiting.
  std::string ReadRemoteKey();
  std::string RemoteKey() { return RemoteWaiting() > 0 ? ReadRemoteKey() : ""; }
  // Bytes read ahead that turned out to be no cursor key, read again first.
  void PutBack(const std::string& bytes) { pending_remote_.insert(0, bytes); }
  // A caller who came straight to the door over Telnet (no BBS negotiated
  // first): the door offers to echo, to send without go-aheads and in eight
  // bits. Nothing on other lines.
  void OfferTelnetOptions();
  // The caller's terminal speaks UTF-8 (or code page 437) from now on: what
  // is gathered leaves first, as it was to be sent.
  void SetLineUtf8(bool on);
  // What has arrived since the last wait, taken in when nothing is queued
  // and the wait's own look did not already empty the line (a byte that
  // comes after that look wakes the next wait).
  void PumpWhenEmpty();
  // A key of the local keyboard ("" when none).
  std::string LocalKey();

  // The signal pipe's descriptor, for a wait on standard input (-1 none).
  int SignalFd() const;

  void AttachConsole(std::unique_ptr<drivers::LocalConsole> console);
  void AttachLine(std::unique_ptr<drivers::SerialDriver> line);
  drivers::SerialDriver* Line() { return line_.get(); }
  drivers::LocalConsole* Console() { return console_.get(); }
  bool LocalTerminal() const;
  // The local terminal was there and has hung up.
  bool TerminalClosed() const { return terminal_gone_; }
  // Called once when the sysop's terminal beside a caller on a line hangs
  // up and the call goes on (for the log).
  void OnTerminalClosed(std::function<void()> hook) { on_terminal_closed_ = std::move(hook); }

  // What is still gathered goes into the queue, then the line is closed and
  // the local terminal given back (idempotent).
  void Restore();

 private:
  platform::Clock& clock_;
  DoorSession& session_;
  drivers::LocalScreen& screen_;
  Output& output_;
  Ending& ending_;
  std::unique_ptr<drivers::LocalConsole> console_;
  std::unique_ptr<drivers::SerialDriver> line_;
  std::unique_ptr<platform::SignalPipe> signals_;
  std::string pending_remote_;  // bytes of a cursor-key sequence read ahead
  bool terminal_gone_ = false;
  std::function<void()> on_terminal_closed_;

  // True when the local terminal has hung up (found now or before); the
  // first time, in local mode, the carrier is recorded lost.
  bool CheckTerminal();
};

}  // namespace door
