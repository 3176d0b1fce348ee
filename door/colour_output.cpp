// Output to the caller and to the local screen at once: texts with colour
// codes and macros, line ends, clearing, cursor placing, colours, the bell,
// and the carrier check and the waits for room that every send goes through.
#include <algorithm>
#include <string_view>

#include "door/door.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"

namespace door {

namespace {

constexpr char kEsc = '\x1b';

// The value of one hexadecimal digit as BASIC reads "&H" and the character:
// 0-9, A-F and a-f; anything else counts as 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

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
          d1 = HexDigit(c);
          state = State::kColourDigit;
        }
        ++i;
        break;
      case State::kColourDigit:
        sink.Colour(d1, HexDigit(c));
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

// What ShowText does with each piece of the grammar.
struct ShowTextSink {
  Door& door;
  int& depth;

  void Text(std::string_view run) { door.SendBoth(run); }
  void Colour(int background, int foreground) {
    door.SendRemote(door.SetColor(foreground, background));
  }
  // The three attribute codes change the local attribute only; the caller's
  // terminal gets the matching SGR (none for a plain-text caller). "Normal"
  // resets and then restates the current colours.
  void Blink() {
    DoorSession& s = door.Session();
    door.SetLocalColor(s.CurrentForeground + 16, s.CurrentBackground);
    if (s.Graphics != GraphicsMode::kPlain) door.SendRemote(std::string{kEsc, '[', '5', 'm'});
  }
  void Inverse() {
    DoorSession& s = door.Session();
    door.SetLocalColor(s.CurrentBackground, s.CurrentForeground);
    if (s.Graphics != GraphicsMode::kPlain) door.SendRemote(std::string{kEsc, '[', '7', 'm'});
  }
  void Normal() {
    DoorSession& s = door.Session();
    door.SetLocalColor(s.CurrentForeground, s.CurrentBackground);
    if (s.Graphics != GraphicsMode::kPlain)
      door.SendRemote(std::string{kEsc, '[', '0', 'm'} +
                      Door::AnsiColor(s.CurrentForeground, s.CurrentBackground));
  }
  void Macro(std::string_view macro) {
    // A macro may wait (@MORE@, @WAIT@): that wait leaves acting on a
    // reason to end to the wait outside this text.
    ++depth;
    std::string value = door.ExpandMacro(std::string(macro));
    --depth;
    door.SendBoth(value);
  }
};

// The ANSI colour number of PC colours 0..7; other values stay as they are.
int AnsiColorNumber(int colour) {
  static constexpr int kAnsi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  return colour >= 0 && colour <= 7 ? kAnsi[colour] : colour;
}

// The colour after c in the bright cycle 9 -> 11 -> 10 -> 14 -> 12 -> 13 -> 9;
// the other colours stay as they are.
int ColorCycle(int c) {
  static constexpr char kCycle[] = "ABCDEFGHILOKNJMP";
  return c >= 0 && c <= 15 ? kCycle[c] - 'A' : c;
}

}  // namespace

void Door::ShowText(const std::string& text) {
  if (Muted()) return;
  StatusLine();
  ShowTextSink sink{*this, output_depth_};
  ReadColourCodes(text, sink);
}

void Door::PrintLine(const std::string& text, int line_ends) {
  ShowText(text);
  if (line_ends > 0) NewLines(line_ends);
}

void Door::PrintColor(const std::string& text, int beep, int line_ends, int foreground) {
  PrintColorChecked(text, beep, line_ends, foreground, true);
}

// The time warnings print with check_time false: their own text must not
// check the time again.
void Door::PrintColorChecked(const std::string& text, int beep, int line_ends, int foreground,
                             bool check_time) {
  if (Muted()) return;
  SendRemote(SetColor(foreground, session_.CurrentBackground));
  if (check_time) {
    session_.MinutesLeft = ComputeMinutesLeft();
    TimeWarnings(session_.MinutesLeft);
  }
  ShowText(text);
  if (beep == 1) Beep();
  if (line_ends > 0) NewLines(line_ends);
}

void Door::PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour) {
  int c = start_colour;
  for (char ch : text) {
    c = ColorCycle(c);
    PrintColor(std::string(1, ch), 0, 0, c);
  }
  if (line_ends > 0) NewLines(line_ends);
  if (beep == 1) Beep();
}

void Door::NewLines(int n) {
  for (int i = 0; i < n; ++i) SendBoth("\r\n");
}

