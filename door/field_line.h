// The line of an input field as keys are typed into it: which keys it takes,
// what each does to the line, and the bytes that echo it to both screens.
// Pure: the input field (door/input.h) sends the echo and keeps its waits and chat.
#pragma once

#include <string>
#include <string_view>

namespace door {

enum class FieldKeyResult {
  kIgnored,  // not one of the field's characters, or the line is full
  kTyped,    // added to the line
  kErased,   // the last character taken off (Backspace, or DEL as Linux sends it)
  kEnter,    // the line is done
  kOneKey,   // a field of one key without Enter: the line is this key, done
};

struct FieldKey {
  FieldKeyResult result = FieldKeyResult::kIgnored;
  std::string echo;  // for the caller and the local window alike
};

// `key` typed into `line`. `maximum` is the longest line (0 no limit, -1 one
// key without Enter); `allowed` the characters the field takes. A key of
// more than one byte (a function key) is ignored.
FieldKey TypeIntoField(const std::string& key, std::string& line, int maximum,
                       std::string_view allowed);

}  // namespace door
