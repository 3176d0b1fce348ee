// The sysop's keys: curses events to PC keys, and the escape sequences of
// keys the terminal's description does not name.
#include "drivers/local_keys.h"

// Has to come before curses.h, which otherwise defines many of its functions as macros with short
// common names.
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <optional>

#include "drivers/cp437.h"

namespace drivers {

namespace {

// PC scan codes of the keys the door knows as extended keys.
constexpr int kScanF1 = 59;  // F1..F10 are 59..68
constexpr int kScanF11 = 133, kScanF12 = 134;
constexpr int kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
constexpr int kScanHome = 71, kScanEnd = 79, kScanPageUp = 73, kScanPageDown = 81;
constexpr int kScanInsert = 82, kScanDelete = 83, kScanCentre = 76, kScanBackTab = 15;

// Alt + letter: the scan code of the letter's key, or -1.
int AltScan(wint_t c) {
  // Indexed by the letter's place in the alphabet, in either case: 'x' and 'X' are both index 23,
  // which holds 45.
  static constexpr unsigned char kLetters[26] = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
  };
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  return -1;
}

std::string Extended(int scan) {
  // The zero byte needs the counted constructor, since a literal "\0" would give an empty string.
  // F1 becomes the two bytes 0 and 59.
  return std::string(1, '\0') + static_cast<char>(scan);
}

// Curses function keys and the PC key each one is.
struct FunctionKeyEntry {
  int code;
  int scan;  // -1: the key is a character (below)
  char character;
};
// F1 to F10 are absent because FunctionKey computes them. The keypad's corner and centre codes
// share the scan codes of Home, End, the page keys and the centre key.
const FunctionKeyEntry kFunctionKeys[] = {
    {KEY_F(11), kScanF11, 0},      {KEY_F(12), kScanF12, 0},    {KEY_UP, kScanUp, 0},
    {KEY_DOWN, kScanDown, 0},      {KEY_LEFT, kScanLeft, 0},    {KEY_RIGHT, kScanRight, 0},
    {KEY_HOME, kScanHome, 0},      {KEY_A1, kScanHome, 0},      {KEY_END, kScanEnd, 0},
    {KEY_C1, kScanEnd, 0},         {KEY_PPAGE, kScanPageUp, 0}, {KEY_A3, kScanPageUp, 0},
    {KEY_NPAGE, kScanPageDown, 0}, {KEY_C3, kScanPageDown, 0},  {KEY_IC, kScanInsert, 0},
    {KEY_DC, kScanDelete, 0},      {KEY_B2, kScanCentre, 0},    {KEY_BTAB, kScanBackTab, 0},
    {KEY_BACKSPACE, -1, '\b'},     {KEY_ENTER, -1, '\r'},
};

std::optional<std::string> FunctionKey(wint_t code) {
  // These ten scan codes are consecutive, so F5 gives 59 + 4 = 63. F11 and F12 break the run (133,
  // 134) and come from the table.
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10)))
    return Extended(kScanF1 + static_cast<int>(code - KEY_F(1)));
  for (const FunctionKeyEntry& e : kFunctionKeys)
    if (static_cast<wint_t>(e.code) == code)
      return e.scan >= 0 ? Extended(e.scan) : std::string(1, e.character);
  // A function key without an entry yields nothing, and Feed then drops it.
  return std::nullopt;
}

