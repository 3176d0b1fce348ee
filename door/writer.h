// What the door writes, owned by the Door: bytes, line ends, clearing,
// cursor placing, colours and the colours in use, the bell, the rubbing out
// of a prompt and the sysop's status line. Texts with colour codes and
// macros are read by door/texts.h, which writes them through this.
//
// Contract: every byte goes through Output, to the caller and to the local
// window alike (colours each in its own form), so the two sides cannot
// differ. Nothing here waits but for room in the transmit queue when a
// cleared screen is sent at once; nothing here ends the door or throws;
// while the Ending is muted, nothing is written.
#pragma once

#include <string>
#include <string_view>

#include "door/door_session.h"
#include "door/ending.h"
#include "door/output.h"
#include "door/status_line.h"
#include "platform/clock.h"

namespace drivers {
class LocalScreen;
}

namespace door {

class CallerLink;

class Writer {
 public:
  Writer(platform::Clock& clock, const DoorSession& session, drivers::LocalScreen& screen,
         Output& output, Ending& ending, CallerLink& link)
      : clock_(clock),
        session_(session),
        screen_(screen),
        output_(output),
        ending_(ending),
        link_(link) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The bytes as they are, to both sides: nothing in them is read as a
  // colour code or a macro. For names, which other callers, a BBS or
  // another board chose: "@CITY@" in one would show the viewer's own city.
  void ShowLiteral(std::string_view text);
  void NewLines(int n);
  // A new page: cleared on both sides, and sent to the line at once.
  void ClearScreen();
  // The caller's cursor to (row, col) (no move for a plain-text caller);
  // row and col come back as the local window shows them.
  void MoveCursor(int& row, int& col);
  // The current colours set; returns the caller's SGR ("" for plain text).
  std::string SetColor(int foreground, int background);
  // The colours in use: the last ones set (white on black at the start).
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  static std::string AnsiColor(int foreground, int background);
  // The colour codes' attributes: blink, inverse, and back to normal in
  // the current colours.
  void Blink();
  void Inverse();
  void Normal();
  // Bytes for the caller only.
  void SendRemote(const std::string& text);
  // The same bytes to the caller and, through its ANSI parser, to the
  // local window.
  void SendBoth(std::string_view bytes);
  // For the sysop alone; `line_end` 1 ends the line.
  void PrintLocal(const std::string& text, int line_end);
  void SetLocalColor(int foreground, int background);
  // The caller's terminal always rings; the sysop's only with the page bell on.
  void Beep();
  // Rubs out the main window's line from `column` to the cursor on both
  // sides (ErasePrompt: from column 1).
  void ErasePromptFrom(int column);
  void ErasePrompt() { ErasePromptFrom(1); }
  // Rows 24 and 25 of the local screen brought up to date.
  void StatusLine();

  bool Muted() const { return ending_.Muted(); }

 private:
  platform::Clock& clock_;
  const DoorSession& session_;
  drivers::LocalScreen& screen_;
  Output& output_;
  Ending& ending_;
  CallerLink& link_;
  int foreground_ = 7, background_ = 0;
  door::StatusLine status_line_;
};

}  // namespace door
