// NumberText, NumberValue and the trimming helpers.
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace text {
namespace {

TEST(NumberText, Forms) {
  EXPECT_EQ(NumberText(52.0f), " 52");
  EXPECT_EQ(NumberText(0.0f), " 0");
  EXPECT_EQ(NumberText(-5.0f), "-5");
  EXPECT_EQ(NumberText(0.5f), " .5");
  EXPECT_EQ(NumberText(-0.5f), "-.5");
  EXPECT_EQ(NumberText(1.25f), " 1.25");
  EXPECT_EQ(NumberText(0.1f), " .1");
  EXPECT_EQ(NumberText(8), " 8");
  EXPECT_EQ(NumberText(static_cast<int16_t>(-1)), "-1");
  EXPECT_EQ(NumberText(2400.0), " 2400");
  EXPECT_EQ(NumberText(0.1), " .1");
  // Whole numbers up to the last below 1e15 are written out, larger ones
  // as printf has them; the most negative integer keeps its digits.
  EXPECT_EQ(NumberText(999999999999999.0), " 999999999999999");
  EXPECT_EQ(NumberText(1e15), " 1000000000000000");
  EXPECT_EQ(NumberText(1e16), " 1e+16");
  EXPECT_EQ(NumberText(-0.0), " 0");
  EXPECT_EQ(NumberText(INT64_MIN), "-9223372036854775808");
}

TEST(NumberValue, LeadingNumberOrZero) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12abc", 12},  {"  7", 7},     {"abc", 0},
      {"", 0},        {"-3.5", -3.5}, {"1 2", 12},
      {"&H2F8", 760}, {"&hff", 255},  {"2400 BAUD,N,8,1", 2400},
      {"1e2", 100},   {".5", 0.5},    {"+4", 4},
      {"-", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumberValue(c.text), c.value) << c.text;
}

// Hexadecimal and octal words of any length have a defined value: held at
// the largest signed 64-bit value once they pass it.
TEST(NumberValue, LongHexAndOctalWordsSaturate) {
  constexpr double kMax = 9223372036854775807.0;
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"&H8000", -32768},            // a 16-bit word
      {"&H7FFFFFFFFFFFFFFF", kMax},  // 16 digits, the largest that fits
      {"&H8000000000000000", kMax},  // 16 digits, one more
      {"&HFFFFFFFFFFFFFFFF", kMax},
      {"&H123456789ABCDEF0123456789", kMax},  // many more digits
      {"&O777777777777777777777777", kMax},   // 24 octal digits
      {"&O17", 15},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumberValue(c.text), c.value) << c.text;
}

TEST(TextHelpers, BlankControlBytes) {
  EXPECT_EQ(BlankControlBytes(std::string("A\0B\x1b[6n\x07\x08\r\n\x7f\x80\xff Z", 16)),
            std::string("A B [6n     \x80\xff Z"));
  EXPECT_EQ(BlankControlBytes("JOHN   SMITH"), "JOHN   SMITH");
}

TEST(TextHelpers, TrimAndDeleteRange) {
  EXPECT_EQ(TrimText("  a b  "), "a b");
  EXPECT_EQ(TrimText("   "), "");
  EXPECT_EQ(TrimRight("ab  "), "ab");
  EXPECT_EQ(UpperCase("aZ\x82"), "AZ\x82");
  EXPECT_EQ(DeleteRange("abcdef", 2, 3), "adef");
  EXPECT_EQ(DeleteRange("abcdef", 0, 2), "cdef");
  EXPECT_EQ(DeleteRange("abcdef", 5, 99), "abcd");
  EXPECT_EQ(DeleteRange("abc", 1, 3), "");
}

}  // namespace
}  // namespace text
