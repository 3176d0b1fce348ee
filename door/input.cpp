// The door's waits and the caller's keys (door/input.h): the play loop's
// poll, the one wait and its two key handlers (the input field, where the
// sysop's keys and chat act, and the game's key wait), the page prompts,
// the timed wait and the acting on a reason to end.
//
// Every wait here blocks in CallerLink::Idle until its next deadline (the
// status line's minute, the inactivity limit, the end of a pause; a chat's
// next second) or until a key or a signal arrives.
#include "door/input.h"

#include <cmath>
#include <optional>

#include "door/caller_link.h"
#include "door/caller_time.h"
#include "door/close_sequence.h"
#include "door/cursor_keys.h"
#include "door/field_line.h"
#include "door/pause.h"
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

// ---- The one wait ----

double Input::KeyHandler::SleepFor(double now) const {
  return ToNextKeyWaitDeadline(now, key_deadline);
}

bool Input::RunWait(KeyHandler& keys) {
  const DoorSession& s = session_;
  std::string shown_clock;
  float shown_minutes = 0;
  for (;;) {
    if (AtWait()) return false;  // the door is ending: no more waiting
    keys.EachTurn();
    parts_.texts.CheckTime();
    if (ending_.Pending() != EndReason::kNone) continue;

    const platform::Timestamp now = clock_.Now();
    if (InactivityExpired(keys.key_deadline, std::floor(now.SecondsSinceMidnight()),
                          s.InactivitySeconds)) {
      PrintColor("Sorry, but your keyboard time has expired!", 1, 1, 12);
      ending_.SetWhy("no key for " + std::to_string(WholeWithin<int>(s.InactivitySeconds)) +
                     " seconds");
      ending_.Record(EndReason::kInactive);
      continue;
    }
    if (keys.BeforeKeys()) continue;

    std::string hhmm = now.TimeOfDay().substr(0, 5);
    if (hhmm != shown_clock || s.MinutesLeft != shown_minutes) {
      shown_clock = hhmm;
      shown_minutes = s.MinutesLeft;
      parts_.writer.StatusLine();
    }

    // A local key is taken first; the caller's byte then stays queued for
    // the next turn.
    std::string key = parts_.link.LocalKey();
    bool from_caller = false;
    if (key.empty()) {
      key = parts_.link.RemoteKey();
      from_caller = true;
    }
    if (key.empty()) {
      parts_.link.Idle(keys.SleepFor(clock_.SecondsSinceMidnight()), true);
      continue;
    }
    if (keys.Key(key, from_caller)) return true;
  }
}

// ---- The input field ----

class Input::FieldKeys : public Input::KeyHandler {
 public:
  FieldKeys(Input& in, double deadline, int maximum, bool chat_alone)
      : KeyHandler(deadline), in_(in), chat_alone_(chat_alone) {
    chat.field_maximum = maximum;
  }

  void EachTurn() override { in_.CreditChatTime(chat); }

  bool BeforeKeys() override {
    if (!chat.active) return false;
    int row = 0, col = 0;
    in_.screen_.WinGetCursor(1, row, col);
    if (col != 79) return false;
    in_.ChatWordWrap(in_.last_input_);
    in_.screen_.WinGetCursor(1, row, col);
    return col != 79;  // otherwise go on, so the loop never spins
  }

  // A chat looks every second (its word wrap, the time it gives back);
  // otherwise nothing is due before the next minute or the deadline.
  double SleepFor(double now) const override {
    return chat.active ? ToNextSecond(now) : KeyHandler::SleepFor(now);
  }

