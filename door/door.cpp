// The door object itself: what it owns, the one wait of the whole program,
// and putting everything back at the end.
#include "door/door.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace door {

Door::Door(platform::Clock& clock) : clock_(clock), console_(drivers::MakeNullConsole()) {}

Door::~Door() { RestoreEverything(); }

void Door::RestoreEverything() {
  // The line first: closing it may flush what the goodbye queued.
  line_.reset();
  if (console_) console_->Shutdown();
}

void Door::AttachConsole(std::unique_ptr<drivers::LocalConsole> console) {
  console_ = console ? std::move(console) : drivers::MakeNullConsole();
}

void Door::AttachLine(std::unique_ptr<drivers::SerialDriver> line) { line_ = std::move(line); }

void Door::Idle(double max_seconds) {
  if (console_) {
    for (int bells = screen_.TakeBells(); bells > 0; --bells) console_->Bell();
    console_->Show(screen_);
  }
  std::vector<platform::Watch> watches;
  if (line_) {
    line_->Pump();
    platform::Watch w = line_->WaitWatch();
    if (w.fd >= 0) watches.push_back(w);
  }
  if (console_ && console_->KeyFd() >= 0) watches.push_back({console_->KeyFd()});
  if (signals_.Fd() >= 0) watches.push_back({signals_.Fd()});
  double ms = std::clamp(max_seconds, 0.0, 1.0) * 1000.0;
  clock_.Wait(watches, static_cast<int>(std::ceil(ms)));
  if (line_) line_->Pump();

  platform::SignalPipe::Pending sig = signals_.Take();
  if (sig.resize && console_) console_->Show(screen_);
  if (sig.hangup && line_) line_->DropCarrier();
  if (sig.terminate && !terminating_) {
    terminating_ = true;
    if (!closing_) CloseDoor();
  }
}

void Door::SetUpLocalScreen() {
  int err = 0;
  session_.VideoSegment = 0xB800;
  screen_.WinDefine(1, 0, 1, 1, 23, 80, err);
  screen_.WinSetAnsi(1, err);
  screen_.WinDefine(2, 0, 24, 1, 25, 80, err);
  screen_.WinSetAnsi(2, err);
  session_.LocalWindow = 1;
}

void Door::FatalStartup(const std::vector<std::pair<std::string, int>>& lines) {
  // Shown on the local screen where there is one, and on standard error
  // (the BBS's log when there is no local terminal; it never reaches a
  // caller on standard output). Standard error is written once the local
  // terminal has been given back, so the text is not lost under the view.
  if (console_ && console_->HasTerminal()) {
    for (const auto& [text, colour] : lines) {
      SetLocalColor(colour, 0);
      PrintLocal(text, 1);
    }
    console_->Show(screen_);
    WaitSeconds(2);  // readable for a moment before the view goes
  }
  RestoreEverything();
  for (const auto& line : lines) std::fprintf(stderr, "%s\n", line.first.c_str());
  std::fflush(stderr);
  throw DoorExit{};
}

}  // namespace door
