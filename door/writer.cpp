// What the door writes (door/writer.h): texts with colour codes and macros,
// line ends, clearing, cursor placing, colours, the bell, the rubbing out of
// a prompt, the status line.
#include "door/writer.h"

#include <algorithm>
#include <string_view>

#include "door/caller_link.h"
#include "door/status_line.h"
#include "drivers/local_screen.h"

namespace door {

namespace {

constexpr char kEsc = '\x1b';

// The value of one hexadecimal digit of a colour code: 0-9, A-F and a-f;
// anything else counts as 0.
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

// What ShowText does with each piece of the grammar.
struct Writer::TextSink {
  Writer& out;

  void Text(std::string_view run) { out.SendBoth(run); }
  void Colour(int background, int foreground) {
    out.SendRemote(out.SetColor(foreground, background));
  }
  // The three attribute codes change the local attribute only; the caller's
  // terminal gets the matching SGR (none for a plain-text caller). "Normal"
  // resets and then restates the current colours.
  void Blink() {
    out.SetLocalColor(out.foreground_ + 16, out.background_);
    if (out.session_.Graphics != GraphicsMode::kPlain)
      out.SendRemote(std::string{kEsc, '[', '5', 'm'});
  }
  void Inverse() {
    out.SetLocalColor(out.background_, out.foreground_);
    if (out.session_.Graphics != GraphicsMode::kPlain)
      out.SendRemote(std::string{kEsc, '[', '7', 'm'});
  }
  void Normal() {
    out.SetLocalColor(out.foreground_, out.background_);
    if (out.session_.Graphics != GraphicsMode::kPlain)
      out.SendRemote(std::string{kEsc, '[', '0', 'm'} +
                     AnsiColor(out.foreground_, out.background_));
  }
  void Macro(std::string_view macro) {
    // A macro may wait (@MORE@, @WAIT@): that wait leaves acting on a
    // reason to end to the wait outside this text.
    ++out.macro_depth_;
    std::string value = out.hooks_.macro ? out.hooks_.macro(std::string(macro)) : std::string();
    --out.macro_depth_;
    out.SendBoth(value);
  }
};

void Writer::ShowText(const std::string& text) {
  if (Muted()) return;
  StatusLine();
  TextSink sink{*this};
  ReadColourCodes(text, sink);
}

void Writer::ShowLiteral(std::string_view text) {
  if (Muted()) return;
  StatusLine();
  SendBoth(text);
}

void Writer::PrintLine(const std::string& text, int line_ends) {
  ShowText(text);
  if (line_ends > 0) NewLines(line_ends);
}

void Writer::PrintColor(const std::string& text, int beep, int line_ends, int foreground) {
  if (Muted()) return;
  SendRemote(SetColor(foreground, background_));
  if (hooks_.check_time) hooks_.check_time();
  ShowText(text);
  if (beep == 1) Beep();
  if (line_ends > 0) NewLines(line_ends);
}

// The time warnings' own texts: they must not check the time again.
void Writer::PrintColorUnchecked(const std::string& text, int beep, int line_ends, int foreground) {
  if (Muted()) return;
  SendRemote(SetColor(foreground, background_));
  ShowText(text);
  if (beep == 1) Beep();
  if (line_ends > 0) NewLines(line_ends);
}

void Writer::PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour) {
  int c = start_colour;
  for (char ch : text) {
    c = ColorCycle(c);
    PrintColor(std::string(1, ch), 0, 0, c);
  }
  if (line_ends > 0) NewLines(line_ends);
  if (beep == 1) Beep();
}

void Writer::NewLines(int n) {
  for (int i = 0; i < n; ++i) SendBoth("\r\n");
}

void Writer::ClearScreen() {
  if (Muted()) return;
  SetColor(foreground_, background_);
  SendBoth("\f");  // the local window clears on it as the caller's screen does
  // A cleared screen is a new page: it leaves at once (the first bytes of
  // a visit are its first ClearScreen).
  link_.Flush();
  StatusLine();
}

void Writer::MoveCursor(int& row, int& col) {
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

std::string Writer::SetColor(int foreground, int background) {
  if (foreground == -5 || Muted()) return "";
  std::string sequence = AnsiColor(foreground, background);
  SetLocalColor(foreground, background);
  if (session_.Graphics == GraphicsMode::kPlain) sequence.clear();
  foreground_ = foreground;
  background_ = background;
  return sequence;
}

std::string Writer::AnsiColor(int foreground, int background) {
  int intensity = 0;
  if (foreground > 7) {
    intensity = 1;
    foreground -= 8;
  }
  return std::string{kEsc, '['} + std::to_string(intensity) + ";" +
         std::to_string(AnsiColorNumber(foreground)) + ";" +
         std::to_string(AnsiColorNumber(background) + 10) + "m";
}

void Writer::SendRemote(const std::string& text) {
  if (!Muted()) output_.Caller(text);
}

void Writer::SendBoth(std::string_view bytes) {
  if (!Muted()) output_.Both(bytes);
}

void Writer::PrintLocal(const std::string& text, int line_end) {
  if (Muted()) return;
  output_.Local(text);
  if (line_end == 1) output_.Local("\r\n");
}

void Writer::SetLocalColor(int foreground, int background) {
  if (!Muted()) output_.LocalColour(foreground, background);
}

// The caller's terminal always rings; the sysop's only with the page bell on.
void Writer::Beep() {
  if (session_.PageBell) PrintLocal("\a", 0);
  SendRemote("\a");
}

// Rubs out the main window's line from `column` to the cursor: BS, space,
// BS for each position.
void Writer::ErasePromptFrom(int column) {
  int row = 0, col = 0, err = 0;
  screen_.WinGetCursor(1, row, col, err);
  int count = col - column;
  if (count <= 0) return;
  std::string rubout;
  rubout.reserve(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) rubout += "\b \b";
  SendBoth(rubout);
}

void Writer::StatusLine() {
  if (Muted()) return;
  DrawStatusLine(screen_, session_, background_, clock_.Now());
}

}  // namespace door
