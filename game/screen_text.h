// Placing texts on the caller's screen: the two forms every game screen
// uses, "move there, then PrintLine" and "move there, then PrintColor".
#pragma once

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

// `n` copies of one code page 437 byte.
inline std::string Repeat(int byte, int n) {
  return std::string(static_cast<size_t>(n < 0 ? 0 : n), static_cast<char>(byte));
}

}  // namespace game
