// The door's waits and the caller's keys, owned by the Door: the one-look
// poll of the play loop, the prompted input field with the sysop's chat,
// the game's key wait, the page prompts, the timed wait, the texts whose
// page macros ask here, and the one place where a reason to end is acted on.
//
// Contract: every wait flushes the answer first and acts on a recorded
// reason to end (AtWait: the close sequence, which does not return) unless
// the door is already closing or the wait was opened by a text's page
// macro; then it returns at once. The input field and the key wait are one
// wait (RunWait) with a key handler each: between wake-ups it watches the
// inactivity limit and the caller's time and keeps the status line's
// clock; the sysop's keys (from the local keyboard only) and chat act
// inside it. A byte from the caller is always one key of its own: a 0
// byte, or an escape sequence that looks like a PC function key, never
// acts as a sysop key. A wait sleeps until its next deadline: the next
// whole minute (the status line's clock, the minutes left and their
// warnings), the inactivity limit, the end of a timed wait, or a second
// while a chat runs.
#pragma once

#include <optional>
#include <string>

#include "door/door_session.h"
#include "door/ending.h"
#include "door/sysop_side.h"
#include "door/texts.h"
#include "platform/clock.h"

namespace drivers {
class LocalScreen;
}

namespace door {

class CallerLink;
class CallerTime;
class CloseSequence;
class Writer;

class Input : private Texts::PagePrompts {
 public:
  struct Parts {
    Texts& texts;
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
  // The game's key wait: throws away waiting keys when `discard_waiting`,
  // then waits for one key (one byte, or two for a function key). With
  // `arrows`, the caller's ANSI cursor keys and the local arrows come back
  // as "8", "2", "6" and "4".
  std::string WaitForKey(bool discard_waiting, bool arrows = false);
  // Waits until the clock's whole seconds reach those at the start plus n.
  void WaitSeconds(double n);
  // The two page prompts, each an input field of its own (so that it is
  // asked again after a chat) that rubs itself out: "More" gives the
  // caller's answer, "Y", "N" or "C" (anything else counts as "Y").
  std::string MorePrompt();
  void PressAnyKey();

  // Texts for the caller (door/texts.h) whose @MORE@ and @WAIT@ ask here.
  void ShowText(const std::string& text);
  void PrintLine(const std::string& text, int line_ends = 0);
  // No foreground: in the colours in use.
  void PrintColor(const std::string& text, int beep, int line_ends, std::optional<int> foreground);
  void PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour);

  // Flushes, then acts on a recorded reason to end. True when the wait
  // should return at once instead of waiting.
  bool AtWait();

  // What the last key wait, poll or input field gave (the line typed, so
  // far, while a field waits).
  const std::string& LastInput() const { return last_input_; }

  // ---- The sysop's chat, inside a field (chat.cpp) ----
  // Chat state of one input field. The field keeps its maximum length in
  // field_maximum; StartChat puts the field's line and the maximum aside
  // (field_maximum 0 during the chat; the line is then the chat's),
  // EndChat restores them, after which the field shows its prompt and the
  // line again. A field opened inside a chat (a carried-over word holding
  // @MORE@) has its own.
  struct ChatState {
    bool active = false;
    SysopSide::ScreenPicture picture;  // the screen when the sysop pressed F10
    int field_maximum = 0;
    std::string saved_line;
    int saved_maximum = 0;
    double start_mark = 0;  // whole seconds of the clock at the chat's start
  };
  // While a chat runs the caller's time stands still: the minutes it takes
  // are credited as each one is full, and no warning or time-up is given.
  void StartChat(ChatState& chat, std::string& line);
  void EndChat(ChatState& chat, std::string& line);
  // The chat's full minutes since the last credit, given to the caller.
  void CreditChatTime(ChatState& chat);
  // The chat's time credited and the chat over, without a word (EndChat's
  // first step; also when the field is left while a chat runs).
  void LeaveChat(ChatState& chat);
  // A chat line at the screen's edge: its last word carried to a new line.
  void ChatWordWrap(std::string& line);

 private:
  // One kind of wait: what it does with a key, and what it adds to the
  // steps every wait takes (RunWait).
  class KeyHandler {
   public:
    explicit KeyHandler(double deadline) : key_deadline(deadline) {}
    virtual ~KeyHandler() = default;
    // First in every turn (a chat credits its full minutes).
    virtual void EachTurn() {}
    // After the limits, before the status clock: true to go round again
    // at once (a chat line at the screen's edge was wrapped).
    virtual bool BeforeKeys() { return false; }
    // How long the wait may sleep at `now` (seconds since midnight) when
    // no key is there.
    virtual double SleepFor(double now) const;
    // A key from the local keyboard or (`from_caller`) the caller's line:
    // true when the wait is over.
    virtual bool Key(const std::string& key, bool from_caller) = 0;

    double key_deadline;  // the inactivity limit, a whole second of the day
  };
  class FieldKeys;
  class GameKeys;

  // The wait itself: true when the handler ended it, false when the door
  // is ending.
  bool RunWait(KeyHandler& keys);
  // InputField; `chat_alone` for the field of a chat the sysop started
  // where the game waits for a key: the chat starts at once and the field
  // ends with it.
  std::string Field(const std::string& prompt, int lines, int maximum, int colour, bool line_end,
                    bool chat_alone);
  // A sysop key in a field, and where the game waits for a key (false for
  // a key that is no sysop key).
  void SysopKey(const std::string& key, double& key_deadline);
  bool SysopKeyAtWait(const std::string& key, double& key_deadline);
  // F8: the caller told, and sent back to the BBS at the wait.
  void SendBack();
  // After a caller's ESC where the game waits with arrows: a cursor key,
  // or the ESC alone with the bytes read after it put back.
  std::string CursorKey();

  // A text's page macros.
  void AskMore() override;
  void AskWait() override;

  platform::Clock& clock_;
  const DoorSession& session_;
  drivers::LocalScreen& screen_;
  Ending& ending_;
  Parts parts_;
  // One for every field: a field opened inside another (a More prompt of a
  // chat's carried word) types into it too.
  std::string last_input_;
  // Page prompts a text opened and not yet answered: their waits leave
  // acting on a reason to end to the wait outside the text.
  int text_prompts_ = 0;
};

}  // namespace door
