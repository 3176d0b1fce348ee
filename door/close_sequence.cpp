// The close sequence (door/close_sequence.h): the goodbye, the drop file
// written back, the line and the terminal put back, then DoorExit.
#include "door/close_sequence.h"

#include <exception>
#include <functional>

#include "door/caller_link.h"
#include "door/door_exit.h"
#include "door/output.h"
#include "door/pause.h"
#include "door/sysop_log.h"
#include "door/texts.h"
#include "door/writer.h"
#include "drivers/serial.h"

namespace door {

bool CloseSequence::SayGoodbye(bool again) {
  ending_.SayingGoodbye(again ? 2 : 1);
  Texts& out = parts_.texts;
  // A carrier lost during a pause is told at once and cuts the goodbye
  // short; SIGTERM, a caller who has gone and the second saying skip them.
  auto pause = [&] {
    drivers::SerialDriver* line = parts_.link.Line();
    // In local mode the caller is gone with the terminal.
    bool caller_gone =
        line ? session_.Line == LineMode::kLocal || line->CarrierLost() : parts_.link.TerminalClosed();
    // The door is closing: a reason found in the pause ends the pause and
    // is looked at here.
    if (!again && !ending_.Terminating() && !caller_gone)
      PauseSeconds(clock_, parts_.link, 1, [this] {
        parts_.link.Flush();
        return ending_.Pending() != EndReason::kNone;
      });
    if (ending_.Pending() == EndReason::kCarrierLost) {
      ending_.Take();
      NoteCarrierLoss();
      return false;
    }
    return true;
  };
  auto said = [&] { return again || !ending_.GoodbyeCutShort(); };
  out.PrintColor("Closing Door ", 0, 0, 10);
  if (!said()) return false;
  for (int i = 0; i < 3; ++i) {
    if (!pause() && !again) return false;
    out.PrintColor(". ", 0, 0, 13);
    if (!said()) return false;
  }
  out.PrintColor("@X0CClick!", 0, 1, 12);
  if (!said()) return false;
  out.PrintColor("@X0EReturning you to @BOARDNAME@ @X0D. . . @X0FPlease wait @X0D. . .", 0, 1, 14);
  return said();
}

void CloseSequence::NoteCarrierLoss() {
  parts_.writer.SetLocalColor(12, 0);
  parts_.writer.PrintLocal("", 1);
  parts_.writer.PrintLocal("Carrier Dropped...", 1);
  session_.Line = LineMode::kLocal;  // nothing more goes to the line
  parts_.output.Clear();
  ending_.SetWhy("carrier lost");
}

void CloseSequence::WriteBack() {
  if (written_back_) return;
  written_back_ = true;  // before writing: whatever happens, only once
  try {
    if (write_back_) write_back_();
  } catch (const std::exception&) {
    // Running out of memory while writing must not stop the close.
  }
}

void CloseSequence::Run() {
  if (!closed_) {
    const bool first = !ending_.Closing();
    ending_.MarkClosing();
    // The reason that brought the door here is being acted on; only a lost
    // carrier is still to be told. The carrier is looked at as the
    // goodbye's first output would have.
    parts_.link.Flush();
    if (ending_.Take() == EndReason::kCarrierLost) NoteCarrierLoss();
    if (first)
      parts_.log.Log("end: " +
                     (ending_.Why().empty() ? "the caller quit to the BBS" : ending_.Why()));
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
    ending_.SayingGoodbye(0);
    WriteBack();
    // Bounded: the line gives up by itself when the caller stops reading.
    parts_.link.Drain();
    if (ending_.Pending() == EndReason::kCarrierLost) NoteCarrierLoss();
    closed_ = true;
  }
  if (restore_) restore_();
  throw DoorExit{};
}

}  // namespace door
