// The league's operator commands: --league-import (for the mailer's exec
// hook or cron), --league-status and --league-keygen.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace game {

// args[0] is the command, args[1] the league file. Prints to standard
// output; gives the exit code (0, or 1 for a usage or league file error).
int RunLeagueTool(const std::vector<std::string>& args, platform::Clock& clock);

}  // namespace game
