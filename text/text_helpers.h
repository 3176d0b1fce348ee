// Pure text and number helpers shared by every layer (no system calls, no
// other layer): the number form used in messages, screens, bulletins and drop
// files, the number value of a text, trimming, fixed widths.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace text {

// A blank (or "-" when negative), then the shortest decimal form: whole
// numbers without a point, up to 7 significant digits for single precision
// and 16 for double, no 0 before the point (" .5").
std::string NumberText(float value);
std::string NumberText(double value);
std::string NumberText(int64_t value);
inline std::string NumberText(int value) {
  return NumberText(static_cast<int64_t>(value));
}
inline std::string NumberText(int16_t value) {
  return NumberText(static_cast<int64_t>(value));
}

// The value of the number at the start of a text: blanks and tabs skipped,
// a sign, digits, a point, an exponent; "&H" reads hexadecimal and "&O"
// octal; 0 when the text does not begin with a number.
double NumberValue(std::string_view text);

// A number from outside (a drop file, the configuration) as an integer of
// type Int: the fraction dropped toward zero, as a cast drops it, and a value
// beyond Int's range held at the nearest end; NaN is 0. A cast alone is
// undefined for a value that does not fit.
template <typename Int>
Int WholeWithin(double value) {
  static_assert(std::numeric_limits<Int>::is_integer);
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  // The largest Int may round up to a double beyond it (2^63 for int64_t),
  // so the top is compared as the power of two just past the range.
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double past_hi = 2.0 * static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1);
  if (value < lo) return std::numeric_limits<Int>::min();
  if (value >= past_hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// The text with every control byte (0 to 31, and 127) replaced by a blank;
// every other byte as it was. For names from outside (drop files, the data
// file), which must never carry an escape sequence to a screen.
std::string BlankControlBytes(std::string_view text);

std::string TrimText(std::string_view text);  // leading and trailing blanks off
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);  // a..z only
// The text without its characters first..last (1-based, inclusive).
std::string DeleteRange(const std::string& text, double first, double last);

// A text of exactly `width` characters: `value` padded with blanks or cut.
// The directory part of a path ("." for a bare name, "/" at the root) and
// the name after its last slash.
std::string DirectoryOf(const std::string& path);
std::string LeafOf(const std::string& path);

std::string FixedWidth(const std::string& value, size_t width);

}  // namespace text
