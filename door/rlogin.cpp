// The RLogin handshake, the hosts file of the calling boards, the stored
// name and the terminal's character set.
#include "door/rlogin.h"

#include <algorithm>

#include "text/text_helpers.h"

namespace door {

using text::TrimRight;
using text::TrimText;
using text::UpperCase;

namespace {

bool SameFolded(std::string_view a, std::string_view b) {
  return UpperCase(a) == UpperCase(b);
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
  // The size test must come first: with a longer `end` the unsigned subtraction would wrap and
  // substr would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The fields of a line apart by blanks or tabs.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    // Skipping the whole run of blanks here means that no empty word is ever stored; a line of
    // blanks gives an empty list.
    size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    words.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

}  // namespace

std::optional<RloginHandshake> ParseRloginHandshake(std::string_view bytes, std::string& why) {
  if (bytes.empty() || bytes[0] != '\0') {
    why = "the handshake does not begin with a zero byte";
    return std::nullopt;
  }
  std::vector<std::string> fields;
  size_t at = 1;
  while (fields.size() < 3) {
    size_t end = bytes.find('\0', at);
    if (end == std::string_view::npos) {
      why = "the handshake ends before its three fields";
      return std::nullopt;
    }
    if (end - at > kRloginFieldMost) {
      why =
          "a field of the handshake is longer than " + std::to_string(kRloginFieldMost) + " bytes";
      return std::nullopt;
    }
    fields.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  // After the loop `at` is one past the third field's zero byte, so it equals the size just when
  // nothing follows. An empty field passes: two zero bytes in a row give "".
  if (at != bytes.size()) {
    why = "bytes follow the handshake's last field";
    return std::nullopt;
  }
  return RloginHandshake{fields[0], fields[1], fields[2]};
}

TaggedName SplitTaggedName(std::string_view server_user) {
  std::string user = TrimText(server_user);
  TaggedName split;
  if (!user.empty() && user[0] == '[') {
    // "[AB] Joe" has close = 3, which gives the tag "AB" and the name "Joe". Without a closing
    // bracket the whole text is the name and `tagged` stays false; "[]Joe" is tagged with an empty
    // tag.
    size_t close = user.find(']');
    if (close != std::string::npos) {
      split.tagged = true;
      split.tag = TrimText(std::string_view(user).substr(1, close - 1));
      split.name = TrimText(std::string_view(user).substr(close + 1));
      return split;
    }
  }
  split.name = user;
  return split;
}

bool IsBoardTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kBoardTagMost) return false;
  return std::all_of(tag.begin(), tag.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// The pointer leads into `boards`, so it holds only as long as this object lives and the vector is
// not changed.
const CallingBoard* RloginHosts::Find(std::string_view tag) const {
  for (const CallingBoard& board : boards)
    if (SameFolded(board.tag, tag)) return &board;
  return nullptr;
}

RloginHosts ParseRloginHosts(const std::vector<std::string>& lines) {
  RloginHosts hosts;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = TrimText(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> words = Words(line);
    // The number counts every line of the file from 1, comments and blank lines included, so that
    // it matches what an editor shows.
    std::string at = "line " + std::to_string(i + 1) + ": ";
    if (words.size() < 2) {
      hosts.problems.push_back(at + "a board needs a tag and a password hash");
      continue;
    }
    if (!IsBoardTag(words[0])) {
      hosts.problems.push_back(at + "\"" + words[0] +
                               "\" is no tag (1 to 8 letters, digits, - or _)");
      continue;
    }
    if (words[1].size() < 2 || words[1][0] != '$') {
      hosts.problems.push_back(at + "the password hash of " + words[0] +
                               " is no crypt(3) hash (make one with cardix --hash-password)");
      continue;
    }
    // Find folds case, so "ab" after "AB" is a repeat too. Were both kept, the second could never
    // be found by its tag.
    if (hosts.Find(words[0])) {
      hosts.problems.push_back(at + "the tag " + words[0] + " is given twice; the first counts");
      continue;
    }
    std::string name;
    // The words from the third on are joined with single blanks, so runs of blanks or tabs in the
    // board's name shrink to one. A line of just tag and hash leaves the name empty.
    for (size_t w = 2; w < words.size(); ++w) name += (w > 2 ? " " : "") + words[w];
    hosts.boards.push_back({words[0], words[1], name});
  }
  return hosts;
}

std::string BoardCallerName(std::string_view name, std::string_view tag) {
  constexpr size_t kStored = 25;
  std::string suffix = " [" + std::string(tag) + "]";
  // A tag of at most 8 characters makes a suffix of at most 11, which leaves 14 or more for the
  // name. This branch guards the subtraction below against wrapping for a longer tag; it drops the
  // leading blank and cuts the tag itself.
  if (suffix.size() >= kStored) return suffix.substr(1, kStored);
  // Trimmed after the cut, since the cut may fall just behind a blank and leave two before the
  // bracket.
  std::string kept = TrimRight(std::string(name.substr(0, kStored - suffix.size())));
  return kept + suffix;
}

bool TerminalSpeaksUtf8(std::string_view terminal) {
  // Without a '/' find gives npos, and substr then takes the whole text.
  std::string type(terminal.substr(0, terminal.find('/')));
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (type == "ansi" || type == "ansi-bbs" || type == "syncterm" || type == "pcansi") return false;
  if (EndsWith(type, "-utf8") || EndsWith(type, "-utf-8")) return true;
  if (StartsWith(type, "xterm") || type == "linux" || StartsWith(type, "linux-")) return true;
  // vt100, vt102, vt220, vt320, vt420, vt525 and their variants (vt100-am).
  return type.size() >= 5 && StartsWith(type, "vt") && type[2] >= '1' && type[2] <= '5' &&
         type[3] >= '0' && type[3] <= '9' && type[4] >= '0' && type[4] <= '9';
}

int TerminalSpeed(std::string_view terminal, int otherwise) {
  size_t slash = terminal.find('/');
  if (slash == std::string_view::npos) return otherwise;
  std::string_view digits = terminal.substr(slash + 1);
  // At most seven digits keeps std::stoi within int, and the digits-only test keeps it from
  // throwing and turns away signs and blanks. "vt100/38400" gives 38400; "vt100/" and
  // "vt100/38400/x" give `otherwise`.
  if (digits.empty() || digits.size() > 7 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    return otherwise;
  int speed = std::stoi(std::string(digits));
  return speed >= 300 && speed <= 4000000 ? speed : otherwise;
}

}  // namespace door