// The keys of complete sequences: introducer, final byte, and for "~" the
// first parameter (0 where it does not matter).
struct SequenceEntry {
  char introducer;  // '[' or 'O', or 0 for both
  unsigned char final_byte;
  int param;
  int scan;
};
constexpr SequenceEntry kSequences[] = {
    {0, 'A', 0, kScanUp},        {0, 'B', 0, kScanDown},      {0, 'C', 0, kScanRight},
    {0, 'D', 0, kScanLeft},      {0, 'H', 0, kScanHome},      {0, 'F', 0, kScanEnd},
    {'O', 'P', 0, kScanF1},      {'O', 'Q', 0, kScanF1 + 1},  {'O', 'R', 0, kScanF1 + 2},
    {'O', 'S', 0, kScanF1 + 3},  {'[', '~', 1, kScanHome},    {'[', '~', 7, kScanHome},
    {'[', '~', 4, kScanEnd},     {'[', '~', 8, kScanEnd},     {'[', '~', 2, kScanInsert},
    {'[', '~', 3, kScanDelete},  {'[', '~', 5, kScanPageUp},  {'[', '~', 6, kScanPageDown},
    {'[', '~', 11, kScanF1},     {'[', '~', 12, kScanF1 + 1}, {'[', '~', 13, kScanF1 + 2},
    {'[', '~', 14, kScanF1 + 3}, {'[', '~', 15, kScanF1 + 4}, {'[', '~', 17, kScanF1 + 5},
    {'[', '~', 18, kScanF1 + 6}, {'[', '~', 19, kScanF1 + 7}, {'[', '~', 20, kScanF1 + 8},
    {'[', '~', 21, kScanF1 + 9}, {'[', '~', 23, kScanF11},    {'[', '~', 24, kScanF12},
};

std::optional<std::string> SequenceKey(char introducer, int param, unsigned char final_byte) {
  for (const SequenceEntry& e : kSequences) {
    if (e.final_byte != final_byte) continue;
    if (e.introducer != 0 && e.introducer != introducer) continue;
    // The parameter counts only for '~': ESC [ 15 ~ is F5, while ESC [ 1 ; 5 A is still plain Up,
    // its modifier ignored.
    if (final_byte == '~' && e.param != param) continue;
    return Extended(e.scan);
  }
  return std::nullopt;
}

// A state machine over one burst of events. Feed appends finished keys to the caller's vector;
// when it returns false, the state has already changed and the same event must be fed again. End
// must follow the last event, or a pending ESC would be lost.
class Decoder {
 public:
  Decoder(bool utf8, std::vector<std::string>& out) : utf8_(utf8), out_(out) {}

  // One event; false when it is to be fed again in the state it left.
  bool Feed(const KeyEvent& e) {
    const wint_t c = e.code;
    switch (state_) {
      case State::kGround:
        if (e.function) {
          if (auto key = FunctionKey(c)) out_.push_back(*key);
        } else if (c == 27) {
          state_ = State::kEscape;
        } else {
          Character(c);
        }
        return true;
      case State::kEscape:
        // Tested before Alt + letter because 'O' is a letter too: ESC O may be Alt-O or the start
        // of a sequence, and only the next event decides.
        if (!e.function && (c == '[' || c == 'O')) {
          state_ = c == '[' ? State::kCsi : State::kSs3;
          return true;
        }
        if (!e.function && AltScan(c) >= 0) {
          out_.push_back(Extended(AltScan(c)));
          state_ = State::kGround;
          return true;
        }
        // The ESC was a key by itself. The event after it is fed again from the ground state, so a
        // second ESC can open a sequence of its own.
        out_.push_back("\x1b");
        state_ = State::kGround;
        return false;
      case State::kCsi:
        // No sequence contains a curses function key, so ESC and '[' count as two typed keys and
        // the function key is decoded afresh.
        if (e.function) {
          out_.push_back("\x1b");
          out_.push_back("[");
          state_ = State::kGround;
          return false;
        }
        // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
        if (c == '[') {
          state_ = State::kLinuxF;
          return true;
        }
        // This character already belongs to the parameters or is the final byte, so it is fed
        // again in the new state instead of being consumed.
        BeginParams('[');
        return false;
      case State::kSs3:
        if (e.function) {
          out_.push_back(Extended(AltScan('O')));
          state_ = State::kGround;
          return false;
        }
        BeginParams('O');
        return false;
      case State::kLinuxF:
        state_ = State::kGround;
        if (e.function) return false;
        // 'C' gives 59 + 2 = 61, which is F3. Another character here is swallowed without a key.
        if (c >= 'A' && c <= 'E') out_.push_back(Extended(kScanF1 + static_cast<int>(c - 'A')));
        return true;
      case State::kParams:
        if (!e.function && c >= '0' && c <= '9') {
          // Digits stop accumulating once the value reaches 1000, so it stays at or below 9999 and
          // a long run of digits cannot overflow the int.
          if (first_param_ && param_ < 1000) param_ = param_ * 10 + static_cast<int>(c - '0');
          return true;
        }
        if (!e.function && c == ';') {
          // Digits of later parameters are consumed but not stored.
          first_param_ = false;
          return true;
        }
        // Other parameter and intermediate bytes, such as '?', are skipped so that they do not
        // appear as typed characters.
        if (!e.function && c >= 0x20 && c <= 0x3F) return true;
        state_ = State::kGround;
        if (!e.function && c >= 0x40 && c <= 0x7E) {
          // A complete sequence that the table lacks is consumed whole and gives no key.
          if (auto key = SequenceKey(introducer_, param_, static_cast<unsigned char>(c)))
            out_.push_back(*key);
          return true;
        }
        return false;  // cut short: what was read of it is dropped
    }
    return true;
  }

