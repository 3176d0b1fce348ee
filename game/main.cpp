// cardix CONFIGFILE [KEYWORDS...]: one visit, exit code 0 on every path.
// The tools, asked by a person at a shell (exit code 1 when something is
// wrong): --check (the set-up), --players, --rename-player and
// --remove-player (CARDIX.DAT), --league-import, --league-status and
// --league-keygen (the league's operator tools), --init DIR (a new node
// directory from the samples), --hash-password (a calling board's hash).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_startup.h"
#include "game/config_check.h"
#include "game/league_tool.h"
#include "game/node_init.h"
#include "game/player_tools.h"
#include "game/visit.h"
#include "platform/clock.h"
#include "platform/password_hash.h"

namespace {

// A tool: its first word, and what runs it (given every word, the tool's
// name first).
struct Tool {
  const char* name;
  int (*run)(const std::vector<std::string>& args, platform::Clock& clock);
};

// --hash-password: reads a password (unseen at a terminal) and prints its
// yescrypt hash, for a calling board's line of the RLOGIN hosts file.
int HashPasswordTool(const std::vector<std::string>& args, platform::Clock&) {
  if (args.size() != 1) {
    std::fputs("usage: cardix --hash-password   (the password is read from standard input)\n",
               stderr);
    return 1;
  }
  std::string password;
  if (!platform::ReadSecretLine(password) || password.empty()) {
    std::fputs("cardix: no password was given\n", stderr);
    return 1;
  }
  std::string hash = platform::HashPassword(password);
  std::fill(password.begin(), password.end(), '\0');
  if (hash.empty()) {
    std::fputs("cardix: the system could not make a yescrypt hash\n", stderr);
    return 1;
  }
  std::printf("%s\n", hash.c_str());
  return 0;
}

const Tool kTools[] = {
    {"--hash-password", HashPasswordTool},
    {"--check", game::RunConfigCheck},
    {"--players", game::RunPlayerTool},
    {"--rename-player", game::RunPlayerTool},
    {"--remove-player", game::RunPlayerTool},
    {"--league-import", game::RunLeagueTool},
    {"--league-status", game::RunLeagueTool},
    {"--league-keygen", game::RunLeagueTool},
    {"--init", [](const std::vector<std::string>& args,
                  platform::Clock&) { return game::RunNodeInit(args); }},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Asked by a person at a shell, never by a BBS: answered on standard
  // output before anything of the door starts.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version")) {
    std::string text =
        args[0] == "--version" ? "cardix " + std::string(game::kVersion) + "\n" : door::UsageText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  platform::SystemClock clock;
  if (!args.empty())
    for (const Tool& tool : kTools)
      if (args[0] == tool.name) return tool.run(args, clock);
  try {
    door::RunDoor(clock, args, [](door::Door& door) { game::RunVisit(door); });
  } catch (const door::DoorExit&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cardix: %s\n", e.what());
  }
  return 0;
}
