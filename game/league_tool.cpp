// --league-import and --league-status.
#include "game/league_tool.h"

#include <cstdio>

#include "door/sysop_log.h"
#include "game/league.h"
#include "game/league_config.h"

namespace game {

// Takes exactly a command and a league file. args must hold at least the command, as the usage
// line prints args[0] even when the count is wrong.
int RunLeagueTool(const std::vector<std::string>& args, platform::Clock& clock) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: cardix %s LEAGUEFILE\n", args[0].c_str());
    return 1;
  }
  // Runs before the league file is read, so a file ReadLeagueConfig would reject does not stop it
  // here.
  if (args[0] == "--league-keygen") return MakeLeagueKey(args[1]);
  std::string error;
  auto config = ReadLeagueConfig(args[1], error);
  if (!config) {
    std::fprintf(stderr, "cardix: %s\n", error.c_str());
    return 1;
  }
  // Refusals go to the board's log (and to standard error, for cron's mail).
  door::SysopLog log(clock);
  log.SetPath(config->home + "/" + door::SysopLog::kDefaultPath);
  // The sink refers to the local log, so both returns below clear it before log is destroyed.
  SetLeagueLogSink([&log](const std::string& line) { log.Error("league: " + line); });
  League league(*config, clock);
  if (args[0] == "--league-status") {
    for (const std::string& line : league.StatusLines()) std::printf("%s\n", line.c_str());
    SetLeagueLogSink(nullptr);
    return 0;
  }
  // Any command not matched above ends up here, not just --league-import.
  LeagueRun run = league.Sync();
  std::printf(
      "league %s: %d packets taken, %d refused, %d copies, %d sent, %d waiting for the outbound\n",
      config->league.c_str(), run.taken, run.refused, run.duplicates, run.sent, run.pending);
  SetLeagueLogSink(nullptr);
  // Only run.ok sets the exit code; the refused count is just printed.
  return run.ok ? 0 : 1;
}

}  // namespace game
