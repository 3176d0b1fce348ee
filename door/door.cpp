// The door object itself: what it owns, the one wait of the whole program,
// and putting everything back at the end.
#include "door/door.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"

namespace door {

Door::Door(drivers::Clock& clock)
    : clock_(clock),
      log_(clock),
      screen_(std::make_unique<drivers::LocalScreen>()),
      console_(drivers::MakeNullConsole()),
      signals_(std::make_unique<drivers::SignalPipe>()) {}

Door::~Door() {
  RestoreEverything();
}

void Door::RestoreEverything() {
  // What is still gathered for the caller goes into the queue; then the
  // line, whose close gives the queue its chance to leave.
  if (line_ && !output_.Gathered().empty()) Flush();
  line_.reset();
  if (console_) {
    // The last words written there (the goodbye, "Carrier Dropped...")
    // reach the sysop's view before it goes.
    console_->Show(*screen_);
    console_->Shutdown();
  }
  log_.FlushDeferred();
}

void Door::AttachConsole(std::unique_ptr<drivers::LocalConsole> console) {
  console_ = console ? std::move(console) : drivers::MakeNullConsole();
}

void Door::AttachLine(std::unique_ptr<drivers::SerialDriver> line) {
  line_ = std::move(line);
}

void Door::Idle(double max_seconds, bool for_key) {
  if (console_) {
    for (int bells = screen_->TakeBells(); bells > 0; --bells) console_->Bell();
    console_->Show(*screen_);
    console_->TakeKeys();
  }
  std::vector<drivers::Watch> watches;
  bool no_wait = for_key && ((console_ && console_->KeyWaiting()) || !pending_remote_.empty());
  if (line_) {
    int err = 0;
    if (for_key && session_.PortSpeed != 1 &&
        line_->ComRxCount(static_cast<int>(session_.ComPort), err) > 0 && err == 0)
      no_wait = true;
    // A line found gone by the last pump has no descriptor left to wake the
    // poll: until the door has acted on the loss (PortSpeed 1 from then on)
    // the wait must not block.
    if (session_.PortSpeed != 1 && line_->CarrierLost()) no_wait = true;
    drivers::Watch w = line_->WaitWatch();
    if (w.fd >= 0) watches.push_back(w);
  }
  int key_fd = console_ ? console_->KeyFd() : -1;
  if (key_fd >= 0) watches.push_back({key_fd});
  if (signals_->Fd() >= 0) watches.push_back({signals_->Fd()});
  double ms = no_wait ? 0.0 : std::clamp(max_seconds, 0.0, 1.0) * 1000.0;
  clock_.Wait(watches, static_cast<int>(std::ceil(ms)));
  if (line_) line_->Pump();
  if (console_) console_->TakeKeys();

  // The pipe is read only when the poll saw a signal come; one that comes
  // after the poll wakes the next one.
  if (watches.empty() || watches.back().fd != signals_->Fd() || !watches.back().readable) return;
  drivers::SignalPipe::Pending sig = signals_->Take();
  if (sig.resize && console_) console_->Show(*screen_);
  if (sig.hangup && line_) line_->DropCarrier();
  if (sig.terminate && !terminating_) {
    terminating_ = true;
    SetEndReason("the BBS asked the door to end (signal)");
    RecordEnd(EndReason::kTerminate);
  }
}

void Door::RecordEnd(EndReason reason) {
  if (end_ == EndReason::kNone) end_ = reason;
}

bool Door::AtWait() {
  Flush();
  if (end_ == EndReason::kNone) return false;
  if (close_.Closing() || output_depth_ > 0) return true;
  const EndReason reason = end_;
  end_ = EndReason::kNone;
  if (reason == EndReason::kCarrierLost) HandleCarrierLoss();
  CloseDoor();
}

void Door::FlushBeforeFileWork() {
  AtWait();
}

void Door::SetUpLocalScreen() {
  int err = 0;
  session_.VideoSegment = 0xB800;
  screen_->WinDefine(1, 0, 1, 1, 23, 80, err);
  screen_->WinSetAnsi(1, err);
  screen_->WinDefine(2, 0, 24, 1, 25, 80, err);
  screen_->WinSetAnsi(2, err);
  session_.LocalWindow = 1;
}

void Door::FatalStartup(const std::vector<std::pair<std::string, int>>& lines) {
  close_.MarkClosing();  // a SIGTERM now must not start a CloseDoor of a door never opened
  output_.Clear();
  // Shown on the local screen where there is one, and on standard error
  // (the BBS's log when there is no local terminal; it never reaches a
  // caller on standard output). Standard error is written once the local
  // terminal has been given back, so the text is not lost under the view.
  if (console_ && console_->HasTerminal()) {
    for (const auto& [text, colour] : lines) {
      SetLocalColor(colour, 0);
      PrintLocal(text, 1);
    }
    console_->Show(*screen_);
    WaitSeconds(2);  // readable for a moment before the view goes
  }
  std::string event;
  for (const auto& line : lines) event += (event.empty() ? "" : " ") + line.first;
  log_.Log("error: " + event);
  log_.Log("end: start-up failed");
  RestoreEverything();
  for (const auto& line : lines) std::fprintf(stderr, "%s\n", line.first.c_str());
  std::fflush(stderr);
  throw DoorExit{};
}

}  // namespace door
