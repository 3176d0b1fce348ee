// A door ready for output tests: a fake clock at 10:00:30 on Tuesday
// 5 March 1996, the local windows set up, a scripted local keyboard, and
// (for a remote caller) a line on pipes. The caller has an hour left.
#pragma once

#include <memory>
#include <string>

#include "door/door.h"
#include "platform/clock.h"
#include "tests/support/caller_line.h"
#include "tests/support/door_parts.h"
#include "tests/support/scripted_console.h"

namespace testing_support {

struct OutputHarness {
  enum class Mode { kLocal, kRemote };

  explicit OutputHarness(Mode mode = Mode::kRemote, int graphics = 1,
                         platform::Timestamp start = platform::MakeTimestamp(1996, 3, 5, 10, 0, 30))
      : clock(start), door(clock), script(std::make_shared<ScriptedConsole::Script>()) {
    door.SetUpLocalScreen();
    door.AttachConsole(std::make_unique<ScriptedConsole>(script));
    door::DoorSession& s = door.Session();
    s.BbsType = door::BbsType::kLocal;
    s.Line = mode == Mode::kRemote ? door::LineMode::kRemote : door::LineMode::kLocal;
    s.PortSpeed = mode == Mode::kRemote ? 2400 : 1;
    s.ComPort = 1;
    s.Graphics = door::GraphicsOf(graphics);
    // An hour from the start, as a drop file's 60 minutes give it.
    s.ExpiryMinute = static_cast<float>(start.hour * 60 + start.minute + 60);
    s.TimeStartDate = clock.Date();
    s.MinutesLeft = 60;
    if (mode == Mode::kRemote) caller.Attach(door, clock);
  }

  std::string Received() { return caller.Received(door); }
  // '^' stands for ESC, so that expected bytes read as the sequences do.
  static std::string Esc(std::string s) {
    for (char& c : s)
      if (c == '^') c = '\x1b';
    return s;
  }

  platform::FakeClock clock;
  PipeCaller caller;  // before the door: the door and its line go first
  testing_support::TestDoor door;
  std::shared_ptr<ScriptedConsole::Script> script;
};

}  // namespace testing_support
