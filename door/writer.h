// What the door writes, owned by the Door: texts with colour codes and
// macros, line ends, clearing, cursor placing, colours, the bell, the
// rubbing out of a prompt and the sysop's status line.
//
// Contract: every byte goes through Output, to the caller and to the local
// window alike (colours each in its own form), so the two sides cannot
// differ. Nothing here waits, but for room in the transmit queue when a
// cleared screen is sent at once and for the @MORE@ and @WAIT@ macros (whose
// wait returns at once when a reason to end is recorded); nothing here ends
// the door or throws; while the Ending is muted, nothing is written. A colour text
// first checks the caller's time (the time warnings, Hooks::check_time);
// a macro name is expanded by Hooks::macro.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "door/door_session.h"
#include "door/ending.h"
#include "door/output.h"
#include "platform/clock.h"

namespace drivers {
class LocalScreen;
}

namespace door {

class CallerLink;

class Writer {
 public:
  struct Hooks {
    std::function<void()> check_time;
    std::function<std::string(const std::string&)> macro;
  };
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
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // A text with colour codes ("@X1E", "@Xb", ...) and macros ("@USER@").
  void ShowText(const std::string& text);
  // The bytes as they are, to both sides: nothing in them is read as a
  // colour code or a macro. For names, which other callers, a BBS or
  // another board chose: "@CITY@" in one would show the viewer's own city.
  void ShowLiteral(std::string_view text);
  void PrintLine(const std::string& text, int line_ends = 0);
  // The text in `foreground` on the current background, after the time
  // check; `beep` 1 rings after it, then `line_ends` line ends.
  void PrintColor(const std::string& text, int beep, int line_ends, int foreground);
  // The same without the time check (the time warnings' own texts).
  void PrintColorUnchecked(const std::string& text, int beep, int line_ends, int foreground);
  // Each character in the next colour of the bright cycle after `start_colour`.
  void PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour);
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

  // True while a text's macro runs (and may wait): such a wait leaves
  // acting on a reason to end to the wait outside the text.
  bool InMacro() const { return macro_depth_ > 0; }
  bool Muted() const { return ending_.Muted(); }

 private:
  struct TextSink;

  platform::Clock& clock_;
  const DoorSession& session_;
  drivers::LocalScreen& screen_;
  Output& output_;
  Ending& ending_;
  CallerLink& link_;
  Hooks hooks_;
  int macro_depth_ = 0;
  int foreground_ = 7, background_ = 0;
};

}  // namespace door
