// The text filters a door asks for by name (MorePrompt, door/prompts.h),
// those that are pure functions of their text: trimming, case, names, the
// CODE scrambling and the two reversals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace door {

// The filter that `op` names ("LTRIM", "RTRIM", "UPPER", "LOWER", "NAME",
// "CODE": the first four letters count; "REVERSECHAR", "REVERSEBIT"; in any
// case) on `in`; none when `op` names no pure filter. `code_key` is the
// CODE filter's key ("" leaves the text as it is).
std::optional<std::string> FilterText(std::string_view op, const std::string& in,
                                      const std::string& code_key);

// The NAME filter: the name trimmed and capitalised, "" for a blank one.
std::string CapitalisedName(const std::string& in);

}  // namespace door
