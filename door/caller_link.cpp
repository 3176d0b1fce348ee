// The caller's line and the local keyboard (door/caller_link.h): the wait,
// the flush to the line, the caller's bytes.
#include "door/caller_link.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "drivers/com_port.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "text/text_helpers.h"

namespace door {

using text::WholeWithin;

namespace {

// The caller's port of the driver, by the session's COM number.
drivers::ComPort PortOf(drivers::SerialDriver& line, const DoorSession& session) {
  return drivers::ComPort(line, WholeWithin<int>(session.ComPort));
}

// The longest a wait sleeps when nothing else is due: a clock that was set
// meanwhile is noticed within it.
constexpr double kLongestWaitSeconds = 60.0;

}  // namespace

CallerLink::CallerLink(platform::Clock& clock, DoorSession& session, drivers::LocalScreen& screen,
                       Output& output, Ending& ending)
    : clock_(clock),
      session_(session),
      screen_(screen),
      output_(output),
      ending_(ending),
      console_(drivers::MakeNullConsole()),
      signals_(std::make_unique<platform::SignalPipe>()) {}

CallerLink::~CallerLink() = default;

void CallerLink::Restore() {
  // What is still gathered for the caller goes into the queue; then the
  // line, whose close gives the queue its chance to leave.
  if (line_ && !output_.Gathered().empty()) Flush();
  line_.reset();
  if (console_) {
    // The last words written there (the goodbye, "Carrier Dropped...")
    // reach the sysop's view before it goes.
    console_->Show(screen_);
    console_->Shutdown();
  }
}

void CallerLink::AttachConsole(std::unique_ptr<drivers::LocalConsole> console) {
  console_ = console ? std::move(console) : drivers::MakeNullConsole();
}

void CallerLink::AttachLine(std::unique_ptr<drivers::SerialDriver> line) {
  line_ = std::move(line);
}

bool CallerLink::LocalTerminal() const {
  return console_ && console_->HasTerminal();
}

int CallerLink::SignalFd() const {
  return signals_->Fd();
}

void CallerLink::Idle(double max_seconds, bool for_key, int wake_fd) {
  if (console_) {
    for (int bells = screen_.TakeBells(); bells > 0; --bells) console_->Bell();
    console_->Show(screen_);
    console_->TakeKeys();
  }
  std::vector<platform::Watch> watches;
  bool no_wait = for_key && ((console_ && console_->KeyWaiting()) || !pending_remote_.empty());
  // What a poll cannot see is looked at once a second: a serial device's
  // carrier detect, and the stall of bytes that do not leave.
  double longest = kLongestWaitSeconds;
  if (line_) {
    if (line_->NeedsTicks()) longest = 1.0;
    if (for_key && session_.Line == LineMode::kRemote &&
        PortOf(*line_, session_).RxCount().value_or(0) > 0)
      no_wait = true;
    // A line found gone by the last pump has no descriptor left to wake the
    // poll: until the door has acted on the loss (no line from then on)
    // the wait must not block.
    if (session_.Line == LineMode::kRemote && line_->CarrierLost()) no_wait = true;
    platform::Watch w = line_->WaitWatch();
    if (w.fd >= 0) watches.push_back(w);
  }
  int key_fd = console_ ? console_->KeyFd() : -1;
  const size_t key_watch = watches.size();
  if (key_fd >= 0) watches.push_back({key_fd});
  if (wake_fd >= 0) watches.push_back({wake_fd});
  if (signals_->Fd() >= 0) watches.push_back({signals_->Fd()});
  double ms = no_wait ? 0.0 : std::clamp(max_seconds, 0.0, longest) * 1000.0;
  clock_.Wait(watches, static_cast<int>(std::ceil(ms)));
  if (line_) line_->Pump();
  // A terminal that has hung up wakes every poll at once: it is let go here.
  if (key_fd >= 0 && watches[key_watch].hangup) CheckTerminal();
  if (console_) {
    if (key_fd >= 0 && watches[key_watch].readable) console_->KeysArrived();
    console_->TakeKeys();
  }

  // The pipe is read only when the poll saw a signal come; one that comes
  // after the poll wakes the next one.
  if (watches.empty() || watches.back().fd != signals_->Fd() || !watches.back().readable) return;
  platform::SignalPipe::Pending sig = signals_->Take();
  if (sig.resize && console_) {
    console_->SizeChanged();
    console_->Show(screen_);
  }
  // The kernel sends SIGHUP when the terminal the door runs on hangs up;
  // where that is the sysop's view of a caller on another line, the call
  // goes on. Otherwise SIGHUP is the line's hang-up.
  if (sig.hangup && !CheckTerminal() && line_) line_->DropCarrier();
  if (sig.terminate) ending_.Terminate();
}

bool CallerLink::CheckTerminal() {
  if (!console_ || !console_->Gone()) return false;
  if (!terminal_gone_) {
    terminal_gone_ = true;
    // In local mode the terminal is the caller's: the caller has gone.
    if (!line_)
      ending_.Record(EndReason::kCarrierLost);
    else if (on_terminal_closed_)
      on_terminal_closed_();
  }
  return true;
}

int CallerLink::CarrierPresent() {
  if (session_.Line == LineMode::kLocal || !line_) return 1;
  if (line_->CarrierLost()) return 0;
  std::optional<std::array<int, 8>> bits = PortOf(*line_, session_).ModemStatus();
  // A port that is not open has no caller on it to lose.
  if (!bits) return 1;
  return (*bits)[0] != 0 ? 1 : 0;
}

// The gathered bytes go into the transmit queue in as few pieces as fit
// (the queue refuses a text that does not fit whole), each written at once
// by the driver; when the queue is full the door waits for room. A caller
// who reads nothing loses the line after the driver's stall limit, which
// ends this too.
void CallerLink::Flush() {
  std::string_view out = output_.Gathered();
  if (session_.Line == LineMode::kLocal || !line_) {
    output_.Clear();
    return;
  }
  drivers::ComPort port = PortOf(*line_, session_);
  size_t done = 0;
  while (done < out.size()) {
    std::optional<drivers::TxStatus> tx = port.Tx();
    if (!tx || line_->CarrierLost()) break;
    size_t room = static_cast<size_t>(std::max(0, drivers::kQueueSize - tx->queued));
    if (room == 0) {
      if (ending_.Terminating()) break;  // closing on SIGTERM: no wait waits any more
      Idle(1.0);
      continue;
    }
    size_t take = std::min(room, out.size() - done);
    if (port.Send(out.substr(done, take)) != drivers::kComOk) break;
    done += take;
  }
  output_.Clear();
  if (!CarrierPresent()) ending_.Record(EndReason::kCarrierLost);
}

void CallerLink::Drain() {
  Flush();
  if (session_.Line == LineMode::kLocal || !line_) return;
  drivers::ComPort port = PortOf(*line_, session_);
  for (;;) {
    std::optional<drivers::TxStatus> tx = port.Tx();
    if (!tx || tx->queued <= 0) return;
    if (!CarrierPresent()) {
      ending_.Record(EndReason::kCarrierLost);
      return;
    }
    if (ending_.Terminating()) return;
    Idle(1.0);
  }
}

int CallerLink::RemoteWaiting() {
  if (session_.Line == LineMode::kLocal) return 0;
  int count = static_cast<int>(pending_remote_.size());
  if (line_) count += PortOf(*line_, session_).RxCount().value_or(0);
  return count;
}

std::string CallerLink::ReadRemoteKey() {
  if (session_.Line == LineMode::kLocal) return "";
  // Bytes read ahead while looking for a cursor-key sequence come first.
  if (!pending_remote_.empty()) {
    std::string k(1, pending_remote_[0]);
    pending_remote_.erase(0, 1);
    return k;
  }
  if (!line_) return "";
  drivers::ComPort port = PortOf(*line_, session_);
  if (port.RxCount().value_or(0) <= 0) return "";
  return port.Read(1).value_or("");
}

void CallerLink::OfferTelnetOptions() {
  if (session_.Line == LineMode::kLocal || !line_) return;
  Flush();
  PortOf(*line_, session_).OfferTelnetOptions();
}

void CallerLink::SetLineUtf8(bool on) {
  if (session_.Line == LineMode::kLocal || !line_) return;
  Drain();
  PortOf(*line_, session_).SetUtf8(on);
}

void CallerLink::PumpWhenEmpty() {
  if (line_ && session_.Line == LineMode::kRemote && RemoteWaiting() == 0 && !line_->Drained())
    line_->Pump();
}

std::string CallerLink::LocalKey() {
  return console_ ? console_->ReadKey() : std::string();
}

}  // namespace door
