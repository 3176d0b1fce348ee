// The close sequence of the door, owned by the Door: the game's last task,
// the goodbye, the drop file written back, the line drained, the caller's
// line and the local terminal put back, and the end of the program.
//
// Contract: entered once, from a wait acting on a reason to end or from the
// game, it runs straight through and ends in DoorExit. SIGTERM and a caller
// who has gone skip the goodbye's pauses; a carrier lost in a pause, or the
// time running out in the goodbye's own text, is told and the goodbye said
// again without pauses. The drop file is written exactly once; the line is
// drained once.
#pragma once

#include <functional>
#include <utility>

namespace door {

class Door;

class CloseSequence {
 public:
  explicit CloseSequence(Door& door) : door_(door) {}
  CloseSequence(const CloseSequence&) = delete;
  CloseSequence& operator=(const CloseSequence&) = delete;

  [[noreturn]] void Run();
  // What the game has to put away should the door close under it: run once
  // at the start of the sequence, before the goodbye (Door::SetBeforeClose).
  void SetBeforeClose(std::function<void()> task) { before_close_ = std::move(task); }

  // True once the sequence has begun (or the door ends before it ever
  // opened): a reason to end found now is not acted on again.
  bool Closing() const { return closing_; }
  void MarkClosing() { closing_ = true; }
  // True while the goodbye's first saying runs (a time-up in it cuts it short).
  bool SayingFirstGoodbye() const { return goodbye_round_ == 1; }
  // The first goodbye is cut short: output is dropped until it is said again.
  void CutGoodbyeShort() { goodbye_restart_ = true; }
  bool GoodbyeCutShort() const { return goodbye_restart_; }

 private:
  // The goodbye; false when it was cut short and is to be said again
  // without pauses.
  bool SayGoodbye(bool again);
  void WriteBack();

  Door& door_;
  bool closing_ = false;
  bool closed_ = false;           // the sequence has run to its end
  bool written_back_ = false;     // the drop file has been written (or left alone)
  int goodbye_round_ = 0;         // 1 while the goodbye is said, 2 while it is said again
  bool goodbye_restart_ = false;  // the first goodbye was cut short
  std::function<void()> before_close_;
};

}  // namespace door
