// The caller's cursor-key sequences in the move wait.
#include "door/cursor_keys.h"

namespace door {

namespace {

constexpr char kEsc = 27;

// The game's cursor digit of a final byte, or 0.
char CursorDigit(char final_byte) {
  switch (final_byte) {
    case 'A':
      return '8';
    case 'B':
      return '2';
    case 'C':
      return '6';
    case 'D':
      return '4';
    default:
      return 0;
  }
}

}  // namespace

std::optional<CursorKeyDecoder::Result> CursorKeyDecoder::Feed(std::optional<char> byte) {
  const std::string esc(1, kEsc);
  switch (state_) {
    case State::kEscape:
      if (byte && (*byte == '[' || *byte == 'O')) {
        intro_ = *byte;
        state_ = State::kIntro;
        return std::nullopt;
      }
      return Result{esc, byte ? std::string(1, *byte) : std::string()};
    case State::kIntro: {
      char digit = byte ? CursorDigit(*byte) : 0;
      if (digit != 0) return Result{std::string(1, digit), ""};
      std::string back(1, intro_);
      if (byte) back += *byte;
      return Result{esc, back};
    }
  }
  return Result{esc, ""};
}

}  // namespace door
