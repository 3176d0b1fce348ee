// Keys from the caller's line and the sysop's keyboard: the one-look poll of
// the play loop, the prompted input field with its inactivity and time
// limits, where the sysop's keys and chat (SysopSide) act, and the game's
// key wait.
//
// Sysop keys come only from the local keyboard (Console()->ReadKey()). A
// byte from the caller is always one key of its own: a 0 byte, or an escape
// sequence that looks like a PC function key, never acts as a sysop key.
//
// Every wait here blocks in Idle() until the next whole second at most (the
// status line's clock, the inactivity deadline) or until a key arrives.
#include <algorithm>
#include <cmath>
#include <utility>

#include "door/cursor_keys.h"
#include "door/door.h"
#include "door/field_line.h"
#include "door/time_limits.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"

namespace door {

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

// ---- The caller's bytes ----

int Door::RemoteWaiting() {
  if (session_.PortSpeed == 1) return 0;
  int count = static_cast<int>(pending_remote_.size());
  if (line_) {
    int err = 0;
    count += line_->ComRxCount(static_cast<int>(session_.ComPort), err);
  }
  return count;
}

std::string Door::ReadRemoteKey() {
  if (session_.PortSpeed == 1) return "";
  // Bytes read ahead while looking for a cursor-key sequence come first.
  if (!pending_remote_.empty()) {
    std::string k(1, pending_remote_[0]);
    pending_remote_.erase(0, 1);
    return k;
  }
  if (!line_) return "";
  int err = 0;
  int com = static_cast<int>(session_.ComPort);
  if (line_->ComRxCount(com, err) <= 0) return "";
  return line_->ComRead(com, 1, err);
}

std::string Door::RemoteKey() {
  return RemoteWaiting() > 0 ? ReadRemoteKey() : "";
}

std::string Door::PollKey() {
  DoorSession& s = session_;
  s.LastInput = "";
  // A look at the line: what has arrived since the last wait is taken in
  // when nothing is queued. A local key is taken first; the caller's byte
  // then stays queued for the next poll instead of being lost.
  if (line_ && s.PortSpeed != 1 && RemoteWaiting() == 0) line_->Pump();
  int waiting = s.PortSpeed != 1 ? RemoteWaiting() : 0;
  std::string local = console_ ? console_->ReadKey() : std::string();
  if (!local.empty()) {
    s.LastInput = local;
  } else if (waiting > 0) {
    s.LastInput = ReadRemoteKey();
  }
  return s.LastInput;
}

// ---- The input field ----

std::string Door::InputField(const std::string& prompt, int lines, int maximum, int colour) {
  DoorSession& s = session_;
  // The chat state belongs to this call. A field that a text printed here
  // opens (the More prompt of a macro in a wrapped chat word) has its own.
  SysopSide::ChatState chat;
  chat.field_maximum = maximum;
  // A field left while its chat runs (the door ending) ends the chat.
  struct ChatGuard {
    SysopSide& sysop;
    SysopSide::ChatState& chat;
    ~ChatGuard() { sysop.LeaveChat(chat); }
  } chat_guard{sysop_, chat};
  double key_deadline = std::floor(clock_.SecondsSinceMidnight()) + s.InactivitySeconds;
  std::string shown_clock;
  float shown_minutes = 0;
  s.LastInput = "";

  // The prompt and the line so far (after a chat, the line typed before it).
  auto show_field = [&] {
    PrintColor(prompt, 0, 0, colour);
    if (lines > 0) NewLines(lines);
    PrintColor(s.LastInput, 0, 0, static_cast<int>(s.InputColor));
    SendRemote(SetColor(static_cast<int>(s.InputColor), s.CurrentBackground));
  };
  show_field();
  // A chat alone (the sysop's F10 where the game waits for a key): it
  // starts at once and the field ends with it.
  const bool chat_only = sysop_.TakeChatAtOnce();
  if (chat_only) sysop_.StartChat(chat);

  for (;;) {
    if (AtWait()) return "";  // the door is ending: no more waiting
    sysop_.CreditChatTime(chat);
    s.MinutesLeft = ComputeMinutesLeft();
    if (s.MinutesLeft < 7) TimeWarnings(s.MinutesLeft);
    if (end_ != EndReason::kNone) continue;

    drivers::Timestamp now = clock_.Now();
    double seconds = now.SecondsSinceMidnight();
    if (InactivityExpired(key_deadline, std::floor(seconds), s.InactivitySeconds)) {
      PrintColor("Sorry, but your keyboard time has expired!", 1, 1, 12);
      SetEndReason("no key for " + std::to_string(static_cast<int>(s.InactivitySeconds)) +
                   " seconds");
      RecordEnd(EndReason::kInactive);
      continue;
    }

    if (chat.active) {
      int row = 0, col = 0, err = 0;
      screen_->WinGetCursor(1, row, col, err);
      if (col == 79) {
        sysop_.ChatWordWrap();
        screen_->WinGetCursor(1, row, col, err);
        if (col != 79) continue;  // otherwise go on, so the loop never spins
      }
    }

    std::string hhmm = now.TimeOfDay().substr(0, 5);
    if (hhmm != shown_clock || s.MinutesLeft != shown_minutes) {
      shown_clock = hhmm;
      shown_minutes = s.MinutesLeft;
      StatusLine();
    }

    std::string k = console_ ? console_->ReadKey() : std::string();
    bool from_caller = false;
    if (IsExtended(k)) {
      if (k.size() == 2 && static_cast<unsigned char>(k[1]) == kScanF10 && !chat.active) {
        chat.picture = sysop_.TakePicture();
        sysop_.StartChat(chat);
      } else {
        sysop_.SysopKey(k, key_deadline);
      }
      continue;
    }
    if (k.size() == 1 && k[0] == kEsc && chat.active) {
      sysop_.EndChat(chat);
      if (chat_only) {
        s.LastInput = "";
        return "";
      }
      // The screen as the chat found it: the prompt and the line typed.
      sysop_.RepaintFrom(chat.picture);
      continue;
    }
    if (k.empty()) {
      k = RemoteKey();
      from_caller = true;
    }
    if (k.empty()) {
      Idle(ToNextSecond(clock_.SecondsSinceMidnight()), true);
      continue;
    }

    if (k == "\r" && chat.active) {  // a new chat line; the input goes on
      s.LastInput = "";
      NewLines(1);
      continue;
    }
    const FieldKey typed = TypeIntoField(k, s.LastInput, chat.field_maximum, s.AllCharacters);
    if (typed.result == FieldKeyResult::kEnter) break;
    if (typed.result == FieldKeyResult::kOneKey) {
      SendBoth(typed.echo);
      break;
    }
    if (typed.result == FieldKeyResult::kTyped) {
      if (chat.active) {
        int side = from_caller ? static_cast<int>(s.InputColor) : 10;
        SendRemote(SetColor(side, s.CurrentBackground));
      }
      key_deadline = std::floor(clock_.SecondsSinceMidnight()) + s.InactivitySeconds;
    }
    if (!typed.echo.empty()) SendBoth(typed.echo);
  }

  if (!s.NoNewLineOnce) {
    NewLines(1);
  } else {
    s.NoNewLineOnce = false;
  }
  return s.LastInput;
}

// ---- The game's key wait ----

std::string Door::WaitForKey(bool discard_waiting, bool arrows) {
  DoorSession& s = session_;
  double key_deadline = std::floor(clock_.SecondsSinceMidnight()) + s.InactivitySeconds;
  if (discard_waiting) {
    // Keys typed ahead are thrown away; the sysop's act (a chat asked for
    // during a pause starts now).
    for (;;) {
      if (line_ && s.PortSpeed != 1 && RemoteWaiting() == 0) line_->Pump();
      std::string local = console_ ? console_->ReadKey() : std::string();
      if (!local.empty()) {
        sysop_.SysopKeyAtWait(local, key_deadline);
        continue;
      }
      if (s.PortSpeed != 1 && RemoteWaiting() > 0) {
        ReadRemoteKey();
        continue;
      }
      break;
    }
  }
  s.LastInput = "";

  // The rest of a caller's cursor-key sequence: the next byte, when it comes
  // within a short moment.
  auto next_byte = [&]() -> std::string {
    drivers::Timestamp start = clock_.Now();
    for (;;) {
      if (RemoteWaiting() > 0) return ReadRemoteKey();
      if (AtWait()) return "";
      double waited = clock_.SecondsSinceMidnight() - start.SecondsSinceMidnight();
      if (waited < 0 || waited >= kSequenceWait) return "";
      Idle(kSequenceWait - waited);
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
      pending_remote_.insert(0, result->put_back);
      return result->key;
    }
  };

  std::string shown_clock;
  float shown_minutes = 0;
  for (;;) {
    if (AtWait()) return "";
    s.MinutesLeft = ComputeMinutesLeft();
    if (s.MinutesLeft < 7) TimeWarnings(s.MinutesLeft);
    if (end_ != EndReason::kNone) continue;

    drivers::Timestamp now = clock_.Now();
    if (InactivityExpired(key_deadline, std::floor(now.SecondsSinceMidnight()),
                          s.InactivitySeconds)) {
      PrintColor("Sorry, but your keyboard time has expired!", 1, 1, 12);
      SetEndReason("no key for " + std::to_string(static_cast<int>(s.InactivitySeconds)) +
                   " seconds");
      RecordEnd(EndReason::kInactive);
      continue;
    }
    std::string hhmm = now.TimeOfDay().substr(0, 5);
    if (hhmm != shown_clock || s.MinutesLeft != shown_minutes) {
      shown_clock = hhmm;
      shown_minutes = s.MinutesLeft;
      StatusLine();
    }

    int waiting = s.PortSpeed != 1 ? RemoteWaiting() : 0;
    std::string k = console_ ? console_->ReadKey() : std::string();
    if (!k.empty()) {
      if (sysop_.SysopKeyAtWait(k, key_deadline))
        continue;  // the sysop's, from the local keyboard only
      if (arrows) k = LocalArrow(k);
    } else if (waiting > 0) {
      k = ReadRemoteKey();
      if (arrows && k.size() == 1 && k[0] == kEsc) k = cursor_key();
    }
    if (!k.empty()) {
      s.LastInput = k;
      return k;
    }
    Idle(ToNextSecond(clock_.SecondsSinceMidnight()), true);
  }
}

}  // namespace door
