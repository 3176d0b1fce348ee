// The door as the game sees it: one object per run, handed to the game by
// start-up (door/door_startup.h) once the run is set up, with only the
// procedures the game calls. Each is handed to the part that does it
// (door/door_parts.h).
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
#include <string>
#include <string_view>

#include "door/command_line.h"
#include "door/config_lines.h"
#include "door/door_exit.h"
#include "door/door_session.h"
#include "door/ending.h"
#include "door/sysop_log.h"
#include "platform/clock.h"

namespace door {

struct DoorParts;

class Door {
 public:
  // `parts` outlive the door.
  explicit Door(DoorParts& parts) : parts_(parts) {}
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // ---- Output ----
  // A stored name (or any text from outside) exactly as it is: no colour
  // code or macro in it is acted on.
  void ShowLiteral(std::string_view text);
  void PrintLine(const std::string& text, int line_ends = 0);
  void PrintColor(const std::string& text, int beep, int line_ends, int foreground);
  void PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour);
  void NewLines(int n);
  void ClearScreen();
  void MoveCursor(int& row, int& col);
  void MoveCursorTo(int row, int col);
  void Beep();
  // The sysop's local screen only.
  void PrintLocal(const std::string& text, int line_end);
  void SetLocalColor(int foreground, int background);
  // Sends what has been gathered for the caller now.
  void Flush();

  // ---- Waits ----
  std::string InputField(const std::string& prompt, int lines, int maximum, int colour);
  std::string WaitForKey(bool discard_waiting, bool arrows = false);
  void WaitSeconds(double n);
  // The one wait, at most `max_seconds`; `wake_fd` also wakes it.
  void Idle(double max_seconds, bool for_key = false, int wake_fd = -1);
  // Before a file is written or read for the visit: flushes, and ends the
  // visit here when a reason to end has been recorded, so that a visit that
  // has ended changes no file.
  // The log's lines held since start-up are written then.
  void FlushBeforeFileWork();
  // Flushes, and ends the visit here when a reason to end has been
  // recorded (a hang-up, SIGTERM, the time up): what every wait does first.
  void AtWait();
  // One byte the caller has typed, or "" when none is waiting.
  std::string RemoteKey();

  // ---- The caller's line ----
  // A caller who came straight to the door over Telnet (no BBS negotiated
  // first): the door offers to echo, to send without go-aheads and in eight
  // bits. Nothing on other lines.
  void OfferTelnetOptions();
  // The caller's terminal speaks UTF-8 (or code page 437) from now on.
  void SetLineUtf8(bool on);

  // ---- Prompts and the caller's time ----
  // A page prompt or text filter (prompts.h) by name, on `in`; its result.
  std::string MorePrompt(const std::string& op, const std::string& in = "");
  float ComputeMinutesLeft();
  void TimeWarnings(float minutes);

  // ---- The end ----
  [[noreturn]] void CloseDoor();
  // Ends a call before the visit begins: `to_caller` (one line, when not
  // empty) goes to the caller, then after `delay` seconds (cut short by a
  // hang-up or SIGTERM) the line is closed; the log says `why`. Nothing of
  // the game's files is touched.
  [[noreturn]] void RefuseCall(const std::string& to_caller, const std::string& why, double delay);
  // What the game has to put away should the door close under it (a lost
  // carrier, SIGTERM, the time up, the inactivity limit, F8): run once at
  // the start of the close sequence, before the goodbye. Its waits return
  // at once and its output goes where the goodbye's would. The game clears
  // it (an empty task) once nothing is left to put away.
  void SetBeforeClose(std::function<void()> task);
  // Why the door is about to close, for the log's last line; the first
  // reason given wins.
  void SetEndReason(const std::string& why);
  // True once SIGTERM asked the door to close: waits no longer wait.
  bool Terminating() const;
  bool Closing() const;
  // Why the door is to end, recorded where it was found and not yet acted on.
  EndReason PendingEnd() const;

  // ---- What the run knows ----
  DoorSession& Session();
  platform::Clock& Clock();
  const CommandLine& Options() const;
  // The configuration file's lines from the fifth on, until CloseConfig.
  ConfigLines& Config();
  void CloseConfig();
  // Every part of the program logs through this: Log().Log("...") for an
  // event, Log().Error("...") for a failure the sysop must hear of.
  SysopLog& Log();

 private:
  DoorParts& parts_;
};

}  // namespace door
