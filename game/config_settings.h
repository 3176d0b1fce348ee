// The game's lines of the configuration file, read the one way both the
// visit and `cardix --check` read them: line 5 reserved, 6 games a day, 7
// days a visit, 8 and 9 the bulletins' paths, then KEYWORD=value lines.
#pragma once

#include <optional>
#include <string>

namespace game {

// One field of a numbered line: a CR at the end dropped, the value ends at
// a comma, blanks around it trimmed.
std::string SettingField(std::string line);

// A number line as BASIC's VAL reads it, `adjust` applied: the value the
// game uses, and what the sysop should hear when the field is missing, not
// a plain number or not a sensible one ("\"x\" is not a number, 0 used");
// empty when it is fine.
struct NumberSetting {
  float used = 0;
  std::string problem;
};
NumberSetting ReadNumberSetting(const std::string& field, float adjust(float));
// Line 6: above 10 games a day counts as 7.
float GamesPerTurnRule(float n);
// Line 7 as written.
float DaysPerVisitRule(float n);

// "KEYWORD=value" of the lines after the ninth: the keyword in capitals and
// the value as written (a path keeps its case), blanks around both trimmed;
// nothing for a line without "=".
struct KeywordSetting {
  std::string keyword, value;
};
std::optional<KeywordSetting> SplitKeywordSetting(std::string line);

}  // namespace game
