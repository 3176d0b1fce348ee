// CloseDoor: the goodbye, the drop file written back, the caller's line and
// the local terminal put back, and the end of the program (exit code 0).
//
// The close sequence is entered once, from a wait acting on a reason to end
// or from the game, and runs straight through. What happens during it is
// handled where it happens: SIGTERM and a caller who has gone skip the
// goodbye's pauses; a carrier lost in a pause, or the time running out in
// the goodbye's own text, is told and the goodbye said again without
// pauses (as the sysop has always seen it). The drop file is written
// exactly once; the line is drained once.
#include <exception>
#include <functional>

#include "door/door.h"
#include "drivers/serial.h"

namespace door {

bool Door::SayGoodbye(bool again) {
  goodbye_round_ = again ? 2 : 1;
  goodbye_restart_ = false;
  // A carrier lost during a pause is told at once and cuts the goodbye
  // short; SIGTERM, a caller who has gone and the second saying skip them.
  auto pause = [&] {
    bool caller_gone = line_ && (session_.PortSpeed == 1 || line_->CarrierLost());
    if (!again && !terminating_ && !caller_gone) WaitSeconds(1);
    if (end_ == EndReason::kCarrierLost) {
      end_ = EndReason::kNone;
      NoteCarrierLoss();
      return false;
    }
    return true;
  };
  auto said = [&] { return again || !goodbye_restart_; };
  PrintColor("Closing Door ", 0, 0, 10);
  if (!said()) return false;
  for (int i = 0; i < 3; ++i) {
    if (!pause() && !again) return false;
    PrintColor(". ", 0, 0, 13);
    if (!said()) return false;
  }
  PrintColor("@X0CClick!", 0, 1, 12);
  if (!said()) return false;
  PrintColor("@X0EReturning you to @BOARDNAME@ @X0D. . . @X0FPlease wait @X0D. . .", 0, 1, 14);
  return said();
}

void Door::WriteBack() {
  if (written_back_) return;
  written_back_ = true;  // before writing: whatever happens, only once
  try {
    WriteDropFile();
  } catch (const std::exception&) {
    // Running out of memory while writing must not stop the close.
  }
  // The file-sharing retry setting has nothing to put back: POSIX record
  // locks have no such setting.
}

void Door::CloseDoor() {
  if (!closed_) {
    const bool first = !closing_;
    closing_ = true;
    // The reason that brought the door here is being acted on; only a lost
    // carrier is still to be told. The carrier is looked at as the
    // goodbye's first output would have.
    Flush();
    const bool carrier_lost = end_ == EndReason::kCarrierLost;
    end_ = EndReason::kNone;
    if (carrier_lost) NoteCarrierLoss();
    if (first)
      log_.Log("end: " + (end_reason_.empty() ? "the caller quit to the BBS" : end_reason_));
    if (before_close_) {
      std::function<void()> task = std::move(before_close_);
      before_close_ = nullptr;
      try {
        task();
      } catch (const std::exception&) {
        // Whatever the game could not put away, the door still closes.
      }
    }
    if (!SayGoodbye(false)) SayGoodbye(true);
    goodbye_round_ = 0;
    WriteBack();
    // Bounded: the line gives up by itself when the caller stops reading.
    DrainOutput();
    if (end_ == EndReason::kCarrierLost) NoteCarrierLoss();
    closed_ = true;
  }
  RestoreEverything();
  throw DoorExit{};
}

}  // namespace door
