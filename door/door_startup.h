// Start-up, the part that sets a run up: it builds the door's parts, reads
// the command line, DoorConfig lines 1 to 4 and the drop file (or asks the
// sysop at the keyboard), opens the caller's line and the local view, and
// hands the game its door. A start-up that cannot go on shows why on the
// local screen (and standard error), logs it and ends the program (DoorExit).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "door/door_session.h"
#include "door/drop_file_formats.h"

namespace drivers {
class LocalConsole;
class SerialDriver;
struct LineOptions;
}  // namespace drivers

namespace door {

struct DoorParts;

// The run: builds the parts on `clock`, starts up from `args` (argv without
// the program name) and hands the game its door in `play`. The local
// terminal and the caller's line are put back however it ends; DoorExit
// passes on to the caller.
void RunDoor(platform::Clock& clock, const std::vector<std::string>& args,
             const std::function<void(Door&)>& play);

// The steps of start-up, on parts already built.
class Startup {
 public:
  explicit Startup(DoorParts& parts) : parts_(parts) {}

  // The whole start-up from `args`: fills the session, sets up the local
  // screen and the line; leaves the configuration file's lines from the
  // fifth on in the parts' config.
  void Run(const std::vector<std::string>& args);

  // Prepares the two local windows before anything is shown.
  void SetUpLocalScreen();
  // The drop file of the session's BbsType (door/drop_file_formats.h) into
  // the session, then the caller's line opened (a remote caller) and the
  // caller's time started.
  void ReadDropFile(const std::string& irq, const std::string& addr);
  // The sysop at the keyboard gives the caller's name and whether to use
  // ANSI; without a terminal the two answers are lines of standard input.
  void LocalLogon();
  void OpenCommPort(const std::string& irq_word, const std::string& addr_word);
  // The line after "Error n opening comm port": the line, why, what to do.
  std::string CommPortLine(int err, int system_error) const;
  // The line a remote caller is on: the inherited socket (SOCKET=n, or a
  // DOOR32.SYS socket), the serial device (SERIAL), or standard I/O.
  drivers::LineOptions ChooseLine() const;
  // The caller's line as the log names it ("standard I/O", "socket 5",
  // "/dev/ttyS0 at 38400", "local").
  std::string LineName() const;
  void AttachConsole(std::unique_ptr<drivers::LocalConsole> console);
  void AttachLine(std::unique_ptr<drivers::SerialDriver> line);
  // A fatal start-up message: local screen (and standard error), then exit.
  // `advice`, when given, is one more line after them, in yellow: the file
  // or line as typed, the system's reason and what to do; it is logged as a
  // line of its own.
  [[noreturn]] void FatalStartup(const std::vector<std::pair<std::string, int>>& lines,
                                 const std::string& advice = "");
  // ---- A call without a drop file (server_call.cpp) ----
  // RLOGIN, TELNET or SSH in place of the drop file: the session filled as
  // a drop file would fill it, the connection found (and for RLOGIN its
  // handshake read and the calling board checked), the line opened, a node
  // taken from the pool and the caller's time started. A call that is
  // refused ends here, with one line to the caller.
  void StartServerCall(const std::string& irq, const std::string& addr);
  // Ends a call before the visit begins: `to_caller` (one line, when not
  // empty) goes to the caller, then after `delay` seconds (cut short by a
  // hang-up or SIGTERM) the line is closed; the log says `why`. Nothing of
  // the game's files is touched.
  [[noreturn]] void RefuseCall(const std::string& to_caller, const std::string& why, double delay);

 private:
  // A drop file refused by its reader, told as the sysop must hear it.
  [[noreturn]] void DropFileRefused(const DropFileRefusal& refusal);

  DoorParts& parts_;
};

}  // namespace door
