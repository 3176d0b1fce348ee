// The door: start-up, the caller's line and the local screen, output with
// colour codes, input with time limits, prompts, macros and the status line.
// Its parts: the sysop's keys, chat and shell (SysopSide) and the close
// (CloseSequence). One object per run; the game holds it and calls the
// procedures below by their names.
//
// Procedures that end the program (CloseDoor, HandleCarrierLoss, the fatal
// start-up messages) throw DoorExit after restoring what they touched; main
// catches it and returns 0.
//
// Where the program ends is decided in one place. A lost carrier, the time
// running out, SIGTERM, the inactivity limit and the sysop's F8 are recorded
// as the reason to end where they are found; the door acts on that reason
// only where it waits (WaitSeconds, InputField, WaitForKey, the local
// log-on, FlushBeforeFileWork) after flushing. Output never waits for
// anything but room in the transmit queue, never closes the door and never
// throws: once a reason to end is recorded, output is dropped until the
// door acts, so the caller and the sysop see what the close shows next.
// A wait opened by output (the @MORE@ and @WAIT@ macros) returns at once
// when a reason is recorded and leaves acting to the wait outside it.
//
// Output to the caller is gathered and leaves when the door flushes:
// before every wait, file operation and exit, in as few writes as the
// 8192-byte transmit queue allows.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "door/close_sequence.h"
#include "door/command_line.h"
#include "door/door_session.h"
#include "door/output.h"
#include "door/sysop_log.h"
#include "door/sysop_side.h"
#include "drivers/host.h"

namespace drivers {
class LocalConsole;
class LocalScreen;
class SerialDriver;
struct LineOptions;
}  // namespace drivers

namespace door {

// Thrown to end the program with exit code 0.
struct DoorExit {};

class Door {
 public:
  explicit Door(drivers::Clock& clock);
  ~Door();  // restores the local terminal and the caller's line
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // ---- Start-up (door_startup.cpp) ----
  // argv without the program name. Fills the session, sets up the local
  // screen and the line; leaves the configuration file open at line 5.
  void DoorStartup(const std::vector<std::string>& args);
  // The configuration file, positioned at its fifth line after DoorStartup.
  std::istream& Config() { return config_; }
  void CloseConfig() { config_.str(""); }

  // ---- Drop-file readers and local log-on (drop_files.cpp, local_logon.cpp) ----
  // The drop file of the session's BbsType (door/drop_file_formats.h) into
  // the session, then the caller's line opened (a remote caller) and the
  // caller's time started.
  void ReadDropFile(const std::string& irq, const std::string& addr);
  void LocalLogon();
  // Starts the caller's time once the drop file is read.
  void StartCallerTime();

  // ---- Closing (close_sequence.h, drop_file_writeback.cpp) ----
  [[noreturn]] void CloseDoor();
  // What the game has to put away should the door close under it (a lost
  // carrier, SIGTERM, the time up, the inactivity limit, F8): run once at
  // the start of the close sequence, before the goodbye. Its waits return
  // at once and its output goes where the goodbye's would. The game clears
  // it (an empty task) once nothing is left to put away.
  void SetBeforeClose(std::function<void()> task) { close_.SetBeforeClose(std::move(task)); }
  // The write-back of the session's drop file, in its format; nothing for
  // LOCAL and DOOR32.
  void WriteDropFile();

  // ---- Comm port set-up (comm_setup.cpp) ----
  void OpenCommPort(const std::string& irq_word, const std::string& addr_word);