  bool Key(const std::string& k, bool from_caller) override {
    const DoorSession& s = in_.session_;
    Writer& out = in_.parts_.writer;
    std::string& line = in_.last_input_;
    if (!from_caller) {
      if (IsExtended(k)) {
        if (k.size() == 2 && static_cast<unsigned char>(k[1]) == kScanF10 && !chat.active) {
          chat.picture = in_.parts_.sysop.TakePicture();
          in_.StartChat(chat, line);
        } else {
          in_.SysopKey(k, key_deadline);
        }
        return false;
      }
      if (k.size() == 1 && k[0] == kEsc && chat.active) {
        in_.EndChat(chat, line);
        if (chat_alone_) {
          line = "";
          ended_with_chat = true;
          return true;
        }
        // The screen as the chat found it: the prompt and the line typed.
        in_.parts_.sysop.RepaintFrom(chat.picture);
        return false;
      }
    }
    if (k == "\r" && chat.active) {  // a new chat line; the input goes on
      line = "";
      out.NewLines(1);
      return false;
    }
    const FieldKey typed = TypeIntoField(k, line, chat.field_maximum, s.AllCharacters);
    if (typed.result == FieldKeyResult::kEnter) return true;
    if (typed.result == FieldKeyResult::kOneKey) {
      out.SendBoth(typed.echo);
      return true;
    }
    if (typed.result == FieldKeyResult::kTyped) {
      if (chat.active) {
        int side = from_caller ? WholeWithin<int>(s.InputColor) : 10;
        out.SendRemote(out.SetColor(side, out.Background()));
      }
      key_deadline = std::floor(in_.clock_.SecondsSinceMidnight()) + s.InactivitySeconds;
    }
    if (!typed.echo.empty()) out.SendBoth(typed.echo);
    return false;
  }

  // The chat state belongs to this field. A field that a text printed here
  // opens (the More prompt of a macro in a wrapped chat word) has its own.
  ChatState chat;
  bool ended_with_chat = false;  // a chat alone ended by the sysop's ESC

 private:
  Input& in_;
  const bool chat_alone_;
};

std::string Input::InputField(const std::string& prompt, int lines, int maximum, int colour,
                              bool line_end) {
  return Field(prompt, lines, maximum, colour, line_end, false);
}

std::string Input::Field(const std::string& prompt, int lines, int maximum, int colour,
                         bool line_end, bool chat_alone) {
  const DoorSession& s = session_;
  FieldKeys keys(*this, std::floor(clock_.SecondsSinceMidnight()) + s.InactivitySeconds, maximum,
                 chat_alone);
  // A field left while its chat runs (the door ending) ends the chat.
  struct ChatGuard {
    Input& in;
    ChatState& chat;
    ~ChatGuard() { in.LeaveChat(chat); }
  } chat_guard{*this, keys.chat};
  last_input_ = "";

  // The prompt and the line so far.
  PrintColor(prompt, 0, 0, colour);
  if (lines > 0) parts_.writer.NewLines(lines);
  PrintColor(last_input_, 0, 0, WholeWithin<int>(s.InputColor));
  parts_.writer.SendRemote(
      parts_.writer.SetColor(WholeWithin<int>(s.InputColor), parts_.writer.Background()));
  if (chat_alone) StartChat(keys.chat, last_input_);

  if (!RunWait(keys) || keys.ended_with_chat) return "";
  if (line_end) parts_.writer.NewLines(1);
  return last_input_;
}

// ---- The game's key wait ----

class Input::GameKeys : public Input::KeyHandler {
 public:
  GameKeys(Input& in, double deadline, bool arrows)
      : KeyHandler(deadline), in_(in), arrows_(arrows) {}

  bool Key(const std::string& k, bool from_caller) override {
    std::string key = k;
    if (!from_caller) {
      if (in_.SysopKeyAtWait(key, key_deadline)) return false;  // the sysop's
      if (arrows_) key = LocalArrow(key);
    } else if (arrows_ && key.size() == 1 && key[0] == kEsc) {
      key = in_.CursorKey();
    }
    if (key.empty()) return false;
    in_.last_input_ = key;
    pressed = key;
    return true;
  }

  std::string pressed;

 private:
  Input& in_;
  const bool arrows_;
};

std::string Input::WaitForKey(bool discard_waiting, bool arrows) {
  GameKeys keys(*this, std::floor(clock_.SecondsSinceMidnight()) + session_.InactivitySeconds,
                arrows);
  if (discard_waiting) {
    // Keys typed ahead are thrown away; the sysop's act (a chat asked for
    // during a pause starts now).
    for (;;) {
      parts_.link.PumpWhenEmpty();
      std::string local = parts_.link.LocalKey();
      if (!local.empty()) {
        SysopKeyAtWait(local, keys.key_deadline);
        continue;
      }
      if (session_.Line == LineMode::kRemote && parts_.link.RemoteWaiting() > 0) {
        parts_.link.ReadRemoteKey();
        continue;
      }
      break;
    }
  }
  last_input_ = "";
  if (!RunWait(keys)) return "";
  return keys.pressed;
}

