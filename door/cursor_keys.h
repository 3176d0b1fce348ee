// The caller's cursor keys in the game's move wait: ESC [ A..D and ESC O A..D
// (ANSI and VT100 application mode) as the game's cursor digits, for callers
// without a numeric keypad. Only the move wait reads them; everywhere else
// the bytes arrive as they are.
//
// A small state machine, fed the bytes that follow a caller's ESC one at a
// time (or the end of the short wait for them):
//
//   state    input          result                          next
//   kEscape  "[" "O"        -                               kIntro
//   kEscape  other byte     ESC; the byte put back          done
//   kEscape  no byte        ESC                             done
//   kIntro   "A" "B" "C" "D" "8" "2" "6" "4"                done
//   kIntro   other byte     ESC; intro and byte put back    done
//   kIntro   no byte        ESC; the intro put back         done
//
// Bytes put back are read again, in order, as keys of their own.
#pragma once

#include <optional>
#include <string>

namespace door {

class CursorKeyDecoder {
 public:
  struct Result {
    std::string key;       // "8", "2", "6", "4", or ESC
    std::string put_back;  // bytes read that turned out not to be a cursor key
  };
  // The next byte after the ESC, or nothing when none came in time. A result
  // once the sequence is decided; nothing while more bytes are wanted.
  std::optional<Result> Feed(std::optional<char> byte);

 private:
  enum class State { kEscape, kIntro };
  State state_ = State::kEscape;
  char intro_ = 0;
};

}  // namespace door