  // ---- Output (colour_output.cpp) ----
  void ShowText(const std::string& text);
  void PrintLine(const std::string& text, int line_ends = 0);
  void PrintColor(const std::string& text, int beep, int line_ends, int foreground);
  void PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour);
  void NewLines(int n);
  void ClearScreen();
  void MoveCursor(int& row, int& col);
  void MoveCursorTo(int row, int col) { MoveCursor(row, col); }
  std::string SetColor(int foreground, int background);
  static std::string AnsiColor(int foreground, int background);
  // Bytes for the caller only (gathered until the next flush).
  void SendRemote(const std::string& text);
  // The same bytes to the caller and, through its ANSI parser, to the
  // local window (door/output.h).
  void SendBoth(std::string_view bytes);
  void PrintLocal(const std::string& text, int line_end);
  void SetLocalColor(int foreground, int background);
  void Beep();
  int CarrierPresent();
  // Sends what has been gathered for the caller (waiting for room in the
  // transmit queue when it is full) and looks at the carrier once: a lost
  // line is recorded as the reason to end. Never acts on the reason.
  void Flush();
  // Flushes, then waits until the transmit queue is empty, the line is lost
  // or SIGTERM arrives. Never acts on a reason to end.
  void DrainOutput();
  // Before a file is written or read for the visit: flushes, and ends the
  // visit here when a reason to end has been recorded, so that a visit that
  // has ended changes no file.
  void FlushBeforeFileWork();

  // ---- Input and sysop keys (input.cpp) ----
  std::string PollKey();
  // The prompt in `colour` (and `lines` line ends), then the caller's line
  // typed in InputColor until Enter: `maximum` characters at most (0 no
  // limit), or -1 for one key without Enter. The sysop's keys and chat act
  // inside it; the inactivity limit and the caller's time are watched.
  // Returns what was typed (also left in LastInput); "" when the door is
  // ending.
  std::string InputField(const std::string& prompt, int lines, int maximum, int colour);
  int RemoteWaiting();
  std::string ReadRemoteKey();
  std::string RemoteKey();
  // The game's key wait: throws away waiting keys when `discard_waiting`,
  // then waits in poll() for one key (one byte, or two for a function key),
  // ending the call after InactivitySeconds and giving the time warnings.
  // With `arrows`, the caller's ANSI cursor keys and the local arrows come
  // back as "8", "2", "6" and "4".
  std::string WaitForKey(bool discard_waiting, bool arrows = false);

  // ---- Prompts and filters (prompts.cpp) ----
  // The page prompt or text filter named by `op` ("MORE", "PRES", "NAME",
  // ... as FilterOp names them; the first four letters count), on FilterIn
  // into FilterOut.
  void MorePrompt(const std::string& op);
  // The same with the operation set in FilterOp.
  void MorePrompt();
  void ErasePrompt();
  void ErasePromptFrom(int column);

  // ---- Macros (macros.cpp) ----
  std::string ExpandMacro(const std::string& macro);

  // ---- Time, waits and carrier (time_limits.cpp, status_line.cpp) ----
  float ComputeMinutesLeft();
  void CreditElapsedTime(double mark);
  // The warnings at 5, 3 and 1 minutes; at 0 or less "Sorry, but your time
  // is up!" and the time running out recorded as the reason to end.
  void TimeWarnings(float minutes);
  void WaitSeconds(double n);
  [[noreturn]] void HandleCarrierLoss();
  void StatusLine();
  void GetTimeParts(float& hours, float& minutes, float& seconds, double& clock);
  // Blocks in poll() on the line, the local keyboard and the signal pipe for
  // at most `max_seconds`, then pumps the line once and refreshes the local
  // view. Records SIGHUP (carrier lost) and SIGTERM (orderly close) without
  // acting on them. Keys that
  // arrive are taken into the console's and the line's queues, so a wait
  // that does not read them never spins; a wait `for_key` returns at once
  // when a key is already queued.
  void Idle(double max_seconds, bool for_key = false);

  // ---- The sysop's side (sysop_side.h) ----
  SysopSide& Sysop() { return sysop_; }

