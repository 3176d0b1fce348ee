// The sysop's keyboard decoded into PC keys: what curses hands over (a
// character, or a function key it recognised from the terminal's
// description) becomes one byte, or 0 plus the PC scan code for an extended
// key (F1 59 .. F10 68, F11 133, F12 134, arrows 72 up, 80 down, 75 left,
// 77 right, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, keypad
// centre 76, Shift-Tab 15, Alt + letter the letter key's scan code).
//
// The escape sequences a terminal sends for keys its description does not
// name arrive from curses as ESC and the rest one by one; they are decoded
// here by a state machine over the events of one read (ESC, "[", "O",
// parameters, a final byte):
//
//   state     event                     action                    next
//   kGround   ESC                       -                         kEscape
//   kGround   function key              its PC key                kGround
//   kGround   character                 its PC key (below)        kGround
//   kEscape   "["                       -                         kCsi
//   kEscape   "O"                       -                         kSs3
//   kEscape   letter                    Alt + letter              kGround
//   kEscape   other / end               ESC; event again          kGround
//   kCsi      "["                       -                         kLinuxF
//   kCsi      other character           parameters begin          kParams
//   kCsi      function key / end        ESC and "["; event again  kGround
//   kSs3      character                 parameters begin          kParams
//   kSs3      function key / end        Alt-O; event again        kGround
//   kLinuxF   "A".."E"                  F1..F5                    kGround
//   kLinuxF   other character           dropped                   kGround
//   kLinuxF   function key / end        dropped; event again      kGround
//   kParams   digit                     into the first parameter  kParams
//   kParams   ";"                       later parameters ignored  kParams
//   kParams   other 0x20..0x3F          ignored                   kParams
//   kParams   0x40..0x7E                the sequence's key        kGround
//   kParams   anything else / end       dropped; event again      kGround
//
// The sequences known (anything else is dropped):
//   ESC [ A..D / ESC O A..D   arrows       ESC [ H, F / ESC O H, F  home, end
//   ESC O P..S                F1..F4       ESC [ [ A..E             F1..F5 (Linux)
//   ESC [ n ~   1 7 home, 4 8 end, 2 insert, 3 delete, 5 page up, 6 page down,
//               11..15 F1..F5, 17..21 F6..F10, 23 24 F11 F12
// Modifier parameters (ESC [ 1 ; 5 A) are ignored.
//
// A character: CR and LF are Enter ("\r"), BS and DEL Backspace ("\b"), NUL
// (Ctrl+Space) nothing, other ASCII itself; on an eight-bit terminal a byte
// 0x80..0xFF whose low seven bits are a letter is Alt + that letter (a meta
// key); anything else is its code page 437 byte when that lies in the upper
// half, and nothing otherwise (a glyph of the control range must never act
// as a control key).
#pragma once

#include <cwchar>
#include <string>
#include <vector>

namespace drivers {

// One event from curses: a character, or a function key code (KEY_...).
struct KeyEvent {
  bool function = false;
  wint_t code = 0;
};

// The PC keys of the events of one read, in order. `utf8` tells whether the
// terminal speaks UTF-8 (else its characters are single bytes).
std::vector<std::string> DecodeLocalKeys(const std::vector<KeyEvent>& events, bool utf8);

}  // namespace drivers
