// The pure text filters (door/text_filters.h).
#include "door/text_filters.h"

#include "text/text_helpers.h"

namespace door {

using text::TrimRight;
using text::TrimText;
using text::UpperCase;

namespace {

// The CODE filter's fixed byte, combined with the key into every character.
constexpr unsigned char kCodeMask = 0x5A;

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
char ToUpper(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
char ToLower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// Capitalises names: the first letter and each letter after ".", "'" or a
// space go up, the other letters down. The letter after a separator is not
// looked at again, so "J.R. EWING" becomes "J.R. ewing" (the space after
// the second point is the skipped position).
std::string CapitaliseName(std::string s) {
  s[0] = ToUpper(s[0]);
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.' || c == '\'' || c == ' ') {
      if (i + 1 < s.size()) s[i + 1] = ToUpper(s[i + 1]);
      ++i;
    } else {
      s[i] = ToLower(c);
    }
  }
  return s;
}

// Each character combined by exclusive-or with the key (repeated) and the
// mask; applying it twice with the same key gives the text back.
std::string Scramble(std::string text, const std::string& key) {
  if (key.empty()) return text;
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^
                                static_cast<unsigned char>(key[i % key.size()]) ^ kCodeMask);
  return text;
}

}  // namespace

std::string CapitalisedName(const std::string& in) {
  std::string name = TrimText(in);
  return name.empty() ? "" : CapitaliseName(name);
}

std::optional<std::string> FilterText(std::string_view op_given, const std::string& in,
                                      const std::string& code_key) {
  const std::string op = UpperCase(std::string(op_given));
  const std::string op4 = op.substr(0, 4);
  if (op4 == "LTRI") {
    size_t b = in.find_first_not_of(' ');
    return b == std::string::npos ? "" : in.substr(b);
  }
  if (op4 == "RTRI") return TrimRight(in);
  if (op4 == "UPPE") return UpperCase(in);
  if (op4 == "LOWE") {
    std::string out = in;
    for (char& c : out) c = ToLower(c);
    return out;
  }
  if (op4 == "NAME") return CapitalisedName(in);
  if (op4 == "CODE") return Scramble(in, code_key);
  if (op.substr(0, 11) == "REVERSECHAR") return std::string(in.rbegin(), in.rend());
  if (op.substr(0, 10) == "REVERSEBIT") {
    std::string out = in;
    for (char& c : out) c = static_cast<char>(255 - static_cast<unsigned char>(c));
    return out;
  }
  return std::nullopt;
}

}  // namespace door
