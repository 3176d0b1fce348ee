// Why and how the door is ending: the one record every part reads and
// writes, owned by the Door.
//
// Contract: a reason to end (a lost carrier, SIGTERM, the time running out,
// the inactivity limit, the sysop's F8) is recorded where it is found; the
// first one recorded stands until the wait that acts on it takes it
// (Input::AtWait, CloseSequence). While a reason waits to be acted on, and
// while the goodbye is cut short to be said again, output is muted (Muted),
// so the caller and the sysop see next what the close shows. The record
// acts on nothing itself.
#pragma once

#include <string>

namespace door {

enum class EndReason { kNone, kTerminate, kCarrierLost, kTimeUp, kInactive, kSysop };

class Ending {
 public:
  // Records the first reason to end; later ones wait behind it.
  void Record(EndReason reason) {
    if (pending_ == EndReason::kNone) pending_ = reason;
  }
  EndReason Pending() const { return pending_; }
  // The reason being acted on, no longer pending.
  EndReason Take() {
    const EndReason reason = pending_;
    pending_ = EndReason::kNone;
    return reason;
  }

  // Why the door is about to close, for the log's last line ("time up",
  // "carrier lost"...). The first reason given wins.
  void SetWhy(const std::string& why) {
    if (why_.empty()) why_ = why;
  }
  const std::string& Why() const { return why_; }

  // SIGTERM asked the door to close: recorded as the reason, and from now
  // on no wait waits.
  void Terminate() {
    if (terminating_) return;
    terminating_ = true;
    SetWhy("the BBS asked the door to end (signal)");
    Record(EndReason::kTerminate);
  }
  bool Terminating() const { return terminating_; }

  // The close sequence has begun (or the door ends before it ever opened):
  // a reason found from now on is not acted on again.
  void MarkClosing() { closing_ = true; }
  bool Closing() const { return closing_; }

  // The goodbye's saying: 1 while it is said the first time, 2 while it is
  // said again, 0 outside it.
  void SayingGoodbye(int round) {
    goodbye_round_ = round;
    goodbye_cut_ = false;
  }
  bool GoodbyeCutShort() const { return goodbye_cut_; }

  // The caller's time has run out: recorded as the reason to end, or, in
  // the goodbye's first saying, the rest of it is not said (it is said
  // again from the start).
  void TimeUp() {
    SetWhy("the caller's time is up");
    if (!closing_)
      Record(EndReason::kTimeUp);
    else if (goodbye_round_ == 1)
      goodbye_cut_ = true;
  }

  bool Muted() const { return (pending_ != EndReason::kNone && !closing_) || goodbye_cut_; }

 private:
  EndReason pending_ = EndReason::kNone;
  std::string why_;
  bool terminating_ = false;
  bool closing_ = false;
  int goodbye_round_ = 0;
  bool goodbye_cut_ = false;
};

}  // namespace door
