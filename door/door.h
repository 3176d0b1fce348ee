// The door: one object per run, which the game holds. It starts the run up
// (the command line, the configuration, the drop file, the caller's line and
// the local screen) and owns the parts that do the work, each with one job
// and a header that is its contract:
//
//   DoorSession    door_session.h    what the BBS and the configuration tell
//   Output         output.h          the answer, to the caller and the local window
//   Ending         ending.h          why and how the door is ending
//   CallerLink     caller_link.h     the caller's line, the local keyboard, the one wait
//   Writer         writer.h          bytes, colours, cursor, bell, status line
//   CallerTime     caller_time.h     the minutes left, which warning is due
//   Texts          texts.h           colour codes and macros read, the time told
//   SysopSide      sysop_side.h      sysop keys, shell, the screen picture
//   CloseSequence  close_sequence.h  the goodbye, the write-back, the exit
//   Input          input.h           the waits, the field and its chat, page
//                                    prompts, acting on an end
//   Prompts        prompts.h         page prompts and text filters by name
//   SysopLog       sysop_log.h       the sysop's log
//
// Each part reaches only parts above it in this list (and the session, the
// clock, the screen and the log), handed to it whole: Output, Ending,
// CallerLink, Writer, CallerTime, Texts, SysopSide, CloseSequence, Input,
// Prompts.
//
// Below is the facade the game calls, each procedure handed to its part;
// start-up steps and tests reach the parts themselves.
//
// Where the program ends is decided in one place. A lost carrier, the time
// running out, SIGTERM, the inactivity limit and the sysop's F8 are recorded
// as the reason to end where they are found; the door acts on that reason
// only where it waits (Input::AtWait: WaitSeconds, InputField, WaitForKey,
// the local log-on, FlushBeforeFileWork) after flushing, and ends the
// program by throwing DoorExit once everything is put back. Output never
// waits for anything but room in the transmit queue, never closes the door
// and never throws. Output to the caller is gathered and leaves when the
// door flushes: before every wait, file operation and exit, in as few
// writes as the 8192-byte transmit queue allows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door/caller_link.h"
#include "door/caller_time.h"
#include "door/close_sequence.h"
#include "door/command_line.h"
#include "door/config_lines.h"
#include "door/door_exit.h"
#include "door/door_session.h"
#include "door/ending.h"
#include "door/input.h"
#include "door/output.h"
#include "door/prompts.h"
#include "door/sysop_log.h"
#include "door/sysop_side.h"
#include "door/texts.h"
#include "door/writer.h"
#include "platform/clock.h"
#include "platform/server_line.h"

namespace drivers {
class LocalConsole;
class LocalScreen;
class SerialDriver;
struct LineOptions;
}  // namespace drivers

namespace door {

class Door {
 public:
  explicit Door(platform::Clock& clock);
  ~Door();  // restores the local terminal and the caller's line
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // ---- Start-up (door_startup.cpp, drop_files.cpp, local_logon.cpp, comm_setup.cpp) ----
  // argv without the program name. Fills the session, sets up the local
  // screen and the line; leaves the configuration file open at line 5.
  void DoorStartup(const std::vector<std::string>& args);
  // The configuration file's lines from the fifth on, after DoorStartup.
  ConfigLines& Config() { return config_; }
  void CloseConfig() { config_.Clear(); }
  // The drop file of the session's BbsType (door/drop_file_formats.h) into
  // the session, then the caller's line opened (a remote caller) and the
  // caller's time started.
  void ReadDropFile(const std::string& irq, const std::string& addr);
  void LocalLogon();
  void StartCallerTime() { time_.Start(); }
  void OpenCommPort(const std::string& irq_word, const std::string& addr_word);
  // The line after "Error n opening comm port": the line, why, what to do.
  std::string CommPortLine(int err, int system_error) const;
  // The write-back of the session's drop file, in its format; nothing for
  // LOCAL and DOOR32.
  void WriteDropFile();
  // Prepares the two local windows before anything is shown.
  void SetUpLocalScreen();
  // A fatal start-up message: local screen (and standard error), then exit.
  // `advice`, when given, is one more line after them, in yellow: the file
  // or line as typed, the system's reason and what to do; it is logged as a
  // line of its own.
  [[noreturn]] void FatalStartup(const std::vector<std::pair<std::string, int>>& lines,
                                 const std::string& advice = "");
  // The line a remote caller is on: the inherited socket (SOCKET=n, or a
  // DOOR32.SYS socket), the serial device (SERIAL), or standard I/O.
  drivers::LineOptions ChooseLine() const;
  // The caller's line as the log names it ("standard I/O", "socket 5",
  // "/dev/ttyS0 at 38400", "local").
  std::string LineName() const;
  void SetDoor32Socket(int fd) { door32_socket_ = fd; }
  // ---- A call without a drop file (server_call.cpp) ----
  // RLOGIN, TELNET or SSH in place of the drop file: the session filled as
  // a drop file would fill it, the connection found (and for RLOGIN its
  // handshake read and the calling board checked), the line opened, a node
  // taken from the pool and the caller's time started. A call that is
  // refused ends here, with one line to the caller.
  void StartServerCall(const std::string& irq, const std::string& addr);
  // Where the caller is calling from ("192.0.2.7:51234"), for a call
  // without a drop file; empty otherwise.
  const std::string& CallerAddress() const { return caller_address_; }
  // Ends a call before the visit begins: `to_caller` (one line, when not
  // empty) goes to the caller, then after `delay` seconds (cut short by a
  // hang-up or SIGTERM) the line is closed; the log says `why`. Nothing of
  // the game's files is touched.
  [[noreturn]] void RefuseCall(const std::string& to_caller, const std::string& why, double delay);
  void SetOptions(const CommandLine& options) { options_ = options; }
  void AttachConsole(std::unique_ptr<drivers::LocalConsole> console);
  void AttachLine(std::unique_ptr<drivers::SerialDriver> line);
  // Puts the local terminal and the caller's line back as they were found
  // (idempotent; also run by the destructor).
  void RestoreEverything();