void Door::ClearScreen() {
  if (Muted()) return;
  session_.LocalWindow = 1;
  SetColor(session_.CurrentForeground, session_.CurrentBackground);
  SendBoth("\f");  // the local window clears on it as the caller's screen does
  // A cleared screen is a new page: it leaves at once (the first bytes of
  // a visit are its first ClearScreen).
  Flush();
  StatusLine();
}

void Door::MoveCursor(int& row, int& col) {
  // AVATAR callers are placed with the ANSI sequence too: their colours go
  // as ANSI already, and every AVATAR terminal reads both.
  if (session_.Graphics == GraphicsMode::kPlain || Muted()) return;
  std::string sequence =
      std::string{kEsc, '['} + std::to_string(row) + ";" + std::to_string(col) + "f";
  // The caller gets the position as asked; the local window's parser clamps
  // it into the window, and the position as shown goes back to the caller.
  row = std::min(row, 23);
  col = std::min(col, 80);
  SendBoth(sequence);
}

std::string Door::SetColor(int foreground, int background) {
  if (foreground == -5 || Muted()) return "";
  std::string sequence = AnsiColor(foreground, background);
  SetLocalColor(foreground, background);
  if (session_.Graphics == GraphicsMode::kPlain) sequence.clear();
  session_.CurrentForeground = foreground;
  session_.CurrentBackground = background;
  return sequence;
}

std::string Door::AnsiColor(int foreground, int background) {
  int intensity = 0;
  if (foreground > 7) {
    intensity = 1;
    foreground -= 8;
  }
  return std::string{kEsc, '['} + std::to_string(intensity) + ";" +
         std::to_string(AnsiColorNumber(foreground)) + ";" +
         std::to_string(AnsiColorNumber(background) + 10) + "m";
}

void Door::SendRemote(const std::string& text) {
  if (!Muted()) output_.Caller(text);
}

void Door::SendBoth(std::string_view bytes) {
  if (!Muted()) output_.Both(bytes);
}

void Door::PrintLocal(const std::string& text, int line_end) {
  if (Muted()) return;
  output_.Local(text);
  if (line_end == 1) output_.Local("\r\n");
}

void Door::SetLocalColor(int foreground, int background) {
  if (!Muted()) output_.LocalColour(foreground, background);
}

// The caller's terminal always rings; the sysop's only with the page bell on.
void Door::Beep() {
  if (session_.PageBell == -1) PrintLocal("\a", 0);
  SendRemote("\a");
}

int Door::CarrierPresent() {
  if (session_.PortSpeed == 1 || !line_) return 1;
  if (line_->CarrierLost()) return 0;
  int err = 0;
  std::array<int, 8> bits = line_->ComModemStatus(static_cast<int>(session_.ComPort), err);
  // A port that is not open has no caller on it to lose.
  if (err != 0) return 1;
  return bits[0] != 0 ? 1 : 0;
}

// The gathered bytes go into the transmit queue in as few pieces as fit
// (the queue refuses a text that does not fit whole), each written at once
// by the driver; when the queue is full the door waits for room. A caller
// who reads nothing loses the line after the driver's stall limit, which
// ends this too.
void Door::Flush() {
  std::string_view out = output_.Gathered();
  if (session_.PortSpeed == 1 || !line_) {
    output_.Clear();
    return;
  }
  const int com = static_cast<int>(session_.ComPort);
  size_t done = 0;
  while (done < out.size()) {
    int sent = 0, queued = 0, err = 0;
    line_->ComTxStatus(com, sent, queued, err);
    if (err != 0 || line_->CarrierLost()) break;
    size_t room = static_cast<size_t>(std::max(0, drivers::kQueueSize - queued));
    if (room == 0) {
      if (terminating_) break;  // closing on SIGTERM: no wait waits any more
      Idle(1.0);
      continue;
    }
    size_t take = std::min(room, out.size() - done);
    line_->ComSend(com, out.substr(done, take), err);
    if (err != 0) break;
    done += take;
  }
  output_.Clear();
  if (!CarrierPresent()) RecordEnd(EndReason::kCarrierLost);
}

void Door::DrainOutput() {
  Flush();
  if (session_.PortSpeed == 1 || !line_) return;
  const int com = static_cast<int>(session_.ComPort);
  for (;;) {
    int sent = 0, queued = 0, err = 0;
    line_->ComTxStatus(com, sent, queued, err);
    if (err != 0 || queued <= 0) return;
    if (!CarrierPresent()) {
      RecordEnd(EndReason::kCarrierLost);
      return;
    }
    if (terminating_) return;
    Idle(1.0);
  }
}

}  // namespace door
