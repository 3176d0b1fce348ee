// Keys from both sides against a fake clock: the input field's three modes,
// echo, the inactivity limit, the sysop keys (and that the caller's bytes
// never act as one), the poll of the play loop and the game's key wait.
//
// Local keys come from a console the test scripts; the caller's bytes come
// through a real line on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "platform/clock.h"
#include "tests/support/door_parts.h"
#include "tests/support/scripted_console.h"

namespace {

using platform::MakeTimestamp;
using testing_support::ExtendedKey;

const std::string kEsc = "\x1b";

// A fake clock whose waits end early at given moments, as a real poll wakes
// when a key or a byte arrives: a key typed at second 299 is seen at second
// 299, whatever the wait asked for. The moments are counted in the time the
// waits have moved the clock on (a jump by Set does not count).
class WakingClock : public platform::FakeClock {
 public:
  using FakeClock::FakeClock;
  // A wake-up `seconds` from now.
  void WakeIn(double seconds) { wakes_.insert(waited_ + seconds); }
  void Wait(std::vector<platform::Watch>& watches, int timeout_ms) override {
    while (!wakes_.empty() && *wakes_.begin() <= waited_) wakes_.erase(wakes_.begin());
    double ms = std::max(timeout_ms, 0);
    if (!wakes_.empty()) ms = std::min(ms, std::ceil((*wakes_.begin() - waited_) * 1000.0));
    FakeClock::Wait(watches, static_cast<int>(ms));
    for (const auto& w : watches)
      if (w.readable || w.hangup) return;  // the clock stood still
    waited_ += ms / 1000.0;
    if (ms > 0) woke_at.push_back(waited_);
  }
  std::vector<double> woke_at;  // the end of every wait that slept

 private:
  double waited_ = 0;
  std::set<double> wakes_;
};

// Keys released at given seconds after the start of the test, so that the
// clock decides when a key "is typed" (and each wakes the door's wait).
class TimedConsole : public drivers::LocalConsole {
 public:
  struct Key {
    double at;
    std::string key;
  };
  TimedConsole(WakingClock& clock, std::shared_ptr<std::deque<Key>> keys)
      : clock_(clock), start_(clock.SecondsSinceMidnight()), keys_(std::move(keys)) {
    for (const Key& k : *keys_) clock_.WakeIn(k.at);
  }
  bool HasTerminal() const override { return true; }
  int KeyFd() const override { return -1; }
  std::string ReadKey() override {
    if (hook) hook();
    if (keys_->empty() || clock_.SecondsSinceMidnight() - start_ < keys_->front().at) return "";
    std::string k = keys_->front().key;
    keys_->pop_front();
    return k;
  }
  // The screen is shown before every wait: the first showing of a call's
  // end ("Sorry, but your ...") tells when the door ended it.
  void Show(const drivers::LocalScreen& screen) override {
    if (ended_at.year != 1970) return;
    for (int r = 1; r <= 23; ++r)
      if (screen.RowText(r).find("Sorry, but your") != std::string::npos) ended_at = clock_.Now();
  }
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}
  std::function<void()> hook;    // runs on every read (to move the clock)
  platform::Timestamp ended_at;  // when the door told the caller the call ends

 private:
  WakingClock& clock_;
  double start_;
  std::shared_ptr<std::deque<Key>> keys_;
};

class InputTest : public ::testing::Test {
 protected:
  InputTest() : clock_(MakeTimestamp(2024, 5, 10, 12, 0, 0)), door_(clock_) {
    door_.SetUpLocalScreen();
    door::DoorSession& s = door_.Session();
    s.Line = door::LineMode::kLocal;
    s.Graphics = door::GraphicsMode::kAnsi;
    s.UserName = "JOHN DOE";
    s.TimeStartDate = "05-10-2024";
    s.ExpiryMinute = 720 + 200;
    s.BoardName = "The Board";
    script_ = std::make_shared<testing_support::ScriptedConsole::Script>();
    door_.AttachConsole(std::make_unique<testing_support::ScriptedConsole>(script_));
  }
  ~InputTest() override {
    door_.AttachLine(nullptr);
    for (int fd : {caller_in_, caller_out_})
      if (fd >= 0) ::close(fd);
  }

