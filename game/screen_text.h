// Placing texts on the caller's screen: the two forms every game screen
// uses, "move there, then PrintLine" and "move there, then PrintColor".
#pragma once

#include <algorithm>
#include <string>

#include "door/door.h"

namespace game {

inline void At(door::Door& door, int row, int col, const std::string& text) {
  door.MoveCursorTo(row, col);
  door.PrintLine(text, 0);
}

inline void AtColor(door::Door& door, int row, int col, const std::string& text, int colour) {
  door.MoveCursorTo(row, col);
  door.PrintColor(text, 0, 0, colour);
}

// A stored name at its place in `colour`, shown exactly as it is: nothing
// in it is read as a colour code or a macro.
inline void NameAtColor(door::Door& door, int row, int col, const std::string& name, int colour) {
  door.MoveCursorTo(row, col);
  door.PrintColor("", 0, 0, colour);
  door.ShowLiteral(name);
}

// One line of a colour bulletin on the caller's screen, as a BBS shows the
// file: its codes acted on, and a name's "@" (ColourLineName: "@" and the
// colour restated) shown as an "@" that starts nothing.
inline void ShowColourLine(door::Door& door, const std::string& line, int line_ends) {
  size_t from = 0;
  for (size_t at = line.find("@@X"); at != std::string::npos; at = line.find("@@X", from)) {
    door.PrintLine(line.substr(from, at - from), 0);
    door.ShowLiteral("@");
    from = std::min(at + 5, line.size());
  }
  door.PrintLine(line.substr(from), line_ends);
}

// `n` copies of one code page 437 byte.
inline std::string Repeat(int byte, int n) {
  return std::string(static_cast<size_t>(n < 0 ? 0 : n), static_cast<char>(byte));
}

}  // namespace game
