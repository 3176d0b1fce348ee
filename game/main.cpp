// cardix CONFIGFILE [KEYWORDS...]: one visit, exit code 0 on every path.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/host.h"
#include "game/visit.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  door::SystemClock clock;
  try {
    door::Door door(clock);
    game::RunVisit(door, args);
  } catch (const door::DoorExit&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cardix: %s\n", e.what());
  }
  return 0;
}
