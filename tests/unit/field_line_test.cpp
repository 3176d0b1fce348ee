// Keys into an input field's line: what each does to the line and its echo.
#include "door/field_line.h"

#include <gtest/gtest.h>

#include <string>

namespace door {
namespace {

TEST(FieldLine, Keys) {
  struct Case {
    const char* what;
    std::string line;
    // A std::string rather than a C string, because a key can hold a NUL: the function key row
    // gives its length, 2, or the text would end before its first byte.
    std::string key;
    // Above 0 the longest line allowed, 0 no limit, -1 a single key that replaces the line. With
    // 3, "ab" takes "c" but "abc" refuses "a".
    int maximum;
    FieldKeyResult result;
    std::string line_after, echo;
  };
  // Limits typed characters only: Backspace, DEL and Enter are not in it and still act.
  const std::string allowed = "abc 1";
  using R = FieldKeyResult;
  const Case cases[] = {
      {"a character", "ab", "c", 0, R::kTyped, "abc", "c"},
      {"up to the maximum", "ab", "c", 3, R::kTyped, "abc", "c"},
      {"past the maximum", "abc", "a", 3, R::kIgnored, "abc", ""},
      {"not the field's", "ab", "z", 0, R::kIgnored, "ab", ""},
      {"a NUL byte", "ab", std::string(1, '\0'), 0, R::kIgnored, "ab", ""},
      {"a function key", "ab", std::string("\0D", 2), 0, R::kIgnored, "ab", ""},
      {"nothing", "ab", "", 0, R::kIgnored, "ab", ""},
      {"Backspace", "ab", "\b", 0, R::kErased, "a", "\b \b"},
      {"DEL", "ab", "\x7f", 3, R::kErased, "a", "\b \b"},
      {"Backspace on an empty line", "", "\b", 0, R::kErased, "", ""},
      {"Enter", "ab", "\r", 0, R::kEnter, "ab", ""},
      {"Enter on a full line", "abc", "\r", 3, R::kEnter, "abc", ""},
      {"one key", "", "1", -1, R::kOneKey, "1", "1"},
      {"one key replaces the line", "ab", "c", -1, R::kOneKey, "c", "c"},
      {"one key not the field's", "", "z", -1, R::kIgnored, "", ""},
      {"Enter in a one-key field", "", "\r", -1, R::kEnter, "", ""},
  };
  for (const Case& c : cases) {
    // A copy, since the cases are const and TypeIntoField edits the line in place.
    std::string line = c.line;
    const FieldKey got = TypeIntoField(c.key, line, c.maximum, allowed);
    EXPECT_EQ(got.result, c.result) << c.what;
    EXPECT_EQ(line, c.line_after) << c.what;
    EXPECT_EQ(got.echo, c.echo) << c.what;
  }
}

}  // namespace
}  // namespace door
