// What the door writes (door/writer.h): bytes, line ends, clearing, cursor
// placing, colours, the bell, the rubbing out of a prompt, the status line.
#include "door/writer.h"

#include <algorithm>
#include <string_view>

#include "door/caller_link.h"
#include "drivers/local_screen.h"

namespace door {

namespace {

constexpr char kEsc = '\x1b';

// The ANSI colour number of PC colours 0..7; other values stay as they are.
int AnsiColorNumber(int colour) {
  static constexpr int kAnsi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  return colour >= 0 && colour <= 7 ? kAnsi[colour] : colour;
}

// Writes n in decimal at `at` (11 characters at most) and returns the end:
// the sequences below go out before every character of a text in many
// colours, and are built in place rather than from a string per number.
char* PutNumber(char* at, int n) {
  unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  if (n < 0) *at++ = '-';
  char reversed[10];
  int k = 0;
  do {
    reversed[k++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (k > 0) *at++ = reversed[--k];
  return at;
}

}  // namespace

// The three attribute codes change the local attribute only; the caller's
// terminal gets the matching SGR (none for a plain-text caller). "Normal"
// resets and then restates the current colours.
void Writer::Blink() {
  SetLocalColor(foreground_ + 16, background_);
  if (session_.Graphics != GraphicsMode::kPlain) SendRemote(std::string{kEsc, '[', '5', 'm'});
}

void Writer::Inverse() {
  SetLocalColor(background_, foreground_);
  if (session_.Graphics != GraphicsMode::kPlain) SendRemote(std::string{kEsc, '[', '7', 'm'});
}

void Writer::Normal() {
  SetLocalColor(foreground_, background_);
  if (session_.Graphics != GraphicsMode::kPlain)
    SendRemote(std::string{kEsc, '[', '0', 'm'} + AnsiColor(foreground_, background_));
}

void Writer::ShowLiteral(std::string_view text) {
  if (Muted()) return;
  StatusLine();
  SendBoth(text);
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
  char sequence[2 + 11 + 1 + 11 + 1] = {kEsc, '['};
  char* end = PutNumber(sequence + 2, row);
  *end++ = ';';
  end = PutNumber(end, col);
  *end++ = 'f';
  // The caller gets the position as asked; the local window's parser clamps
  // it into the window, and the position as shown goes back to the caller.
  row = std::min(row, 23);
  col = std::min(col, 80);
  SendBoth(std::string_view(sequence, static_cast<size_t>(end - sequence)));
}

std::string Writer::SetColor(int foreground, int background) {
  if (Muted()) return "";
  std::string sequence =
      session_.Graphics == GraphicsMode::kPlain ? std::string() : AnsiColor(foreground, background);
  SetLocalColor(foreground, background);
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
  char sequence[2 + 11 + 1 + 11 + 1 + 11 + 1] = {kEsc, '['};
  char* end = PutNumber(sequence + 2, intensity);
  *end++ = ';';
  end = PutNumber(end, AnsiColorNumber(foreground));
  *end++ = ';';
  end = PutNumber(end, AnsiColorNumber(background) + 10);
  *end++ = 'm';
  return std::string(sequence, end);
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
  int row = 0, col = 0;
  screen_.WinGetCursor(1, row, col);
  int count = col - column;
  if (count <= 0) return;
  std::string rubout;
  rubout.reserve(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) rubout += "\b \b";
  SendBoth(rubout);
}

void Writer::StatusLine() {
  if (Muted()) return;
  status_line_.Draw(screen_, session_, background_, clock_.Now());
}

}  // namespace door