  // A remote caller on a pipe pair at 2400 bps.
  void OpenLine() {
    int to_door[2], from_door[2];
    ASSERT_EQ(::pipe(to_door), 0);
    ASSERT_EQ(::pipe(from_door), 0);
    ::fcntl(from_door[0], F_SETFL, O_NONBLOCK);
    drivers::LineOptions options;
    options.kind = drivers::LineOptions::Kind::kStdio;
    options.stdin_fd = to_door[0];
    options.stdout_fd = from_door[1];
    auto line = std::make_unique<drivers::SerialDriver>(options, clock_);
    int err = 0;
    line->ComOpen(1, 2400, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
    door_.AttachLine(std::move(line));
    door_.Session().Line = door::LineMode::kRemote;
    door_.Session().PortSpeed = 2400;
    door_.Session().ComPort = 1;
    caller_in_ = to_door[1];
    caller_out_ = from_door[0];
  }
  void CallerTypes(const std::string& bytes) {
    ASSERT_EQ(::write(caller_in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CallerHangsUp() {
    ::close(caller_in_);
    caller_in_ = -1;
  }
  // Everything the caller's terminal has received so far.
  std::string CallerSees() {
    door_.Link().Drain();
    char buf[4096];
    ssize_t n;
    while ((n = ::read(caller_out_, buf, sizeof buf)) > 0) seen_.append(buf, n);
    return seen_;
  }
  void LocalKeys(std::vector<std::string> keys) {
    for (auto& k : keys) script_->keys.push_back(k);
  }
  std::shared_ptr<std::deque<TimedConsole::Key>> TimedKeys(std::vector<TimedConsole::Key> keys) {
    auto q = std::make_shared<std::deque<TimedConsole::Key>>(keys.begin(), keys.end());
    auto console = std::make_unique<TimedConsole>(clock_, q);
    timed_ = console.get();
    door_.AttachConsole(std::move(console));
    return q;
  }
  double Elapsed() {
    return clock_.SecondsSinceMidnight() - MakeTimestamp(2024, 5, 10, 12).SecondsSinceMidnight();
  }
  // Seconds from the start to the moment the door ended the call.
  double EndedAt() {
    return timed_->ended_at.SecondsSinceMidnight() -
           MakeTimestamp(2024, 5, 10, 12).SecondsSinceMidnight();
  }
  std::string Row(int row) { return door_.Screen().RowText(row); }

  WakingClock clock_;
  testing_support::TestDoor door_;
  std::shared_ptr<testing_support::ScriptedConsole::Script> script_;
  TimedConsole* timed_ = nullptr;
  int caller_in_ = -1, caller_out_ = -1;
  std::string seen_;
};

// ---- The field's modes, from the local keyboard ----

TEST_F(InputTest, FieldModesWithLocalKeys) {
  struct Case {
    const char* what;
    int maximum;
    std::vector<std::string> keys;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"single key: Enter alone", -1, {"\r"}, ""},
      {"single key: Backspace does nothing", -1, {"\b", "x"}, "x"},
      {"single key: any key at once", -1, {"y", "z"}, "y"},
      {"two: third ignored", 2, {"1", "2", "3", "\r"}, "12"},
      {"two: Backspace", 2, {"1", "2", "\b", "4", "\r"}, "14"},
      {"DEL rubs out too", 2, {"1", "\x7f", "4", "\r"}, "4"},
      {"no limit", 0, {"a", "b", "c", "d", "e", "\r"}, "abcde"},
      {"below -1 is no limit", -3, {"a", "b", "\r"}, "ab"},
      {"Enter on an empty line", 2, {"\r"}, ""},
  };
  for (const auto& c : cases) {
    LocalKeys(c.keys);
    EXPECT_EQ(door_.InputField("? ", 0, c.maximum, 11), c.result) << c.what;
    EXPECT_EQ(door_.In().LastInput(), c.result) << c.what;
    script_->keys.clear();
  }
}

TEST_F(InputTest, EchoAndRubOutOnTheLocalScreen) {
  LocalKeys({"1", "2", "3", "\b", "\r"});
  door_.InputField("Day? ", 0, 2, 14);
  EXPECT_EQ(door_.In().LastInput(), "1");
  EXPECT_EQ(Row(1).substr(0, 8), "Day? 1  ");
  // Typed input in InputColor (11), the prompt in its colour.
  EXPECT_EQ(door_.Screen().At(1, 1).attr, 14);
  EXPECT_EQ(door_.Screen().At(1, 6).attr, 11);
  // One line end after Enter.
  EXPECT_EQ(door_.Screen().CursorRow(), 2);
  EXPECT_EQ(door_.Screen().CursorCol(), 1);
}

// A field asked without its line end (a page prompt) leaves the cursor after
// the key; the next field ends its line again.
TEST_F(InputTest, AFieldWithoutItsLineEnd) {
  LocalKeys({"k"});
  door_.In().InputField("", 0, -1, 11, false);
  EXPECT_EQ(door_.Screen().CursorRow(), 1);
  EXPECT_EQ(door_.Screen().CursorCol(), 2);
  LocalKeys({"k"});
  door_.InputField("", 0, -1, 11);
  EXPECT_EQ(door_.Screen().CursorRow(), 2);
}

// ---- Inactivity ----

// Each accepted key moves the deadline to 300 s later; keys ignored at the
// maximum length do not.
TEST_F(InputTest, DeadlineMovesOnlyWithAcceptedKeys) {
  TimedKeys({{299, "a"}, {598, "b"}, {800, "c"}, {850, "\b"}});
  EXPECT_THROW(door_.InputField("", 0, 2, 11), door::DoorExit);
  EXPECT_EQ(EndedAt(), 598 + 300);
  EXPECT_EQ(Row(1).substr(0, 43), "aSorry, but your keyboard time has expired!");
}

TEST_F(InputTest, DeadlineIsMetAcrossMidnight) {
  clock_.Set(MakeTimestamp(2024, 5, 10, 23, 58, 0));
  door_.Session().ExpiryMinute = 1439 + 200;
  TimedKeys({});
  EXPECT_THROW(door_.InputField("", 0, 0, 11), door::DoorExit);
  EXPECT_EQ(timed_->ended_at.Date(), "05-11-2024");
  EXPECT_EQ(timed_->ended_at.TimeOfDay(), "00:03:00");
}

TEST_F(InputTest, ClockSetBackDoesNotEndTheCall) {
  clock_.Set(MakeTimestamp(2024, 5, 10, 1, 59, 0));
  door_.Session().ExpiryMinute = 300;
  TimedKeys({});
  bool moved = false;
  clock_.WakeIn(30);
  timed_->hook = [&] {
    if (!moved && clock_.Now().TimeOfDay() == "01:59:30") {
      moved = true;
      clock_.Set(MakeTimestamp(2024, 5, 10, 1, 0, 30));
    }
  };
  EXPECT_THROW(door_.InputField("", 0, 0, 11), door::DoorExit);
  EXPECT_TRUE(moved);
  // The limit starts again at the first look after the jump: the wait that
  // began at 01:00:30 ends at the next minute.
  EXPECT_EQ(timed_->ended_at.TimeOfDay(), "01:06:00");
}

// ---- Time limit ----

TEST_F(InputTest, TimeWarningsWhileWaiting) {
  door_.Session().ExpiryMinute = 720 + 2;
  TimedKeys({});
  EXPECT_THROW(door_.InputField("", 0, 0, 11), door::DoorExit);
  EXPECT_EQ(door_.Time().LastWarning(), 99);
  EXPECT_EQ(EndedAt(), 120);
  std::string screen = Row(1) + Row(2) + Row(3) + Row(4) + Row(5) + Row(6);
  EXPECT_NE(screen.find("You have 1 minute remaining."), std::string::npos);
  EXPECT_NE(screen.find("Sorry, but your time is up!"), std::string::npos);
}

// ---- Sysop keys ----

TEST_F(InputTest, SysopKeysToggleFlags) {
  struct Case {
    int scan;
    bool door::DoorSession::*flag;
    float before, after;  // as PCBoard writes a flag: only -1 is on
  };
  const std::vector<Case> cases = {
      {61, &door::DoorSession::PrinterOn, 0, -1}, {61, &door::DoorSession::PrinterOn, -1, 0},
      {62, &door::DoorSession::PageBell, 0, -1},  {65, &door::DoorSession::CallerAlarm, 5, -1},
      {45, &door::DoorSession::SysopExit, 0, -1}, {49, &door::DoorSession::SysopNext, -1, 0},
      {59, &door::DoorSession::PrinterOn, 0, 0},  // F1: nothing
  };
  for (const auto& c : cases) {
    door_.Session().*c.flag = c.before == -1;
    LocalKeys({ExtendedKey(c.scan), "\r"});
    door_.InputField("", 0, 0, 11);
    EXPECT_EQ(door_.Session().*c.flag, c.after == -1) << c.scan;
    EXPECT_EQ(door_.In().LastInput(), "") << c.scan;
  }
  // The same where the game waits for one key (the menu, the board): a
  // sysop key acts and the wait goes on; any other key is the game's.
  for (const auto& c : cases) {
    door_.Session().*c.flag = c.before == -1;
    LocalKeys({ExtendedKey(c.scan), "x"});
    const std::string key = door_.WaitForKey(false, true);
    EXPECT_EQ(door_.Session().*c.flag, c.after == -1) << "at a key wait: " << c.scan;
    EXPECT_EQ(key, c.scan == 59 ? ExtendedKey(59) : "x") << c.scan;
    script_->keys.clear();
  }
}

TEST_F(InputTest, ExitFlagsClearEachOther) {
  door_.Session().SysopNext = true;
  LocalKeys({ExtendedKey(45), "\r"});
  door_.InputField("", 0, 0, 11);
  EXPECT_TRUE(door_.Session().SysopExit);
  EXPECT_FALSE(door_.Session().SysopNext);
  LocalKeys({ExtendedKey(49), "\r"});
  door_.InputField("", 0, 0, 11);
  EXPECT_FALSE(door_.Session().SysopExit);
  EXPECT_TRUE(door_.Session().SysopNext);
}

TEST_F(InputTest, F8SendsTheCallerBack) {
  for (bool field : {true, false}) {
    testing_support::TestDoor door(clock_);
    door.SetUpLocalScreen();
    door.Session().Line = door::LineMode::kLocal;
    door.Session().BoardName = "The Board";
    door.Session().TimeStartDate = "05-10-2024";
    door.Session().ExpiryMinute = 720 + 200;
    auto script = std::make_shared<testing_support::ScriptedConsole::Script>();
    script->keys.push_back(ExtendedKey(66));
    door.AttachConsole(std::make_unique<testing_support::ScriptedConsole>(script));
    if (field)
      EXPECT_THROW(door.InputField("", 0, 0, 11), door::DoorExit);
    else
      EXPECT_THROW(door.WaitForKey(true), door::DoorExit);
    std::string screen;
    for (int r = 1; r <= 6; ++r) screen += door.Screen().RowText(r);
    EXPECT_NE(screen.find("Sysop requested you return to The Board..."), std::string::npos)
        << (field ? "field" : "key wait");
  }
}

TEST_F(InputTest, SysopKeysDoNotMoveTheDeadline) {
  TimedKeys({{100, "a"}, {350, ExtendedKey(61)}});
  EXPECT_THROW(door_.InputField("", 0, 0, 11), door::DoorExit);
  EXPECT_EQ(EndedAt(), 400);
  EXPECT_TRUE(door_.Session().PrinterOn);
}

// ---- The caller's side ----

TEST_F(InputTest, CallerBytes) {
  struct Case {
    const char* what;
    int maximum;
    std::string bytes;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"a line", 0, "hello\r", "hello"},
      {"0 bytes dropped", 0, std::string("a\0b\0\r", 5), "ab"},
      {"Backspace", 2, "ab\bc\r", "ac"},
      {"ESC is ordinary", -1, kEsc, kEsc},
      {"ESC in a line", 0, kEsc + "[A\r", kEsc + "[A"},
      {"single key", -1, "Yx", "Y"},
  };
  OpenLine();
  for (const auto& c : cases) {
    CallerTypes(c.bytes);
    door_.InputField("", 0, c.maximum, 11);
    EXPECT_EQ(door_.In().LastInput(), c.result) << c.what;
    while (!door_.In().PollKey().empty()) {
    }
  }
}

TEST_F(InputTest, EchoToTheCaller) {
  OpenLine();
  CallerTypes("ab\b\r");
  door_.InputField("Go", 0, 0, 14);
  EXPECT_EQ(CallerSees(), "\x1b[1;33;40mGo\x1b[1;36;40m\x1b[1;36;40mab\b \b\r\n");
}

// The local key is taken first; the caller's byte comes in a later pass.
TEST_F(InputTest, LocalKeyAndCallerByteTogether) {
  OpenLine();
  CallerTypes("R\r");
  LocalKeys({"L"});
  door_.InputField("", 0, 0, 11);
  EXPECT_EQ(door_.In().LastInput(), "LR");
}

// Function keys from the caller, as a 0 byte and a scan code or as terminal
// escape sequences, are plain bytes: they change no flag, start no chat and
// no shell, and never send the caller back.
TEST_F(InputTest, CallerFunctionKeysAreNotSysopKeys) {
  OpenLine();
  std::string bytes;
  for (int scan : {61, 62, 63, 65, 66, 68, 45, 49}) bytes += std::string(1, '\0') + char(scan);
  bytes += kEsc + "OR" + kEsc + "[15~" + kEsc + "[21~" + kEsc + "[19~";
  CallerTypes(bytes + "\r");
  door_.InputField("", 0, 0, 11);
  door::DoorSession& s = door_.Session();
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_FALSE(s.PageBell);
  EXPECT_FALSE(s.CallerAlarm);
  EXPECT_FALSE(s.SysopExit);
  EXPECT_FALSE(s.SysopNext);
  std::string screen;
  for (int r = 1; r <= 23; ++r) screen += Row(r);
  EXPECT_EQ(screen.find("Sysop started chat"), std::string::npos);
  EXPECT_EQ(script_->suspends, 0);  // no shell
  EXPECT_EQ(door_.In().LastInput(),
            "=>?ABD-1" + kEsc + "OR" + kEsc + "[15~" + kEsc + "[21~" + kEsc + "[19~");
}

TEST_F(InputTest, CarrierLostWhileWaiting) {
  OpenLine();
  CallerTypes("ab");
  CallerHangsUp();
  EXPECT_THROW(door_.InputField("", 0, 0, 11), door::DoorExit);
  EXPECT_EQ(door_.Session().Line, door::LineMode::kLocal);
  std::string screen = Row(1) + Row(2) + Row(3);
  EXPECT_NE(screen.find("Carrier Dropped..."), std::string::npos);
}

// ---- Chat inside the field ----

// Both sides type into one chat line, each in its own colour on both
// screens; Enter starts a new chat line; the sysop's ESC ends the chat and
// the prompt comes back with the line typed before it.
TEST_F(InputTest, ChatInsideTheField) {
  OpenLine();
  door_.Session().SysopName = "THE SYSOP";
  TimedKeys({{0, "x"},
             {1, ExtendedKey(68)},
             {2, "h"},
             {4, "\r"},
             {5, ExtendedKey(68)},
             {6, kEsc},
             {7, "y"},
             {8, "\r"}});
  bool typed = false;
  drivers::LocalScreen during;  // the screen just before the Enter in the chat
  clock_.WakeIn(3);             // the caller's byte arrives
  timed_->hook = [&] {
    if (!typed && Elapsed() >= 3) {
      typed = true;
      CallerTypes("i");
    }
    if (Elapsed() >= 4 && Elapsed() < 5) during.Cells() = std::as_const(door_.Screen()).Cells();
  };
  door_.InputField("Say: ", 0, 2, 14);
  EXPECT_EQ(door_.In().LastInput(), "xy");

  const std::string greeting = "Hello, JOHN DOE. This is THE SYSOP. ";
  int row = 0;
  for (int r = 1; r <= 23 && row == 0; ++r)
    if (during.RowText(r).compare(0, greeting.size() + 2, greeting + "hi") == 0) row = r;
  ASSERT_NE(row, 0) << "no chat line";
  const int col = static_cast<int>(greeting.size()) + 1;
  EXPECT_EQ(during.At(row, col).attr, 10);      // the sysop's key
  EXPECT_EQ(during.At(row, col + 1).attr, 11);  // the caller's
  // After the chat the field is back as the chat found it, with the line
  // typed before it, and goes on: the chat is gone from the screen.
  EXPECT_EQ(Row(1).substr(0, 8), "Say: xy ");
  for (int r = 2; r <= 23; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << r;

  std::string seen = CallerSees();
  EXPECT_NE(seen.find(greeting + "\x1b[1;32;40mh\x1b[1;36;40mi"), std::string::npos);
  EXPECT_NE(seen.find("Sysop ended chat at 12:00"), std::string::npos);
}

// A word carried over by the chat's word wrap is printed as text, so a
// macro in it runs: @MORE@ asks with an input field of its own. The chat
// of the field that is waiting goes on after it, and the sysop's ESC still
// ends it and brings the field back.
TEST_F(InputTest, MorePromptInsideAChatLeavesTheChatRunning) {
  door_.Session().SysopName = "THE SYSOP";
  const std::string greeting = "Hello, JOHN DOE. This is THE SYSOP. ";
  const std::string typed = std::string(34, 'a') + " @MORE@x";
  ASSERT_EQ(greeting.size() + typed.size(), 78u);  // the cursor reaches column 79
  std::vector<std::string> keys = {ExtendedKey(68)};
  for (char c : typed) keys.push_back(std::string(1, c));
  keys.push_back("n");  // the More prompt's answer
  keys.push_back(kEsc);
  keys.push_back("\r");
  LocalKeys(keys);
  door_.InputField("Say: ", 0, 2, 14);
  EXPECT_EQ(door_.In().LastInput(), "");
  // The chat ended: the field as the chat found it.
  EXPECT_EQ(Row(1).substr(0, 6), "Say:  ");
  std::string screen;
  for (int r = 1; r <= 23; ++r) screen += Row(r);
  EXPECT_EQ(screen.find("Hello,"), std::string::npos);
  EXPECT_TRUE(script_->keys.empty());
}

// A chat does not cost the caller time: no warning and no time-up while it
// runs, however long, and its minutes are credited as they pass (a call
// lost mid-chat keeps them), so the field goes on after it.
TEST_F(InputTest, ChatRunsPastTheCallersTime) {
  door_.Session().SysopName = "THE SYSOP";
  door_.Session().ExpiryMinute = 720 + 2;
  // The sysop's keys in the chat keep the inactivity limit away.
  TimedKeys({{0, ExtendedKey(68)}, {100, "h"}, {200, "i"}, {300, kEsc}, {301, "x"}});
  float credited_mid_chat = -1;
  timed_->hook = [&] {
    if (credited_mid_chat < 0 && Elapsed() >= 150)
      credited_mid_chat = door_.Session().CreditedMinutes;
  };
  EXPECT_EQ(door_.InputField("", 0, -1, 11), "x");
  EXPECT_EQ(credited_mid_chat, 2);
  EXPECT_EQ(door_.Session().CreditedMinutes, 5);
  EXPECT_EQ(door_.ComputeMinutesLeft(), 2);  // 12:05 with the expiry at 12:07
  std::string screen;
  for (int r = 1; r <= 23; ++r) screen += Row(r);
  EXPECT_EQ(screen.find("remaining."), std::string::npos);
  EXPECT_EQ(screen.find("Sorry, but your time is up!"), std::string::npos);
}

// The page prompts are asked again after a chat the sysop held at them.
TEST_F(InputTest, PagePromptsAreAskedAgainAfterAChat) {
  const struct {
    const char* op;
    const char* prompt_end;
  } cases[] = {{"MORE", "ontinous?"}, {"PRES", " to continue:"}};
  OpenLine();
  for (const auto& c : cases) {
    LocalKeys({ExtendedKey(68), kEsc, "n"});
    door_.Session().SysopName = "THE SYSOP";
    const std::string before = CallerSees();
    door_.MorePrompt(c.op);
    std::string seen = CallerSees().substr(before.size());
    size_t ended = seen.find("Sysop ended chat at");
    ASSERT_NE(ended, std::string::npos) << c.op;
    EXPECT_NE(seen.find(c.prompt_end, ended), std::string::npos) << c.op;
  }
}

// ---- PollKey ----

TEST_F(InputTest, PollKey) {
  EXPECT_EQ(door_.In().PollKey(), "");
  LocalKeys({ExtendedKey(61)});
  EXPECT_EQ(door_.In().PollKey(), std::string("\0=", 2));  // two bytes, no meaning
  EXPECT_EQ(door_.In().LastInput(), std::string("\0=", 2));
  EXPECT_FALSE(door_.Session().PrinterOn);
  EXPECT_EQ(door_.In().PollKey(), "");
  EXPECT_EQ(door_.In().LastInput(), "");
}

TEST_F(InputTest, PollKeyFromBothSides) {
  OpenLine();
  CallerTypes("R");
  door_.Link().Idle(0);  // a wait takes in what has come
  LocalKeys({"L"});
  // The local key first; the caller's byte is kept for the next poll.
  EXPECT_EQ(door_.In().PollKey(), "L");
  EXPECT_EQ(door_.In().PollKey(), "R");
  EXPECT_EQ(door_.In().PollKey(), "");
  CallerTypes(std::string(1, '\0'));
  door_.Link().Idle(0);
  EXPECT_EQ(door_.In().PollKey(), std::string(1, '\0'));  // one byte from the caller
}

// ---- WaitForKey ----

TEST_F(InputTest, WaitForKeyDiscardsWaitingKeys) {
  OpenLine();
  CallerTypes("xyz");
  door_.Link().Idle(0);  // typed ahead: taken in by a wait before this one
  TimedKeys({{0, "a"}, {0, "b"}, {5, "c"}});
  EXPECT_EQ(door_.WaitForKey(true), "c");
  EXPECT_EQ(door_.In().LastInput(), "c");
  EXPECT_EQ(Elapsed(), 5);
  TimedKeys({{0, "d"}});
  EXPECT_EQ(door_.WaitForKey(false), "d");
}

TEST_F(InputTest, WaitForKeyFunctionKeyIsTwoBytes) {
  LocalKeys({ExtendedKey(60)});  // F2: no sysop key
  EXPECT_EQ(door_.WaitForKey(false), std::string("\0<", 2));
  EXPECT_EQ(script_->suspends, 0);
}

// F10 where the game waits for a key: the chat on a cleared screen, and
// after ESC both screens as they were, the cursor where it stood; the wait
// then takes the caller's key.
TEST_F(InputTest, ChatAtAKeyWaitPutsTheScreenBack) {
  OpenLine();
  door_.Session().SysopName = "THE SYSOP";
  door_.PrintColor("the board", 0, 0, 14);
  int row = 12, col = 30;
  door_.MoveCursor(row, col);
  const std::string before = CallerSees();
  TimedKeys({{0, ExtendedKey(68)}, {1, "h"}, {2, "i"}, {3, kEsc}});
  bool typed = false;
  clock_.WakeIn(4);  // the caller's byte arrives
  timed_->hook = [&] {
    if (!typed && Elapsed() >= 4) {
      typed = true;
      CallerTypes("7");
    }
  };
  EXPECT_EQ(door_.WaitForKey(true), "7");
  EXPECT_EQ(Row(1), "the board" + std::string(71, ' '));
  for (int r = 2; r <= 23; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
  int r = 0, c = 0;
  door_.Screen().WinGetCursor(1, r, c);
  EXPECT_EQ(r, 12);
  EXPECT_EQ(c, 30);
  EXPECT_EQ(door_.Screen().At(1, 1).attr, 14);
  // The caller saw the chat, then the screen drawn again and the cursor put back.
  std::string seen = CallerSees().substr(before.size());
  size_t chat = seen.find("Hello, JOHN DOE. This is THE SYSOP. ");
  ASSERT_NE(chat, std::string::npos);
  size_t ended = seen.find("Sysop ended chat at", chat);
  ASSERT_NE(ended, std::string::npos);
  size_t clear = seen.find('\f', ended);
  ASSERT_NE(clear, std::string::npos);
  size_t board = seen.find("\x1b[1;1f\x1b[1;33;40mthe board", clear);
  EXPECT_NE(board, std::string::npos) << testing::PrintToString(seen.substr(clear));
  EXPECT_NE(seen.find("\x1b[12;30f", board), std::string::npos);
}

// A page prompt that a text opens leaves a reason to end found in it to
// the wait outside the text: the rest of the text is muted, and the game's
// next wait ends the call.
TEST_F(InputTest, APagePromptInATextLeavesTheEndToTheNextWait) {
  for (const char* macro : {"@MORE@", "@WAIT@"}) {
    SCOPED_TRACE(macro);
    testing_support::TestDoor door(clock_);
    door.SetUpLocalScreen();
    door.Session().Line = door::LineMode::kLocal;
    door.Session().TimeStartDate = "05-10-2024";
    door.Session().ExpiryMinute = 720 + 200;
    auto keys = std::make_shared<std::deque<TimedConsole::Key>>();
    door.AttachConsole(std::make_unique<TimedConsole>(clock_, keys));
    EXPECT_NO_THROW(door.ShowText(std::string("before") + macro + "after"));
    EXPECT_EQ(door.PendingEnd(), door::EndReason::kInactive);
    std::string screen;
    for (int r = 1; r <= 23; ++r) screen += door.Screen().RowText(r);
    EXPECT_NE(screen.find("Sorry, but your keyboard time has expired!"), std::string::npos);
    EXPECT_EQ(screen.find("after"), std::string::npos);
    EXPECT_THROW(door.WaitForKey(false), door::DoorExit);
  }
}

TEST_F(InputTest, WaitForKeyEndsTheCallWhenIdle) {
  TimedKeys({});
  EXPECT_THROW(door_.WaitForKey(true), door::DoorExit);
  EXPECT_EQ(EndedAt(), 300);
  EXPECT_NE((Row(1) + Row(2)).find("Sorry, but your keyboard time has expired!"),
            std::string::npos);
}

// With nothing to do the key waits sleep until the status line's clock
// moves on (each whole minute) or the inactivity limit ends the call, and
// the clock is right to the minute.
TEST_F(InputTest, IdleWaitsWakeOnlyForTheMinuteAndTheDeadline) {
  for (bool field : {false, true}) {
    SCOPED_TRACE(field ? "input field" : "key wait");
    WakingClock clock(MakeTimestamp(2024, 5, 10, 12, 0, 30));
    testing_support::TestDoor door(clock);
    door.SetUpLocalScreen();
    door.Session().Line = door::LineMode::kLocal;
    door.Session().UserName = "JOHN DOE";
    door.Session().TimeStartDate = "05-10-2024";
    door.Session().ExpiryMinute = 720 + 200;
    std::vector<std::string> status_clocks;
    auto keys = std::make_shared<std::deque<TimedConsole::Key>>();
    auto console = std::make_unique<TimedConsole>(clock, keys);
    TimedConsole* seen = console.get();
    console->hook = [&] {
      const std::string row = door.Screen().RowText(25);
      const size_t at = row.find("12:0");
      const std::string shown = at == std::string::npos ? "" : row.substr(at, 5);
      if (!shown.empty() && (status_clocks.empty() || status_clocks.back() != shown))
        status_clocks.push_back(shown);
    };
    door.AttachConsole(std::move(console));
    if (field)
      EXPECT_THROW(door.InputField("", 0, 0, 11), door::DoorExit);
    else
      EXPECT_THROW(door.WaitForKey(true), door::DoorExit);
    EXPECT_EQ(seen->ended_at.TimeOfDay(), "12:05:30");
    std::vector<double> before_end;
    for (double t : clock.woke_at)
      if (t <= 300) before_end.push_back(t);
    EXPECT_EQ(before_end, (std::vector<double>{30, 90, 150, 210, 270, 300}));
    // The status line's clock at the looks: each minute as it came.
    EXPECT_EQ(status_clocks,
              (std::vector<std::string>{"12:00", "12:01", "12:02", "12:03", "12:04", "12:05"}));
  }
}

TEST_F(InputTest, WaitForKeyChecksTheTime) {
  door_.Session().ExpiryMinute = 720 + 1;
  TimedKeys({});
  EXPECT_THROW(door_.WaitForKey(true), door::DoorExit);
  EXPECT_EQ(door_.Time().LastWarning(), 99);
  EXPECT_EQ(EndedAt(), 60);
}

TEST_F(InputTest, WaitForKeyLocalArrows) {
  struct Case {
    int scan;
    std::string with_arrows;
  };
  for (const Case& c : std::vector<Case>{{72, "8"}, {80, "2"}, {77, "6"}, {75, "4"}, {71, ""}}) {
    LocalKeys({ExtendedKey(c.scan)});
    std::string expect = c.with_arrows.empty() ? ExtendedKey(c.scan) : c.with_arrows;
    EXPECT_EQ(door_.WaitForKey(false, true), expect) << c.scan;
    LocalKeys({ExtendedKey(c.scan)});
    EXPECT_EQ(door_.WaitForKey(false, false), ExtendedKey(c.scan)) << c.scan;
  }
}

TEST_F(InputTest, WaitForKeyCallerArrows) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> keys;  // successive WaitForKey(false, true)
  };
  const std::vector<Case> cases = {
      {"CSI up", kEsc + "[A", {"8"}},
      {"CSI down", kEsc + "[B", {"2"}},
      {"CSI right", kEsc + "[C", {"6"}},
      {"CSI left", kEsc + "[D", {"4"}},
      {"SS3 up", kEsc + "OA", {"8"}},
      {"SS3 left", kEsc + "OD", {"4"}},
      {"two in a row", kEsc + "[A" + kEsc + "OB5", {"8", "2", "5"}},
      {"lone ESC", kEsc, {kEsc}},
      {"ESC and a key", kEsc + "5", {kEsc, "5"}},
      {"not a cursor key", kEsc + "[Z9", {kEsc, "[", "Z", "9"}},
      {"ESC [ alone", kEsc + "[", {kEsc, "["}},
  };
  OpenLine();
  for (const auto& c : cases) {
    CallerTypes(c.bytes);
    for (const auto& k : c.keys) EXPECT_EQ(door_.WaitForKey(false, true), k) << c.what;
    EXPECT_EQ(door_.In().PollKey(), "") << c.what;
  }
  // Without arrows the bytes come one by one.
  CallerTypes(kEsc + "[A");
  EXPECT_EQ(door_.WaitForKey(false), kEsc);
  EXPECT_EQ(door_.WaitForKey(false), "[");
  EXPECT_EQ(door_.WaitForKey(false), "A");
}

// A lone ESC waits only a short moment for the rest of a sequence.
TEST_F(InputTest, WaitForKeyLoneEscIsQuick) {
  OpenLine();
  CallerTypes(kEsc);
  EXPECT_EQ(door_.WaitForKey(false, true), kEsc);
  EXPECT_LT(Elapsed(), 1.0);
}

TEST_F(InputTest, WaitForKeyCarrierLost) {
  OpenLine();
  CallerHangsUp();
  EXPECT_THROW(door_.WaitForKey(true), door::DoorExit);
  EXPECT_EQ(door_.Session().Line, door::LineMode::kLocal);
}

// ---- Waits with the line ----

TEST_F(InputTest, WaitSecondsNoticesTheHangUp) {
  OpenLine();
  CallerHangsUp();
  EXPECT_THROW(door_.WaitSeconds(10), door::DoorExit);
  EXPECT_EQ(door_.Session().Line, door::LineMode::kLocal);
  EXPECT_LT(Elapsed(), 2);
}

}  // namespace
