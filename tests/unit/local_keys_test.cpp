// The sysop's keys as PC keys: curses events in, keys out, one line each.
#include "drivers/local_keys.h"

// Must stand before the include: it keeps curses from defining macros with everyday names such as
// move, clear and erase, which would rewrite the same names in the headers that follow.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace drivers {
namespace {

// Events written as text: each character one event, and function keys
// put in with F().
struct Events {
  std::vector<KeyEvent> list;
  // The default empty text lets a case start with no events and go on with F or Wide. Each adder
  // returns the object itself, so calls chain in typing order.
  Events(const char* text = "") { Add(text); }
  Events& Add(const std::string& text) {
    // Going through unsigned char keeps a byte such as 0xE9 from turning into a huge value by sign
    // extension. Text ends at a NUL, so that event can only be added with Wide(0).
    for (unsigned char c : text) list.push_back({false, c});
    return *this;
  }
  Events& F(int code) {
    // The flag tells key codes from characters, whose numbers overlap: KEY_UP is 0x103, which is
    // also the code point of a letter.
    list.push_back({true, static_cast<wint_t>(code)});
    return *this;
  }
  Events& Wide(wint_t c) {
    list.push_back({false, c});
    return *this;
  }
};

std::string X(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

struct Case {
  const char* what;
  Events events;
  std::vector<std::string> keys;
  // Rows that leave this out get true. It decides what 0xE1 means: in an eight-bit locale it is
  // 0x61, the letter a, with the meta bit set, so Alt-A with scan code 30; in UTF-8 it is the
  // accented letter, byte 0xA0 in code page 437.
  bool utf8 = true;
};

TEST(LocalKeys, Decode) {
  const std::string esc = "\x1b";
  // The rows also fix what happens when input stops halfway. ESC and "[" alone come out as two
  // keys, but once a parameter has followed, the unfinished sequence is dropped and the event that
  // cut it short is decoded afresh: ESC [ 1 and then ESC [ B gives only Down, 80. In "ESC digit"
  // the literal is split because a hex escape would otherwise swallow the 5.
  const Case cases[] = {
      // Characters.
      {"letter", Events("a"), {"a"}},
      {"CR is Enter", Events("\r"), {"\r"}},
      {"LF is Enter", Events("\n"), {"\r"}},
      {"BS", Events("\b"), {"\b"}},
      {"DEL is Backspace", Events("\x7f"), {"\b"}},
      {"Ctrl+Space is nothing", Events().Wide(0), {}},
      {"Ctrl-A", Events("\x01"), {"\x01"}},
      {"e acute", Events().Wide(0xE9), {"\x82"}},
      {"a glyph of the control range", Events().Wide(0x2665), {}},
      {"meta key, eight-bit", Events().Wide(0xE1), {X(30)}, false},
      {"a acute, UTF-8", Events().Wide(0xE1), {"\xA0"}},
      // Curses function keys.
      {"F1", Events().F(KEY_F(1)), {X(59)}},
      {"F10", Events().F(KEY_F(10)), {X(68)}},
      {"F11", Events().F(KEY_F(11)), {X(133)}},
      {"F12", Events().F(KEY_F(12)), {X(134)}},
      {"up", Events().F(KEY_UP), {X(72)}},
      {"keypad home", Events().F(KEY_A1), {X(71)}},
      {"keypad centre", Events().F(KEY_B2), {X(76)}},
      {"back tab", Events().F(KEY_BTAB), {X(15)}},
      {"backspace key", Events().F(KEY_BACKSPACE), {"\b"}},
      {"enter key", Events().F(KEY_ENTER), {"\r"}},
      {"unknown function key", Events().F(KEY_F(20)), {}},
      // ESC and Alt.
      {"ESC alone", Events("\x1b"), {esc}},
      {"two ESCs", Events("\x1b\x1b"), {esc, esc}},
      {"Alt-X", Events("\x1bx"), {X(45)}},
      {"Alt-N upper case", Events("\x1bN"), {X(49)}},
      {"Alt-O at the end", Events("\x1bO"), {X(24)}},
      {"Alt-O then a function key", Events("\x1bO").F(KEY_UP), {X(24), X(72)}},
      {"ESC digit",
       Events("\x1b"
              "5"),
       {esc, "5"}},
      {"ESC then a function key", Events("\x1b").F(KEY_UP), {esc, X(72)}},
      {"ESC [ at the end", Events("\x1b["), {esc, "["}},
      {"ESC [ then a function key", Events("\x1b[").F(KEY_UP), {esc, "[", X(72)}},
      // Sequences.
      {"CSI up", Events("\x1b[A"), {X(72)}},
      {"SS3 left", Events("\x1bOD"), {X(75)}},
      {"CSI home", Events("\x1b[H"), {X(71)}},
      {"SS3 end", Events("\x1bOF"), {X(79)}},
      {"SS3 F1", Events("\x1bOP"), {X(59)}},
      {"SS3 F4", Events("\x1bOS"), {X(62)}},
      {"CSI P is no F1", Events("\x1b[P"), {}},
      {"Linux F1", Events("\x1b[[A"), {X(59)}},
      {"Linux F5", Events("\x1b[[E"), {X(63)}},
      {"Linux other", Events("\x1b[[Z"), {}},
      {"Linux cut short", Events("\x1b[["), {}},
      {"home 1~", Events("\x1b[1~"), {X(71)}},
      {"end 8~", Events("\x1b[8~"), {X(79)}},
      {"insert", Events("\x1b[2~"), {X(82)}},
      {"delete", Events("\x1b[3~"), {X(83)}},
      {"page down", Events("\x1b[6~"), {X(81)}},
      {"F5 15~", Events("\x1b[15~"), {X(63)}},
      {"F6 17~", Events("\x1b[17~"), {X(64)}},
      {"F10 21~", Events("\x1b[21~"), {X(68)}},
      {"F12 24~", Events("\x1b[24~"), {X(134)}},
      {"16~ is nothing", Events("\x1b[16~"), {}},
      {"modifier ignored", Events("\x1b[1;5A"), {X(72)}},
      {"second parameter never counts", Events("\x1b[1;3~"), {X(71)}},
      {"unknown final", Events("\x1b[5x"), {}},
      {"cut short at the end", Events("\x1b[15"), {}},
      {"cut short by a control", Events("\x1b[1\x01"), {"\x01"}},
      {"cut short by ESC", Events("\x1b[1\x1b[B"), {X(80)}},
      {"cut short by a function key", Events("\x1b[1").F(KEY_F(3)), {X(61)}},
      {"keys around a sequence", Events("a\x1b[Bb"), {"a", X(80), "b"}},
  };
  // Each list is decoded in one call, so its end stands for no more input. EXPECT lets the
  // remaining rows run after a mismatch, and the row's name says which one failed.
  for (const Case& c : cases) EXPECT_EQ(DecodeLocalKeys(c.events.list, c.utf8), c.keys) << c.what;
}

}  // namespace
}  // namespace drivers