  // The end of the read: a sequence cut short there is decided as it stands.
  void End() {
    // Nothing carries over to the next read: a final ESC is the Esc key, ESC O is Alt-O, and a
    // sequence stopped among its parameters gives nothing.
    switch (state_) {
      case State::kEscape:
        out_.push_back("\x1b");
        break;
      case State::kCsi:
        out_.push_back("\x1b");
        out_.push_back("[");
        break;
      case State::kSs3:
        out_.push_back(Extended(AltScan('O')));
        break;
      case State::kGround:
      case State::kLinuxF:
      case State::kParams:
        break;
    }
    state_ = State::kGround;
  }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxF, kParams };

  void BeginParams(char introducer) {
    introducer_ = introducer;
    param_ = 0;
    first_param_ = true;
    state_ = State::kParams;
  }

  void Character(wint_t c) {
    // Both carriage return and line feed count as Enter.
    if (c == 13 || c == 10) {
      out_.push_back("\r");
    } else if (c == 8 || c == 127) {
      out_.push_back("\b");
    } else if (c == 0) {
      // Ctrl+Space: no key of the PC's character set.
    } else if (c < 127) {
      // Control characters pass unchanged as well, so ^C arrives as byte 3. ESC does not get here,
      // because Feed takes it first.
      out_.push_back(std::string(1, static_cast<char>(c)));
    } else if (!utf8_ && c >= 0x80 && c <= 0xFF && AltScan(c & 0x7F) >= 0) {
      out_.push_back(Extended(AltScan(c & 0x7F)));
    } else {
      int byte = UnicodeToCp437(static_cast<char32_t>(c));
      // A result below 128 means no key is stored; the ASCII characters were handled above.
      if (byte >= 128) out_.push_back(std::string(1, static_cast<char>(byte)));
    }
  }

  bool utf8_;
  // Refers to the caller's vector, which must outlive the decoder.
  std::vector<std::string>& out_;
  State state_ = State::kGround;
  char introducer_ = 0;
  int param_ = 0;
  bool first_param_ = true;
};

}  // namespace

// The inner loop repeats an event until it is consumed. It ends because each refusal moves the
// state towards ground, where every event is accepted: after ESC [, another ESC takes three calls.
std::vector<std::string> DecodeLocalKeys(const std::vector<KeyEvent>& events, bool utf8) {
  std::vector<std::string> keys;
  Decoder decoder(utf8, keys);
  for (const KeyEvent& e : events)
    while (!decoder.Feed(e)) {
    }
  decoder.End();
  return keys;
}

}  // namespace drivers
