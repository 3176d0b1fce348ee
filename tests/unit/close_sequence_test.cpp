// The close sequence when the caller goes, or the time runs out, in the
// middle of the goodbye: it is told at once and the goodbye said again
// without pauses, and what the caller was sent before stays as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/door.h"
#include "drivers/local_screen.h"
#include "platform/clock.h"
#include "tests/support/caller_line.h"
#include "tests/support/door_parts.h"

namespace {

// A fake clock that runs a step once, at the first wait.
class StepClock : public platform::FakeClock {
 public:
  using FakeClock::FakeClock;
  void Wait(std::vector<platform::Watch>& watches, int timeout_ms) override {
    if (step) {
      auto run = std::move(step);
      step = nullptr;
      run();
    }
    FakeClock::Wait(watches, timeout_ms);
  }
  std::function<void()> step;
};

TEST(CloseSequence, CarrierLostInAPauseSaysTheGoodbyeAgain) {
  StepClock clock(platform::MakeTimestamp(1996, 3, 5, 10, 0, 30));
  testing_support::PipeCaller caller;
  testing_support::TestDoor door(clock);
  door.SetUpLocalScreen();
  door::DoorSession& s = door.Session();
  s.BbsType = door::BbsType::kLocal;
  s.BoardName = "TEST BBS";
  s.Line = door::LineMode::kRemote;
  s.PortSpeed = 2400;
  s.ComPort = 1;
  s.Graphics = door::GraphicsMode::kPlain;
  s.ExpiryMinute = 10 * 60 + 60;
  caller.Attach(door, clock);
  clock.step = [&] { caller.HangUp(); };  // during the goodbye's first pause

  EXPECT_THROW(door.CloseDoor(), door::DoorExit);
  EXPECT_EQ(caller.ReadAvailable(), "Closing Door ");
  const drivers::LocalScreen& screen = door.Screen();
  auto row = [&](int r) { return screen.RowText(r).substr(0, 50); };
  EXPECT_EQ(row(1), std::string("Closing Door ") + std::string(37, ' '));
  EXPECT_EQ(row(2), "Carrier Dropped..." + std::string(32, ' '));
  EXPECT_EQ(row(3), "Closing Door . . . Click!" + std::string(25, ' '));
  EXPECT_EQ(row(4), "Returning you to TEST BBS . . . Please wait . . . ");
  EXPECT_LT(clock.Now().SecondsSinceMidnight(), 10 * 3600 + 31) << "no pause after the loss";
}

TEST(CloseSequence, TimeUpInTheGoodbyeSaysItAgain) {
  StepClock clock(platform::MakeTimestamp(1996, 3, 5, 10, 0, 30));
  testing_support::PipeCaller caller;
  testing_support::TestDoor door(clock);
  door.SetUpLocalScreen();
  door::DoorSession& s = door.Session();
  s.BbsType = door::BbsType::kLocal;
  s.BoardName = "TEST BBS";
  s.Line = door::LineMode::kRemote;
  s.PortSpeed = 2400;
  s.ComPort = 1;
  s.Graphics = door::GraphicsMode::kPlain;
  s.ExpiryMinute = 10 * 60 + 1;
  caller.Attach(door, clock);
  clock.step = [&] { clock.Advance(60); };  // the first pause runs past the last minute

  EXPECT_THROW(door.CloseDoor(), door::DoorExit);
  const drivers::LocalScreen& screen = door.Screen();
  auto row = [&](int r) { return screen.RowText(r).substr(0, 50); };
  // Row 2: the last minute's warning, given by the goodbye's first text.
  EXPECT_EQ(row(3), std::string("Closing Door ") + std::string(37, ' '));
  EXPECT_EQ(row(5), "Sorry, but your time is up!" + std::string(23, ' '));
  EXPECT_EQ(row(6), "Closing Door . . . Click!" + std::string(25, ' '));
  EXPECT_EQ(row(7), "Returning you to TEST BBS . . . Please wait . . . ");
}

}  // namespace
