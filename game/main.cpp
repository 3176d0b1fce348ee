// cardix CONFIGFILE [KEYWORDS...]: one visit, exit code 0 on every path.
// cardix --league-import LEAGUEFILE, --league-status LEAGUEFILE,
// --league-keygen LEAGUEFILE: the league's operator tools (exit code 1 when
// the league file is unusable).
// cardix --init DIR: a new node directory from the samples.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/host.h"
#include "game/league_tool.h"
#include "game/node_init.h"
#include "game/visit.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Asked by a person at a shell, never by a BBS: answered on standard
  // output before anything of the door starts.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
    std::string text =
        args[0] == "--help" ? door::UsageText() : "cardix " + std::string(game::kVersion) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--init") return game::RunNodeInit(args);
  door::SystemClock clock;
  if (!args.empty() && (args[0] == "--league-import" || args[0] == "--league-status" ||
                        args[0] == "--league-keygen"))
    return game::RunLeagueTool(args, clock);
  try {
    door::Door door(clock);
    game::RunVisit(door, args);
  } catch (const door::DoorExit&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cardix: %s\n", e.what());
  }
  return 0;
}
