// `cardix --check CONFIG [KEYWORDS...]`: the set-up read as the door would
// read it, before the first caller: what each line of the configuration
// and each keyword means or why it is refused, the drop file against the
// type chosen, the directories the door writes in (CARDIX.DAT and its lock,
// the log, the bulletins) and the league file. One line per finding.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace game {

struct Finding {
  enum class Kind { kOk, kWarning, kError };
  Kind kind;
  std::string text;
};

// The findings for the words after --check, in the order of the set-up:
// the configuration's lines, the keywords, the drop file, the data file,
// the log, the league. Files are looked at, never written (a probe file of
// the directory check aside).
std::vector<Finding> CheckConfiguration(const std::vector<std::string>& words);

// "ok: ...", "warning: ..." or "error: ...".
std::string FindingLine(const Finding& finding);

// args[0] is "--check". Prints the findings on standard output; exit code
// 0 when every finding is ok, 1 otherwise.
int RunConfigCheck(const std::vector<std::string>& args, platform::Clock& clock);

}  // namespace game
