// NumberText, NumberValue, FixedWidth and the trimming helpers.
#include "text/text_helpers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace text {

// The sign is kept apart from the magnitude, so later steps see only digits. NaN and negative zero
// both give " 0"; infinity fails the whole-number test and gives " inf".
static std::string Shortest(double value, int digits) {
  if (std::isnan(value)) return " 0";
  std::string sign = value < 0 ? "-" : " ";
  double mag = std::fabs(value);
  char buf[64];
  // The bound keeps the cast to uint64_t in range. Whole values here ignore the digit limit: a
  // float 16777216 keeps all eight digits, where "%.7g" would give 1.677722e+07.
  if (mag == std::floor(mag) && mag < 1e15) {
    // A whole number is its integer's digits ("%.0f" gives the same).
    auto end = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(mag)).ptr;
    return sign.append(buf, end);
  }
  std::snprintf(buf, sizeof buf, "%.*g", digits, mag);
  std::string s = buf;
  // Only a leading "0." loses its zero: "0.5" becomes ".5", while "0" and "1e-05" stay.
  if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
  return sign + s;
}

std::string NumberText(float value) {
  // Widened to double, 0.1f is about 0.100000001; seven digits round that tail away and give "
  // .1".
  return Shortest(static_cast<double>(value), 7);
}
std::string NumberText(double value) {
  return Shortest(value, 16);
}
std::string NumberText(int64_t value) {
  char buf[32];
  // The magnitude as unsigned: the most negative value has no positive twin.
  const uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  auto end = std::to_chars(buf, buf + sizeof buf, mag).ptr;
  return std::string(value < 0 ? "-" : " ").append(buf, end);
}

// Only characters accepted by the scan reach strtod, so its own forms such as "inf" or "0x10" are
// not read; both give 0.
double NumberValue(std::string_view text) {
  // Blanks inside the number go too: "12 34" reads as 1234.
  std::string s;  // the text without blanks, tabs and line feeds
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    // Read in an unsigned word and held at the largest value a signed
    // 64-bit word takes, so that any number of digits has a defined value.
    constexpr unsigned long long kMax = 0x7FFFFFFFFFFFFFFFull;
    unsigned long long v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      int d;
      char c = s[i];
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        break;
      // An 8 or 9 ends an octal number: "&O18" is 1.
      if (d >= base) break;
      // The division tests whether v * base + d would pass kMax before multiplying. Once v is kMax
      // it stays there.
      v = v > (kMax - static_cast<unsigned>(d)) / static_cast<unsigned>(base) ? kMax : v * base + d;
    }
    // &H8000 to &HFFFF are 16-bit words: &HFFFF is -1.
    if (base == 16 && v >= 0x8000 && v <= 0xFFFF)
      return static_cast<double>(static_cast<long long>(v) - 0x10000);
    // The wrap above goes by value and is for hexadecimal only: &H10000 is 65536 and &O177777 is
    // 65535.
    return static_cast<double>(v);
  }
  size_t i = 0;
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') num += s[i++], digits = true;
  if (i < s.size() && s[i] == '.') {
    num += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') num += s[i++], digits = true;
  }
  if (!digits) return 0;
  // strtod does not know a D exponent, so the letter is rewritten: "1D3" is 1000. An exponent
  // without digits is dropped: "5E+" is 5.
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    std::string exp = "e";
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
    bool exp_digits = false;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') exp += s[j++], exp_digits = true;
    if (exp_digits) num += exp;
  }
  double v = std::strtod(num.c_str(), nullptr);
  // A value too large for a double, such as 1E999, becomes 0.
  return std::isfinite(v) ? v : 0;
}

std::string BlankControlBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, bytes from 128 up would compare below 32 and be blanked without this
    // cast.
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return out;
}

std::string TrimText(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string TrimRight(std::string_view text) {
  size_t e = text.find_last_not_of(' ');
  return e == std::string_view::npos ? "" : std::string(text.substr(0, e + 1));
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string DeleteRange(const std::string& text, double first, double last) {
  long f = static_cast<long>(first), l = static_cast<long>(last);
  long n = static_cast<long>(text.size());
  // Clamping to n keeps substr from throwing when first lies past the end. For "abcdef" with 2 and
  // 4, before is "a", after is "ef".
  std::string before = f <= 1 ? "" : text.substr(0, static_cast<size_t>(std::min(f - 1, n)));
  std::string after = l >= n ? "" : text.substr(static_cast<size_t>(std::max(l, 0L)));
  return before + after;
}

std::string FixedWidth(const std::string& value, size_t width) {
  std::string out = value.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string DirectoryOf(const std::string& path) {
  // A trailing slash counts as the last one: "a/b/" has directory "a/b" and an empty leaf.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace text
