// A door for tests: the parts built as start-up builds them, the game's
// Door over them, start-up's steps, and every part in reach. A TestDoor is
// a door::Door, so it goes wherever the game takes one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_parts.h"
#include "door/door_startup.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "platform/clock.h"

namespace testing_support {

// The parts go first and are destroyed last: the door and the steps only
// lean on them.
struct TestDoorParts {
  explicit TestDoorParts(platform::Clock& clock) : parts(clock) {}
  door::DoorParts parts;
};

class TestDoor : private TestDoorParts, public door::Door {
 public:
  explicit TestDoor(platform::Clock& clock)
      : TestDoorParts(clock), door::Door(parts), startup_(parts) {}

  door::DoorParts& Parts() { return parts; }
  door::Writer& Out() { return parts.writer; }
  door::Input& In() { return parts.input; }
  door::CallerLink& Link() { return parts.link; }
  door::CallerTime& Time() { return parts.time; }
  door::Texts& Text() { return parts.texts; }
  door::Prompts& Prompt() { return parts.prompts; }
  door::SysopSide& Sysop() { return parts.sysop; }
  door::Ending& End() { return parts.ending; }
  drivers::LocalScreen& Screen() { return *parts.screen; }
  void ShowText(const std::string& text) { parts.input.ShowText(text); }

  // Start-up, whole or a step at a time.
  door::Startup& Start() { return startup_; }
  void DoorStartup(const std::vector<std::string>& args) { startup_.Run(args); }
  void SetUpLocalScreen() { startup_.SetUpLocalScreen(); }
  void ReadDropFile(const std::string& irq, const std::string& addr) {
    startup_.ReadDropFile(irq, addr);
  }
  void OpenCommPort(const std::string& irq, const std::string& addr) {
    startup_.OpenCommPort(irq, addr);
  }
  drivers::LineOptions ChooseLine() const { return startup_.ChooseLine(); }
  void AttachConsole(std::unique_ptr<drivers::LocalConsole> console) {
    startup_.AttachConsole(std::move(console));
  }
  void AttachLine(std::unique_ptr<drivers::SerialDriver> line) {
    startup_.AttachLine(std::move(line));
  }
  void SetOptions(const door::CommandLine& options) { parts.options = options; }
  void StartCallerTime() { parts.time.Start(); }
  void WriteDropFile() { parts.WriteDropFile(); }

 private:
  door::Startup startup_;
};

}  // namespace testing_support
