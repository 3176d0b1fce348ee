// CloseDoor: the goodbye, the drop file written back, the caller's line and
// the local terminal put back, and the end of the program (exit code 0).
//
// CloseDoor can be entered again while it runs: a carrier lost during the
// goodbye's waits comes back through HandleCarrierLoss, and the caller's time
// can run out in the goodbye's PrintColor. The inner run finishes the close
// and throws DoorExit through the outer one, which never continues. The
// stage below makes each step happen once however the runs nest: the goodbye
// is said at most twice (the second time without waiting), the drop file is
// written exactly once, the line is drained once.
#include <exception>

#include "door/door.h"

namespace door {

namespace {

enum CloseStage : int {
  kOpen = 0,          // CloseDoor not entered
  kGoodbye = 1,       // the first run is saying goodbye
  kGoodbyeAgain = 2,  // a run entered from that goodbye is saying it again
  kWrittenBack = 3,   // the drop file has been written (or left alone)
  kDraining = 4,      // the goodbye is on its way to the caller
};

}  // namespace

void Door::CloseDoor() {
  SetClosing();  // from now on SIGTERM no longer starts a close of its own
  if (close_stage_ == kOpen)
    log_.Log("end: " + (end_reason_.empty() ? "the caller quit to the BBS" : end_reason_));

  if (close_stage_ == kOpen || close_stage_ == kGoodbye) {
    const bool again = close_stage_ == kGoodbye;
    close_stage_ = again ? kGoodbyeAgain : kGoodbye;
    // No pauses when the BBS asked the door to end (SIGTERM), when the
    // caller has gone (nobody to wait for) or when saying it again.
    auto pause = [&] {
      bool caller_gone = line_ && (session_.PortSpeed == 1 || line_->CarrierLost());
      if (!again && !Terminating() && !caller_gone) WaitSeconds(1);
    };
    PrintColor("Closing Door ", 0, 0, 10);
    for (int i = 0; i < 3; ++i) {
      pause();
      PrintColor(". ", 0, 0, 13);
    }
    PrintColor("@X0CClick!", 0, 1, 12);
    PrintColor("@X0EReturning you to @BOARDNAME@ @X0D. . . @X0FPlease wait @X0D. . .", 0, 1, 14);
  }

  if (close_stage_ < kWrittenBack) {
    close_stage_ = kWrittenBack;  // before writing: whatever happens, only once
    const std::string& type = session_.BbsType;
    try {
      if (type == "PCB14")
        WritePcbSys14();
      else if (type.compare(0, 5, "PCB12") == 0)
        WritePcbSys12();
      else if (type == "DOORSYS")
        WriteDoorSys();
      else if (type == "WILDCAT")
        WriteCallInfo();
      else if (type == "RBBS")
        WriteDorInfo();
      // "LOCAL" has no drop file, and DOOR32.SYS is not written back.
    } catch (const std::exception&) {
      // Running out of memory while writing must not stop the close.
    }
    // The file-sharing retry setting has nothing to put back: POSIX record
    // locks have no such setting.
  }

  if (close_stage_ < kDraining) {
    close_stage_ = kDraining;
    // Bounded: the line gives up by itself when the caller stops reading.
    if (session_.PortSpeed != 1) DrainOutput();
  }

  RestoreEverything();
  throw DoorExit{};
}

}  // namespace door
