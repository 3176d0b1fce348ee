// The close sequence (door/close_sequence.h): the goodbye, the drop file
// written back, the line and the terminal put back, then DoorExit.
#include "door/close_sequence.h"

#include <exception>
#include <functional>

#include "door/door.h"
#include "drivers/serial.h"

namespace door {

bool CloseSequence::SayGoodbye(bool again) {
  goodbye_round_ = again ? 2 : 1;
  goodbye_restart_ = false;
  // A carrier lost during a pause is told at once and cuts the goodbye
  // short; SIGTERM, a caller who has gone and the second saying skip them.
  auto pause = [&] {
    bool caller_gone = door_.line_ && (door_.session_.PortSpeed == 1 || door_.line_->CarrierLost());
    if (!again && !door_.terminating_ && !caller_gone) door_.WaitSeconds(1);
    if (door_.end_ == Door::EndReason::kCarrierLost) {
      door_.end_ = Door::EndReason::kNone;
      door_.NoteCarrierLoss();
      return false;
    }
    return true;
  };
  auto said = [&] { return again || !goodbye_restart_; };
  door_.PrintColor("Closing Door ", 0, 0, 10);
  if (!said()) return false;
  for (int i = 0; i < 3; ++i) {
    if (!pause() && !again) return false;
    door_.PrintColor(". ", 0, 0, 13);
    if (!said()) return false;
  }
  door_.PrintColor("@X0CClick!", 0, 1, 12);
  if (!said()) return false;
  door_.PrintColor("@X0EReturning you to @BOARDNAME@ @X0D. . . @X0FPlease wait @X0D. . .", 0, 1,
                   14);
  return said();
}

void CloseSequence::WriteBack() {
  if (written_back_) return;
  written_back_ = true;  // before writing: whatever happens, only once
  try {
    door_.WriteDropFile();
  } catch (const std::exception&) {
    // Running out of memory while writing must not stop the close.
  }
  // The file-sharing retry setting has nothing to put back: POSIX record
  // locks have no such setting.
}

void CloseSequence::Run() {
  if (!closed_) {
    const bool first = !closing_;
    closing_ = true;
    // The reason that brought the door here is being acted on; only a lost
    // carrier is still to be told. The carrier is looked at as the
    // goodbye's first output would have.
    door_.Flush();
    const bool carrier_lost = door_.end_ == Door::EndReason::kCarrierLost;
    door_.end_ = Door::EndReason::kNone;
    if (carrier_lost) door_.NoteCarrierLoss();
    if (first)
      door_.log_.Log(
          "end: " + (door_.end_reason_.empty() ? "the caller quit to the BBS" : door_.end_reason_));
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
    door_.DrainOutput();
    if (door_.end_ == Door::EndReason::kCarrierLost) door_.NoteCarrierLoss();
    closed_ = true;
  }
  door_.RestoreEverything();
  throw DoorExit{};
}

void Door::CloseDoor() {
  close_.Run();
}

}  // namespace door
