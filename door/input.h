// The door's waits and the caller's keys, owned by the Door: the one-look
// poll of the play loop, the prompted input field, the game's key wait, the
// timed wait, and the one place where a reason to end is acted on.
//
// Contract: every wait flushes the answer first and acts on a recorded
// reason to end (AtWait: the close sequence, which does not return) unless
// the door is already closing or the wait was opened by a text's macro;
// then it returns at once. Between wake-ups the waits watch the inactivity
// limit and the caller's time and keep the status line's clock; the
// sysop's keys (from the local keyboard only) and chat act inside them. A
// byte from the caller is always one key of its own: a 0 byte, or an
// escape sequence that looks like a PC function key, never acts as a sysop
// key. A wait sleeps until its next deadline: the next whole minute (the
// status line's clock, the minutes left and their warnings), the
// inactivity limit, the end of a timed wait, or a second while a chat runs.
#pragma once

#include <string>

#include "door/door_session.h"
#include "door/ending.h"
#include "platform/clock.h"

namespace drivers {
class LocalScreen;
}

namespace door {

class CallerLink;
class CallerTime;
class CloseSequence;
class SysopSide;
class Writer;

class Input {
 public:
  struct Parts {
    Writer& writer;
    CallerLink& link;
    CallerTime& time;
    SysopSide& sysop;
    CloseSequence& close;
  };
  Input(platform::Clock& clock, const DoorSession& session, drivers::LocalScreen& screen,
        Ending& ending, Parts parts)
      : clock_(clock), session_(session), screen_(screen), ending_(ending), parts_(parts) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // One look at both keyboards: a local key first, else a caller's byte
  // ("" when none; also left as the last input).
  std::string PollKey();
  // The prompt in `colour` (and `lines` line ends), then the caller's line
  // typed in InputColor until Enter: `maximum` characters at most (0 no
  // limit), or -1 for one key without Enter; a line end after it unless
  // `line_end` is false. Returns what was typed (also left as the last
  // input); "" when the door is ending.
  std::string InputField(const std::string& prompt, int lines, int maximum, int colour,
                         bool line_end = true);
  // The two page prompts, each an input field of its own (so that it is
  // asked again after a chat) that rubs itself out: "More" gives the
  // caller's answer, "Y", "N" or "C" (anything else counts as "Y").
  std::string MorePrompt();
  void PressAnyKey();
  // The game's key wait: throws away waiting keys when `discard_waiting`,
  // then waits for one key (one byte, or two for a function key). With
  // `arrows`, the caller's ANSI cursor keys and the local arrows come back
  // as "8", "2", "6" and "4".
  std::string WaitForKey(bool discard_waiting, bool arrows = false);
  // Waits until the clock's whole seconds reach those at the start plus n.
  void WaitSeconds(double n);

  // Flushes, then acts on a recorded reason to end. True when the wait
  // should return at once instead of waiting.
  bool AtWait();

  // What the last key wait, poll or input field gave (the line typed, so
  // far, while a field waits).
  const std::string& LastInput() const { return last_input_; }

 private:
  platform::Clock& clock_;
  const DoorSession& session_;
  drivers::LocalScreen& screen_;
  Ending& ending_;
  Parts parts_;
  // One for every field: a field opened inside another (a More prompt of a
  // chat's carried word) types into it too.
  std::string last_input_;
};

}  // namespace door
