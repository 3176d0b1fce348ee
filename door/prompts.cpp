// MorePrompt (door/prompts.h), one entry for the page prompts ("More",
// "Press any key") and the text filters chosen by name.
#include "door/prompts.h"

#include "door/input.h"
#include "door/text_filters.h"
#include "platform/files.h"
#include "text/text_helpers.h"

namespace door {

using text::NumberText;
using text::UpperCase;

std::string Prompts::MorePrompt(const std::string& op_given, const std::string& in) {
  const std::string op4 = UpperCase(op_given).substr(0, 4);
  if (op4 == "DAYO") return NumberText(clock_.Now().weekday + 1);  // 1 Sunday .. 7 Saturday
  if (op4 == "MORE") return input_.MorePrompt();
  if (op4 == "PRES") {
    input_.PressAnyKey();
    return "";
  }
  if (op4 == "EXIS") return platform::CanOpenForReading(in) ? "Y" : "N";
  return FilterText(op_given, in, code_key_).value_or("");
}

}  // namespace door
