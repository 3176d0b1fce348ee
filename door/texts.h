// The texts the caller is shown, owned by the Door: a text read for its
// colour codes (door/colour_codes.h) and macros (macros.cpp) and written
// through the Writer, and the caller's time told before a colour text.
//
// Contract: the macros are expanded here, as the text is read, so the
// Writer only writes: a value goes out as it is (nothing in it is read as
// a code), @CLS@ and @BEEP@ are the Writer's, and the two page macros
// (@MORE@, @WAIT@) are asked by the PagePrompts handed in with the text
// (the waits' own, door/input.h), or left out of a text shown without
// them. A colour text first looks at the caller's time: the warnings at 5,
// 3 and 1 minutes, and at none left "Sorry, but your time is up!" and the
// time running out recorded in the Ending. Nothing here waits but the page
// prompts; while the Ending is muted nothing is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/door_session.h"
#include "door/ending.h"
#include "door/time_limits.h"
#include "platform/clock.h"

namespace door {

class CallerTime;
class Writer;

class Texts {
 public:
  // What a text's page macros ask: @MORE@ the More prompt, @WAIT@ the
  // Press-any-key prompt.
  class PagePrompts {
   public:
    virtual void AskMore() = 0;
    virtual void AskWait() = 0;

   protected:
    ~PagePrompts() = default;
  };

  Texts(platform::Clock& clock, const DoorSession& session, Writer& writer, CallerTime& time,
        Ending& ending)
      : clock_(clock), session_(session), writer_(writer), time_(time), ending_(ending) {}
  Texts(const Texts&) = delete;
  Texts& operator=(const Texts&) = delete;

  // A text with colour codes ("@X1E", "@Xb", ...) and macros ("@USER@").
  void ShowText(const std::string& text, PagePrompts* pages = nullptr);
  void PrintLine(const std::string& text, int line_ends = 0, PagePrompts* pages = nullptr);
  // The text in `foreground` on the current background (no foreground: in
  // the colours in use, nothing sent for them), after the time check;
  // `beep` 1 rings after it, then `line_ends` line ends.
  void PrintColor(const std::string& text, int beep, int line_ends, std::optional<int> foreground,
                  PagePrompts* pages = nullptr);
  // Each character in the next colour of the bright cycle after `start_colour`.
  void PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour,
                       PagePrompts* pages = nullptr);

  // The caller's minutes left brought up to date, and what is due at them
  // told (the time check of every colour text, and of every key wait).
  void CheckTime();
  // What is due at `minutes` left told: a warning, or the time up.
  void TimeWarnings(float minutes);

  // The value of a macro that has one ("@USER@", with both "@", upper
  // case); "" for one that acts and for an unknown name.
  std::string MacroValue(std::string_view macro) const;

 private:
  struct Reader;
  void Tell(TimeNotice notice);
  // The time warnings' own texts: they must not check the time again.
  void PrintColorUnchecked(const std::string& text, int beep, int line_ends, int foreground);

  platform::Clock& clock_;
  const DoorSession& session_;
  Writer& writer_;
  CallerTime& time_;
  Ending& ending_;
};

}  // namespace door
