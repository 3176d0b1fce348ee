// The door object itself: its parts put together, and everything put back
// at the end.
#include "door/door.h"

#include <cstdio>

#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"

namespace door {

Door::Door(platform::Clock& clock)
    : clock_(clock),
      log_(clock),
      screen_(std::make_unique<drivers::LocalScreen>()),
      output_(*screen_, session_),
      link_(clock, session_, *screen_, output_, ending_),
      writer_(clock, session_, *screen_, output_, ending_, link_),
      time_(clock, session_),
      texts_(clock, session_, writer_, time_, ending_),
      sysop_(clock, session_, *screen_, ending_, options_, {texts_, writer_, link_}),
      close_(
          clock, session_, ending_, {texts_, writer_, output_, link_, log_},
          [this] { WriteDropFile(); }, [this] { RestoreEverything(); }),
      input_(clock, session_, *screen_, ending_, {texts_, writer_, link_, time_, sysop_, close_}),
      prompts_(clock, input_) {
  link_.OnTerminalClosed([this] {
    log_.Log("the local terminal hung up: the sysop's view is gone, the call goes on");
  });
}

Door::~Door() {
  RestoreEverything();
}

void Door::RestoreEverything() {
  link_.Restore();
  log_.Release();
  log_.FlushDeferred();
}

void Door::AttachConsole(std::unique_ptr<drivers::LocalConsole> console) {
  link_.AttachConsole(std::move(console));
}

void Door::AttachLine(std::unique_ptr<drivers::SerialDriver> line) {
  link_.AttachLine(std::move(line));
}

void Door::SetUpLocalScreen() {
  int err = 0;
  screen_->WinDefine(1, 0, 1, 1, 23, 80, err);
  screen_->WinSetAnsi(1, err);
  screen_->WinDefine(2, 0, 24, 1, 25, 80, err);
  screen_->WinSetAnsi(2, err);
}

void Door::FatalStartup(const std::vector<std::pair<std::string, int>>& shown,
                        const std::string& advice) {
  std::vector<std::pair<std::string, int>> lines = shown;
  if (!advice.empty()) lines.push_back({advice, 14});
  ending_.MarkClosing();  // a SIGTERM now must not start a close of a door never opened
  output_.Clear();
  // Shown on the local screen where there is one, and on standard error
  // (the BBS's log when there is no local terminal; it never reaches a
  // caller on standard output). Standard error is written once the local
  // terminal has been given back, so the text is not lost under the view.
  if (link_.LocalTerminal()) {
    for (const auto& [text, colour] : lines) {
      writer_.SetLocalColor(colour, 0);
      writer_.PrintLocal(text, 1);
    }
    link_.Console()->Show(*screen_);
    input_.WaitSeconds(2);  // readable for a moment before the view goes
  }
  std::string event;
  for (const auto& line : shown) event += (event.empty() ? "" : " ") + line.first;
  log_.Log("error: " + event);
  if (!advice.empty()) log_.Log(advice);
  log_.Log("end: start-up failed");
  RestoreEverything();
  for (const auto& line : lines) std::fprintf(stderr, "%s\n", line.first.c_str());
  std::fflush(stderr);
  throw DoorExit{};
}

}  // namespace door
