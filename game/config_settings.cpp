// The game's configuration lines: fields, numbers and keyword lines.
#include "game/config_settings.h"

#include "text/text_helpers.h"

namespace game {

namespace {

// True when the whole field is a number as a sysop writes one: a sign,
// digits, a point and digits.
bool PlainNumber(const std::string& field) {
  // One leading sign is skipped. Two signs, or a sign alone, leave the start at 0, so the sign
  // itself then fails the digit test: "-5" passes, "--5" and "+" do not.
  size_t at = field.find_first_not_of("+-") == 1 ? 1 : 0;
  bool digits = false, point = false;
  for (; at < field.size(); ++at) {
    char c = field[at];
    if (c >= '0' && c <= '9')
      digits = true;
    else if (c == '.' && !point)
      point = true;
    else
      return false;
  }
  return digits;
}

}  // namespace

std::string SettingField(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t comma = line.find(',');
  if (comma != std::string::npos) line.resize(comma);
  return text::TrimText(line);
}

NumberSetting ReadNumberSetting(const std::string& field, float adjust(float)) {
  NumberSetting n;
  const float read = static_cast<float>(text::NumberValue(field));
  // The complaint compares the value before and after `adjust`: "12" under GamesPerTurnRule
  // becomes 7, differs from 12 and reads "out of range, 7 used". A value below 1 is reported too,
  // though it is still the one used.
  n.used = adjust(read);
  const std::string value = text::TrimText(text::NumberText(n.used)) + " used";
  if (field.empty())
    n.problem = "missing, " + value;
  else if (!PlainNumber(field))
    n.problem = "\"" + field + "\" is not a number, " + value;
  else if (n.used != read || n.used < 1)
    n.problem = "\"" + field + "\" is out of range, " + value;
  return n;
}

float GamesPerTurnRule(float n) {
  return n > 10 ? 7.0f : n;
}

float DaysPerVisitRule(float n) {
  return n;
}

std::optional<KeywordSetting> SplitKeywordSetting(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The first "=" splits the line, so the value may itself contain "=". Only the keyword is put in
  // capitals; an empty keyword or value is returned as it is.
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return KeywordSetting{text::UpperCase(text::TrimText(line.substr(0, equals))),
                        text::TrimText(line.substr(equals + 1))};
}

}  // namespace game
