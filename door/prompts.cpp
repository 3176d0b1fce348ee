// MorePrompt (door/prompts.h), one entry for the page prompts ("More",
// "Press any key") and the text filters chosen by FilterOp.
#include "door/prompts.h"

#include "door/input.h"
#include "door/writer.h"
#include "platform/files.h"
#include "text/text_helpers.h"

namespace door {

using text::NumberText;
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

void Prompts::MorePrompt(const std::string& op) {
  session_.FilterOp = op;
  MorePrompt();
}

void Prompts::MorePrompt() {
  DoorSession& s = session_;
  s.FilterOp = UpperCase(s.FilterOp);
  const std::string op4 = s.FilterOp.substr(0, 4);
  const std::string& in = s.FilterIn;

  if (op4 == "LTRI") {
    size_t b = in.find_first_not_of(' ');
    s.FilterOut = b == std::string::npos ? "" : in.substr(b);
  } else if (op4 == "RTRI") {
    s.FilterOut = TrimRight(in);
  } else if (op4 == "UPPE") {
    s.FilterOut = UpperCase(in);
  } else if (op4 == "LOWE") {
    std::string out = in;
    for (char& c : out) c = ToLower(c);
    s.FilterOut = out;
  } else if (op4 == "DAYO") {
    s.FilterOut = NumberText(clock_.Now().weekday + 1);  // 1 Sunday .. 7 Saturday
  } else if (op4 == "MORE") {
    // The prompt is the field's own, so that it is shown again after a chat.
    // Each prompt ends by selecting its colour once more, as the door has
    // always sent it before the caller's key.
    s.NoNewLineOnce = true;
    input_.InputField("More [@X0CY@X0E]es, [@X0CN@X0E]o, [@X0CC@X0E]ontinous? @X0E", 0, -1, 14);
    s.LastInput = UpperCase(s.LastInput);
    if (s.LastInput != "Y" && s.LastInput != "N" && s.LastInput != "C") s.LastInput = "Y";
    s.FilterOut = s.LastInput;
    writer_.ErasePrompt();
  } else if (op4 == "PRES") {
    s.NoNewLineOnce = true;
    input_.InputField("                         Press [@X0CANY KEY@X0E] to continue:@X0E", 0, -1,
                      14);
    writer_.ErasePrompt();
  } else if (op4 == "EXIS") {
    s.FilterOut = platform::CanOpenForReading(in) ? "Y" : "N";
  } else if (op4 == "NAME") {
    std::string name = TrimText(in);
    if (!name.empty()) s.FilterOut = CapitaliseName(name);
  } else if (op4 == "CODE") {
    s.FilterOut = Scramble(in, s.CodeKey);
  } else if (s.FilterOp.substr(0, 11) == "REVERSECHAR") {
    s.FilterOut.assign(in.rbegin(), in.rend());
  } else if (s.FilterOp.substr(0, 10) == "REVERSEBIT") {
    std::string out = in;
    for (char& c : out) c = static_cast<char>(255 - static_cast<unsigned char>(c));
    s.FilterOut = out;
  }
}

}  // namespace door
