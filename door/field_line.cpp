// Keys into an input field's line (door/field_line.h).
#include "door/field_line.h"

namespace door {

// Enter and erase are tested before the allowed set, so they work whatever characters the field
// takes.
FieldKey TypeIntoField(const std::string& key, std::string& line, int maximum,
                       std::string_view allowed) {
  if (key == "\r") return {FieldKeyResult::kEnter, ""};
  if (key == "\b" || key == "\x7f") {
    if (line.empty()) return {FieldKeyResult::kErased, ""};
    line.pop_back();
    // Backspace only moves the cursor, so a space blanks the character.
    return {FieldKeyResult::kErased, "\b \b"};
  }
  if (key.size() != 1 || allowed.find(key[0]) == std::string_view::npos) return {};
  if (maximum == -1) {
    line = key;
    return {FieldKeyResult::kOneKey, key};
  }
  // With maximum 3, a line of 2 still grows; at 3 the key is ignored.
  if (maximum > 0 && line.size() >= static_cast<size_t>(maximum)) return {};
  line += key;
  return {FieldKeyResult::kTyped, key};
}

}  // namespace door
