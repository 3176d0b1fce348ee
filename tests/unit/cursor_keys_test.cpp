// The caller's cursor keys in the move wait: the bytes after an ESC in,
// the key and the bytes put back out, one line each.
#include "door/cursor_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace door {
namespace {

constexpr std::nullopt_t kNoByte = std::nullopt;

struct Case {
  const char* what;
  std::vector<std::optional<char>> after_esc;  // the last one decides
  std::string key;
  std::string put_back;
};

TEST(CursorKeys, Decode) {
  const std::string esc = "\x1b";
  const Case cases[] = {
      {"ESC [ A up", {'[', 'A'}, "8", ""},
      {"ESC [ B down", {'[', 'B'}, "2", ""},
      {"ESC [ C right", {'[', 'C'}, "6", ""},
      {"ESC [ D left", {'[', 'D'}, "4", ""},
      {"ESC O A up", {'O', 'A'}, "8", ""},
      {"ESC O D left", {'O', 'D'}, "4", ""},
      {"other final", {'[', 'Z'}, esc, "[Z"},
      {"lower case final", {'O', 'a'}, esc, "Oa"},
      {"no sequence", {'x'}, esc, "x"},
      {"ESC ESC", {'\x1b'}, esc, "\x1b"},
      {"ESC alone", {kNoByte}, esc, ""},
      {"ESC [ and nothing more", {'[', kNoByte}, esc, "["},
      {"ESC O and nothing more", {'O', kNoByte}, esc, "O"},
  };
  for (const Case& c : cases) {
    CursorKeyDecoder decoder;
    std::optional<CursorKeyDecoder::Result> result;
    for (size_t i = 0; i < c.after_esc.size(); ++i) {
      result = decoder.Feed(c.after_esc[i]);
      if (i + 1 < c.after_esc.size()) {
        EXPECT_FALSE(result) << c.what << ": decided too early";
      }
    }
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->key, c.key) << c.what;
    EXPECT_EQ(result->put_back, c.put_back) << c.what;
  }
}

}  // namespace
}  // namespace door