  // ---- Output (texts.h, writer.h) ----
  void ShowText(const std::string& text) { input_.ShowText(text); }
  // A stored name (or any text from outside) exactly as it is: no colour
  // code or macro in it is acted on.
  void ShowLiteral(std::string_view text) { writer_.ShowLiteral(text); }
  void PrintLine(const std::string& text, int line_ends = 0) { input_.PrintLine(text, line_ends); }
  void PrintColor(const std::string& text, int beep, int line_ends, int foreground) {
    input_.PrintColor(text, beep, line_ends, foreground);
  }
  void PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour) {
    input_.PrintMulticolor(text, beep, line_ends, start_colour);
  }
  void NewLines(int n) { writer_.NewLines(n); }
  void ClearScreen() { writer_.ClearScreen(); }
  void MoveCursor(int& row, int& col) { writer_.MoveCursor(row, col); }
  void MoveCursorTo(int row, int col) { writer_.MoveCursor(row, col); }
  void Beep() { writer_.Beep(); }
  void PrintLocal(const std::string& text, int line_end) { writer_.PrintLocal(text, line_end); }
  void SetLocalColor(int foreground, int background) {
    writer_.SetLocalColor(foreground, background);
  }

  // ---- Waits (input.h) ----
  std::string InputField(const std::string& prompt, int lines, int maximum, int colour) {
    return input_.InputField(prompt, lines, maximum, colour);
  }
  std::string WaitForKey(bool discard_waiting, bool arrows = false) {
    return input_.WaitForKey(discard_waiting, arrows);
  }
  void WaitSeconds(double n) { input_.WaitSeconds(n); }
  void Idle(double max_seconds, bool for_key = false, int wake_fd = -1) {
    link_.Idle(max_seconds, for_key, wake_fd);
  }
  // Before a file is written or read for the visit: flushes, and ends the
  // visit here when a reason to end has been recorded, so that a visit that
  // has ended changes no file.
  // The log's lines held since start-up are written then.
  void FlushBeforeFileWork() {
    input_.AtWait();
    log_.Release();
  }

  // ---- Prompts (prompts.h) and the caller's time (caller_time.h) ----
  // A page prompt or text filter (prompts.h) by name, on `in`; its result.
  std::string MorePrompt(const std::string& op, const std::string& in = "") {
    return prompts_.MorePrompt(op, in);
  }
  float ComputeMinutesLeft() { return time_.MinutesLeft(); }
  void TimeWarnings(float minutes) { texts_.TimeWarnings(minutes); }

  // ---- The end (ending.h, close_sequence.h) ----
  [[noreturn]] void CloseDoor() { close_.Run(); }
  // What the game has to put away should the door close under it (a lost
  // carrier, SIGTERM, the time up, the inactivity limit, F8): run once at
  // the start of the close sequence, before the goodbye. Its waits return
  // at once and its output goes where the goodbye's would. The game clears
  // it (an empty task) once nothing is left to put away.
  void SetBeforeClose(std::function<void()> task) { close_.SetBeforeClose(std::move(task)); }
  // Why the door is about to close, for the log's last line; the first
  // reason given wins.
  void SetEndReason(const std::string& why) { ending_.SetWhy(why); }
  // True once SIGTERM asked the door to close: waits no longer wait.
  bool Terminating() const { return ending_.Terminating(); }
  bool Closing() const { return ending_.Closing(); }
  // Why the door is to end, recorded where it was found and not yet acted on.
  EndReason PendingEnd() const { return ending_.Pending(); }

  // ---- What the run knows ----
  DoorSession& Session() { return session_; }
  platform::Clock& Clock() { return clock_; }
  const CommandLine& Options() const { return options_; }
  // Every part of the program logs through this: Log().Log("...") for an
  // event, Log().Error("...") for a failure the sysop must hear of.
  SysopLog& Log() { return log_; }

  // ---- The parts themselves ----
  Writer& Out() { return writer_; }
  Input& In() { return input_; }
  CallerLink& Link() { return link_; }
  CallerTime& Time() { return time_; }
  Texts& Text() { return texts_; }
  Prompts& Prompt() { return prompts_; }
  SysopSide& Sysop() { return sysop_; }
  Ending& End() { return ending_; }
  drivers::LocalScreen& Screen() { return *screen_; }

 private:
  platform::Clock& clock_;
  DoorSession session_;
  SysopLog log_;
  CommandLine options_;
  std::unique_ptr<drivers::LocalScreen> screen_;
  Output output_;
  Ending ending_;
  CallerLink link_;
  Writer writer_;
  CallerTime time_;
  // Each part below is handed only parts made before it.
  Texts texts_;
  SysopSide sysop_;
  CloseSequence close_;
  Input input_;
  Prompts prompts_;
  ConfigLines config_;
  int door32_socket_ = -1;
  float drop_file_node_ = 0;  // the node the drop file gave, before NODE=n
  // A call without a drop file: the connection handed over (RLOGIN,
  // TELNET), its character set (RLOGIN's terminal type), the peer, and the
  // node held for the whole run.
  int server_socket_ = -1;
  bool server_utf8_ = false;
  std::string caller_address_;
  platform::NodeLock node_lock_;
};

}  // namespace door