// After a caller's ESC: ESC [ A..D and ESC O A..D are the cursor keys.
// Bytes that turn out not to be one are put back, in order, for later reads.
std::string Input::CursorKey() {
  // The rest of the sequence: the next byte, when it comes within a short
  // moment.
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
  CursorKeyDecoder decoder;
  for (;;) {
    std::string b = next_byte();
    auto result = decoder.Feed(b.empty() ? std::nullopt : std::optional<char>(b[0]));
    if (!result) continue;
    parts_.link.PutBack(result->put_back);
    return result->key;
  }
}

// ---- The sysop's keys ----

void Input::SysopKey(const std::string& key, double& key_deadline) {
  if (parts_.sysop.SysopKey(key, key_deadline) == SysopAct::kSendBack) SendBack();
}

bool Input::SysopKeyAtWait(const std::string& key, double& key_deadline) {
  switch (parts_.sysop.SysopKeyAtWait(key, key_deadline)) {
    case SysopAct::kNone:
      return false;
    case SysopAct::kChat: {
      // F10: a chat on a cleared screen, and the caller's screen back after it.
      const SysopSide::ScreenPicture picture = parts_.sysop.TakePicture();
      parts_.writer.ClearScreen();
      Field("", 0, 0, 7, true, true);
      parts_.sysop.RepaintFrom(picture);
      // The caller was busy chatting: the wait for a key starts again.
      key_deadline = std::floor(clock_.SecondsSinceMidnight()) + session_.InactivitySeconds;
      return true;
    }
    case SysopAct::kSendBack:
      SendBack();
      return true;
    case SysopAct::kDone:
      return true;
  }
  return true;
}

void Input::SendBack() {
  parts_.writer.NewLines(3);
  PrintColor("Sysop requested you return to " + session_.BoardName + "...", 1, 1, 12);
  ending_.SetWhy("the sysop sent the caller back (F8)");
  ending_.Record(EndReason::kSysop);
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

namespace {
struct Counted {
  int& count;
  explicit Counted(int& c) : count(c) { ++count; }
  ~Counted() { --count; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};
}  // namespace

void Input::AskMore() {
  Counted open(text_prompts_);
  MorePrompt();
}

void Input::AskWait() {
  Counted open(text_prompts_);
  PressAnyKey();
}

// ---- Texts whose page macros ask here ----

void Input::ShowText(const std::string& text) {
  parts_.texts.ShowText(text, this);
}

void Input::PrintLine(const std::string& text, int line_ends) {
  parts_.texts.PrintLine(text, line_ends, this);
}

void Input::PrintColor(const std::string& text, int beep, int line_ends,
                       std::optional<int> foreground) {
  parts_.texts.PrintColor(text, beep, line_ends, foreground, this);
}

void Input::PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour) {
  parts_.texts.PrintMulticolor(text, beep, line_ends, start_colour, this);
}

// ---- The poll, the timed wait and the acting on a reason to end ----

std::string Input::PollKey() {
  last_input_ = "";
  // A look at the line: what has arrived since the last wait is taken in
  // when nothing is queued. A local key is taken first; the caller's byte
  // then stays queued for the next poll instead of being lost.
  parts_.link.PumpWhenEmpty();
  int waiting = session_.Line == LineMode::kRemote ? parts_.link.RemoteWaiting() : 0;
  std::string local = parts_.link.LocalKey();
  if (!local.empty()) {
    last_input_ = local;
  } else if (waiting > 0) {
    last_input_ = parts_.link.ReadRemoteKey();
  }
  return last_input_;
}

void Input::WaitSeconds(double n) {
  PauseSeconds(clock_, parts_.link, n, [this] { return AtWait(); });
}

bool Input::AtWait() {
  parts_.link.Flush();
  if (ending_.Pending() == EndReason::kNone) return false;
  if (ending_.Closing() || text_prompts_ > 0) return true;
  // Acted on here: the close sequence tells a lost carrier first.
  parts_.close.Run();
}

}  // namespace door