  // ---- The sysop's log (sysop_log.h) ----
  // Every part of the program logs through this: Log().Log("...") for an
  // event, Log().Error("...") for a failure the sysop must hear of.
  SysopLog& Log() { return log_; }
  // Why the door is about to close, for the log's last line ("time up",
  // "carrier lost"...). The first reason given wins; CloseDoor logs it.
  void SetEndReason(const std::string& why) {
    if (end_reason_.empty()) end_reason_ = why;
  }

  // ---- Access for the game's start-up and for tests ----
  DoorSession& Session() { return session_; }
  drivers::LocalScreen& Screen() { return *screen_; }
  drivers::Clock& Clock() { return clock_; }
  const CommandLine& Options() const { return options_; }
  drivers::SerialDriver* Line() { return line_.get(); }
  drivers::LocalConsole* Console() { return console_.get(); }
  void AttachConsole(std::unique_ptr<drivers::LocalConsole> console);
  void AttachLine(std::unique_ptr<drivers::SerialDriver> line);
  void SetOptions(const CommandLine& options) { options_ = options; }
  // The line a remote caller is on: the inherited socket (SOCKET=n, or a
  // DOOR32.SYS socket), the serial device (SERIAL), or standard I/O.
  drivers::LineOptions ChooseLine() const;
  // The caller's line as the log names it ("standard I/O", "socket 5",
  // "/dev/ttyS0 at 38400", "local").
  std::string LineName() const;
  void SetDoor32Socket(int fd) { door32_socket_ = fd; }
  // Prepares the two local windows before anything is shown.
  void SetUpLocalScreen();
  // A fatal start-up message: local screen (and standard error), then exit.
  [[noreturn]] void FatalStartup(const std::vector<std::pair<std::string, int>>& lines);

  // True once SIGTERM asked the door to close: waits no longer wait.
  bool Terminating() const { return terminating_; }
  bool Closing() const { return close_.Closing(); }
  // Why the door is to end, recorded where it was found and not yet acted on.
  enum class EndReason { kNone, kTerminate, kCarrierLost, kTimeUp, kInactive, kSysop };
  EndReason PendingEnd() const { return end_; }
  // Puts the local terminal and the caller's line back as they were found
  // (idempotent; also run by the destructor).
  void RestoreEverything();

 private:
  friend class CloseSequence;  // the goodbye acts on the reason to end and puts the line back
  friend class SysopSide;      // its keys record the sysop's end; its repaint is muted with output
  // Records the first reason to end; later ones wait behind it.
  void RecordEnd(EndReason reason);
  // The door's one place of ending: flushes, then acts on a recorded reason
  // (the close sequence, which does not return) unless the door is already
  // closing or the wait was opened by output. True when the wait should
  // return at once instead of waiting.
  bool AtWait();
  // While a reason to end is recorded and not yet acted on, and while the
  // goodbye is cut short to be said again, output is dropped.
  bool Muted() const {
    return (end_ != EndReason::kNone && !close_.Closing()) || close_.GoodbyeCutShort();
  }
  void PrintColorChecked(const std::string& text, int beep, int line_ends, int foreground,
                         bool check_time);
  // "Carrier Dropped..." on the local screen; nothing more goes to the line.
  void NoteCarrierLoss();

  drivers::Clock& clock_;
  DoorSession session_;
  SysopLog log_;
  std::string end_reason_;
  CommandLine options_;
  std::unique_ptr<drivers::LocalScreen> screen_;
  std::unique_ptr<drivers::LocalConsole> console_;
  std::unique_ptr<drivers::SerialDriver> line_;
  std::unique_ptr<drivers::SignalPipe> signals_;
  std::istringstream config_;
  Output output_{*screen_, session_};  // after the screen and the session it writes to
  EndReason end_ = EndReason::kNone;
  bool terminating_ = false;
  int output_depth_ = 0;  // > 0 while a text's macro runs (and may wait)
  int door32_socket_ = -1;
  SysopSide sysop_{*this};
  CloseSequence close_{*this};
  std::string pending_remote_;  // bytes of a cursor-key sequence read ahead
};

}  // namespace door
