// The colour-code grammar of every text for the caller: a reader that
// hands the pieces of a text, in order, to a sink. Pure: what a piece does
// is the sink's (door/texts.h shows a text with it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace door {

namespace colour_codes_detail {

// The value of one hexadecimal digit of a colour code: 0-9, A-F and a-f;
// anything else counts as 0.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace colour_codes_detail

// The colour-code grammar of every text for the caller, read from left to
// right. Only "@" is special; at an "@" the first form that matches wins:
//
//   "@Xb" "@Xi" "@Xn"  blink, inverse, normal (the current colours stay)
//   "@X" d1 d2         background d1, foreground d2, one hexadecimal digit
//                      each; any other character, or one missing at the
//                      end of the text, counts as 0
//   "@@"               nothing
//   "@" name "@"       a text macro, handed on with both "@"
//   "@" c ...          when no further "@" follows: the "@" and c vanish
//                      and the rest of the text is plain
//   any other byte     plain text, control and escape characters included
//
// "X" must be upper case and "b", "i", "n" lower case (a lower-case "b" is
// also a digit; the three-letter form wins). The states:
//
//   state         input          action                      next
//   kGround       not "@"        plain text (a whole run)    kGround
//   kGround       "@"            mark the "@"                kAt
//   kAt           "X"                                        kColour
//   kAt           "@"            nothing                     kGround
//   kAt           other          a macro begins at the "@"   kMacro
//   kColour       "b" "i" "n"    blink, inverse, normal      kGround
//   kColour       other          d1 := its digit value       kColourDigit
//   kColourDigit  any            colour d1 on digit value    kGround
//   kMacro        "@"            the macro                   kGround
//   kMacro        other          (part of the name)          kMacro
//
// At the end of the text: kAt gives nothing, kColour colour 0 on 0,
// kColourDigit colour 0 on d1, kMacro the text after the "@" and the
// character that followed it, as plain text.
//
// The sink receives Text(run), Colour(background, foreground), Blink(),
// Inverse(), Normal() and Macro(text with both "@") in the order of the text.
template <class Sink>
void ReadColourCodes(std::string_view text, Sink& sink) {
  enum class State { kGround, kAt, kColour, kColourDigit, kMacro };
  State state = State::kGround;
  size_t at = 0;  // position of the "@" that began the current form
  int d1 = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    switch (state) {
      case State::kGround: {
        size_t end = std::min(text.find('@', i), n);
        if (end > i) sink.Text(text.substr(i, end - i));
        i = end;
        if (i < n) {
          at = i++;
          state = State::kAt;
        }
        break;
      }
      case State::kAt:
        state = c == 'X' ? State::kColour : c == '@' ? State::kGround : State::kMacro;
        ++i;
        break;
      case State::kColour:
        if (c == 'b') {
          sink.Blink();
          state = State::kGround;
        } else if (c == 'i') {
          sink.Inverse();
          state = State::kGround;
        } else if (c == 'n') {
          sink.Normal();
          state = State::kGround;
        } else {
          d1 = colour_codes_detail::HexDigit(c);
          state = State::kColourDigit;
        }
        ++i;
        break;
      case State::kColourDigit:
        sink.Colour(d1, colour_codes_detail::HexDigit(c));
        state = State::kGround;
        ++i;
        break;
      case State::kMacro: {
        size_t close = text.find('@', i);
        if (close == std::string_view::npos) {
          i = n;  // no closing "@": the end of text decides
        } else {
          sink.Macro(text.substr(at, close - at + 1));
          i = close + 1;
          state = State::kGround;
        }
        break;
      }
    }
  }
  switch (state) {
    case State::kGround:
    case State::kAt:
      break;
    case State::kColour:
      sink.Colour(0, 0);
      break;
    case State::kColourDigit:
      sink.Colour(d1, 0);
      break;
    case State::kMacro:
      if (at + 2 < n) sink.Text(text.substr(at + 2));
      break;
  }
}

}  // namespace door
