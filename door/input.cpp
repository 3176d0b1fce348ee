// The door's waits and the caller's keys (door/input.h): the play loop's
// poll, the input field where the sysop's keys and chat (SysopSide) act, the
// game's key wait, the timed wait and the acting on a reason to end.
//
// Every wait here blocks in CallerLink::Idle until its next deadline (the
// status line's minute, the inactivity limit, the end of a pause; a chat's
// next second) or until a key or a signal arrives.
#include "door/input.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "door/caller_link.h"
#include "door/caller_time.h"
#include "door/close_sequence.h"
#include "door/cursor_keys.h"
#include "door/field_line.h"
#include "door/sysop_side.h"
#include "door/time_limits.h"
#include "door/writer.h"
#include "drivers/local_screen.h"
#include "text/text_helpers.h"

namespace door {

using text::UpperCase;
using text::WholeWithin;

namespace {

constexpr char kEsc = 27;
constexpr int kScanF10 = 68;
// How long the rest of a caller's cursor-key sequence may take to follow
// its ESC before the ESC counts as a key of its own.
constexpr double kSequenceWait = 0.5;

bool IsExtended(const std::string& k) {
  return !k.empty() && k[0] == '\0';
}

// The local arrow keys as the game's cursor digits.
std::string LocalArrow(const std::string& k) {
  if (k.size() == 2 && k[0] == '\0') {
    switch (static_cast<unsigned char>(k[1])) {
      case 72:
        return "8";
      case 80:
        return "2";
      case 77:
        return "6";
      case 75:
        return "4";
    }
  }
  return k;
}

}  // namespace

std::string Input::PollKey() {
  const DoorSession& s = session_;
  last_input_ = "";
  // A look at the line: what has arrived since the last wait is taken in
  // when nothing is queued. A local key is taken first; the caller's byte
  // then stays queued for the next poll instead of being lost.
  parts_.link.PumpWhenEmpty();
  int waiting = s.PortSpeed != 1 ? parts_.link.RemoteWaiting() : 0;
  std::string local = parts_.link.LocalKey();
  if (!local.empty()) {
    last_input_ = local;
  } else if (waiting > 0) {
    last_input_ = parts_.link.ReadRemoteKey();
  }
  return last_input_;
}

// ---- The input field ----

std::string Input::InputField(const std::string& prompt, int lines, int maximum, int colour,
                              bool line_end) {
  const DoorSession& s = session_;
  // The chat state belongs to this call. A field that a text printed here
  // opens (the More prompt of a macro in a wrapped chat word) has its own.
  SysopSide::ChatState chat;
  chat.field_maximum = maximum;
  // A field left while its chat runs (the door ending) ends the chat.
  struct ChatGuard {
    SysopSide& sysop;
    SysopSide::ChatState& chat;
    ~ChatGuard() { sysop.LeaveChat(chat); }
  } chat_guard{parts_.sysop, chat};
  double key_deadline = std::floor(clock_.SecondsSinceMidnight()) + s.InactivitySeconds;
  std::string shown_clock;
  float shown_minutes = 0;
  last_input_ = "";

  // The prompt and the line so far (after a chat, the line typed before it).
  auto show_field = [&] {
    parts_.writer.PrintColor(prompt, 0, 0, colour);
    if (lines > 0) parts_.writer.NewLines(lines);
    parts_.writer.PrintColor(last_input_, 0, 0, WholeWithin<int>(s.InputColor));
    parts_.writer.SendRemote(
        parts_.writer.SetColor(WholeWithin<int>(s.InputColor), parts_.writer.Background()));
  };
  show_field();
  // A chat alone (the sysop's F10 where the game waits for a key): it
  // starts at once and the field ends with it.
  const bool chat_only = parts_.sysop.TakeChatAtOnce();
  if (chat_only) parts_.sysop.StartChat(chat, last_input_);

  for (;;) {
    if (AtWait()) return "";  // the door is ending: no more waiting
    parts_.sysop.CreditChatTime(chat);
    parts_.time.Check();
    if (ending_.Pending() != EndReason::kNone) continue;

    platform::Timestamp now = clock_.Now();
    double seconds = now.SecondsSinceMidnight();
    if (InactivityExpired(key_deadline, std::floor(seconds), s.InactivitySeconds)) {
      parts_.writer.PrintColor("Sorry, but your keyboard time has expired!", 1, 1, 12);
      ending_.SetWhy("no key for " + std::to_string(WholeWithin<int>(s.InactivitySeconds)) +
                     " seconds");
      ending_.Record(EndReason::kInactive);
      continue;
    }

    if (chat.active) {
      int row = 0, col = 0, err = 0;
      screen_.WinGetCursor(1, row, col, err);
      if (col == 79) {
        parts_.sysop.ChatWordWrap(last_input_);
        screen_.WinGetCursor(1, row, col, err);
        if (col != 79) continue;  // otherwise go on, so the loop never spins
      }
    }

    std::string hhmm = now.TimeOfDay().substr(0, 5);
    if (hhmm != shown_clock || s.MinutesLeft != shown_minutes) {
      shown_clock = hhmm;
      shown_minutes = s.MinutesLeft;
      parts_.writer.StatusLine();
    }

    std::string k = parts_.link.LocalKey();
    bool from_caller = false;
    if (IsExtended(k)) {
      if (k.size() == 2 && static_cast<unsigned char>(k[1]) == kScanF10 && !chat.active) {
        chat.picture = parts_.sysop.TakePicture();
        parts_.sysop.StartChat(chat, last_input_);
      } else {
        parts_.sysop.SysopKey(k, key_deadline);
      }
      continue;
    }
    if (k.size() == 1 && k[0] == kEsc && chat.active) {
      parts_.sysop.EndChat(chat, last_input_);
      if (chat_only) {
        last_input_ = "";
        return "";
      }
      // The screen as the chat found it: the prompt and the line typed.
      parts_.sysop.RepaintFrom(chat.picture);
      continue;
    }
    if (k.empty()) {
      k = parts_.link.RemoteKey();
      from_caller = true;
    }
    if (k.empty()) {
      // A chat looks every second (its word wrap, the time it gives back);
      // otherwise nothing is due before the next minute or the deadline.
      const double at = clock_.SecondsSinceMidnight();
      parts_.link.Idle(chat.active ? ToNextSecond(at) : ToNextKeyWaitDeadline(at, key_deadline),
                       true);
      continue;
    }

    if (k == "\r" && chat.active) {  // a new chat line; the input goes on
      last_input_ = "";
      parts_.writer.NewLines(1);
      continue;
    }
    const FieldKey typed = TypeIntoField(k, last_input_, chat.field_maximum, s.AllCharacters);
    if (typed.result == FieldKeyResult::kEnter) break;
    if (typed.result == FieldKeyResult::kOneKey) {
      parts_.writer.SendBoth(typed.echo);
      break;
    }
    if (typed.result == FieldKeyResult::kTyped) {
      if (chat.active) {
        int side = from_caller ? WholeWithin<int>(s.InputColor) : 10;
        parts_.writer.SendRemote(parts_.writer.SetColor(side, parts_.writer.Background()));
      }
      key_deadline = std::floor(clock_.SecondsSinceMidnight()) + s.InactivitySeconds;
    }
    if (!typed.echo.empty()) parts_.writer.SendBoth(typed.echo);
  }

  if (line_end) parts_.writer.NewLines(1);
  return last_input_;
}

// ---- The page prompts ----

// Each prompt ends by selecting its colour once more, as the door has
// always sent it before the caller's key.
std::string Input::MorePrompt() {
  InputField("More [@X0CY@X0E]es, [@X0CN@X0E]o, [@X0CC@X0E]ontinous? @X0E", 0, -1, 14, false);
  std::string answer = UpperCase(last_input_);
  if (answer != "Y" && answer != "N" && answer != "C") answer = "Y";
  last_input_ = answer;
  parts_.writer.ErasePrompt();
  return answer;
}

void Input::PressAnyKey() {
  InputField("                         Press [@X0CANY KEY@X0E] to continue:@X0E", 0, -1, 14, false);
  parts_.writer.ErasePrompt();
}

// ---- The game's key wait ----

std::string Input::WaitForKey(bool discard_waiting, bool arrows) {
  const DoorSession& s = session_;
  double key_deadline = std::floor(clock_.SecondsSinceMidnight()) + s.InactivitySeconds;
  if (discard_waiting) {
    // Keys typed ahead are thrown away; the sysop's act (a chat asked for
    // during a pause starts now).
    for (;;) {
      parts_.link.PumpWhenEmpty();
      std::string local = parts_.link.LocalKey();
      if (!local.empty()) {
        parts_.sysop.SysopKeyAtWait(local, key_deadline);
        continue;
      }
      if (s.PortSpeed != 1 && parts_.link.RemoteWaiting() > 0) {
        parts_.link.ReadRemoteKey();
        continue;
      }
      break;
    }
  }
  last_input_ = "";

  // The rest of a caller's cursor-key sequence: the next byte, when it comes
  // within a short moment.
  auto next_byte = [&]() -> std::string {
    platform::Timestamp start = clock_.Now();
    for (;;) {
      if (parts_.link.RemoteWaiting() > 0) return parts_.link.ReadRemoteKey();
      if (AtWait()) return "";
      double waited = clock_.SecondsSinceMidnight() - start.SecondsSinceMidnight();
      if (waited < 0 || waited >= kSequenceWait) return "";
      parts_.link.Idle(kSequenceWait - waited);
    }
  };
  // After a caller's ESC: ESC [ A..D and ESC O A..D are the cursor keys.
  // Bytes that turn out not to be one are put back, in order, for later reads.
  auto cursor_key = [&]() -> std::string {
    CursorKeyDecoder decoder;
    for (;;) {
      std::string b = next_byte();
      auto result = decoder.Feed(b.empty() ? std::nullopt : std::optional<char>(b[0]));
      if (!result) continue;
      parts_.link.PutBack(result->put_back);
      return result->key;
    }
  };

  std::string shown_clock;
  float shown_minutes = 0;
  for (;;) {
    if (AtWait()) return "";
    parts_.time.Check();
    if (ending_.Pending() != EndReason::kNone) continue;

    platform::Timestamp now = clock_.Now();
    if (InactivityExpired(key_deadline, std::floor(now.SecondsSinceMidnight()),
                          s.InactivitySeconds)) {
      parts_.writer.PrintColor("Sorry, but your keyboard time has expired!", 1, 1, 12);
      ending_.SetWhy("no key for " + std::to_string(WholeWithin<int>(s.InactivitySeconds)) +
                     " seconds");
      ending_.Record(EndReason::kInactive);
      continue;
    }
    std::string hhmm = now.TimeOfDay().substr(0, 5);
    if (hhmm != shown_clock || s.MinutesLeft != shown_minutes) {
      shown_clock = hhmm;
      shown_minutes = s.MinutesLeft;
      parts_.writer.StatusLine();
    }

    int waiting = s.PortSpeed != 1 ? parts_.link.RemoteWaiting() : 0;
    std::string k = parts_.link.LocalKey();
    if (!k.empty()) {
      if (parts_.sysop.SysopKeyAtWait(k, key_deadline))
        continue;  // the sysop's, from the local keyboard only
      if (arrows) k = LocalArrow(k);
    } else if (waiting > 0) {
      k = parts_.link.ReadRemoteKey();
      if (arrows && k.size() == 1 && k[0] == kEsc) k = cursor_key();
    }
    if (!k.empty()) {
      last_input_ = k;
      return k;
    }
    parts_.link.Idle(ToNextKeyWaitDeadline(clock_.SecondsSinceMidnight(), key_deadline), true);
  }
}

// ---- The timed wait and the acting on a reason to end ----

void Input::WaitSeconds(double n) {
  if (n <= 0 || AtWait()) return;
  // The wait ends when the clock's whole seconds reach the whole seconds at
  // the start plus n. It is measured as time elapsed between readings, so
  // it runs on past midnight, and a clock set back (the end of summer time)
  // does not stretch it.
  platform::Timestamp last = clock_.Now();
  double start = last.SecondsSinceMidnight();
  double remaining = std::ceil(std::floor(start) + n) - start;
  for (;;) {
    if (remaining <= 1e-9) return;
    parts_.link.Idle(remaining);
    if (AtWait()) return;
    platform::Timestamp now = clock_.Now();
    double step = SecondsBetween(last, now);
    if (step > 0) remaining -= step;
    last = now;
  }
}

bool Input::AtWait() {
  parts_.link.Flush();
  if (ending_.Pending() == EndReason::kNone) return false;
  if (ending_.Closing() || parts_.writer.InMacro()) return true;
  // Acted on here: the close sequence tells a lost carrier first.
  parts_.close.Run();
}

}  // namespace door
