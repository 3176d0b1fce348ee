// The door's wait for the score file's lock, with the caller's notice.
#include "game/score_file_wait.h"

#include <algorithm>
#include <exception>

#include "game/calendar.h"
#include "game/screen_text.h"

namespace game {

ScoreFileWait::~ScoreFileWait() {
  // Not while the door closes (a hang-up during the wait): nothing more is
  // drawn then.
  if (shown_ && std::uncaught_exceptions() == 0) ClearMessageLine(door_, message_col_);
}

void ScoreFileWait::Flush() {
  if (!keeps_day_) {
    door_.FlushBeforeFileWork();
    return;
  }
  door_.Flush();
  door_.Log().Release();
}

bool ScoreFileWait::Step(const platform::LockWaitState& wait) {
  // Elapsed time from clock readings, across midnight; a clock set back
  // cannot stretch the wait.
  double now = door_.Clock().SecondsSinceMidnight();
  if (last_ >= 0) {
    double step = now - last_;
    if (step < 0) step += 86400;
    if (step < 3600) waited_ += step;
  }
  last_ = now;
  if (door_.Terminating() || given_up_) return false;
  if (keeps_day_ && door_.PendingEnd() != door::EndReason::kNone) return false;
  // A save in the close sequence (the call ended in play) waits a moment
  // at most: the day is kept for the file, and the door closes in time.
  if (door_.Closing() && waited_ >= kScoreFileClosingSeconds) return false;
  if (waited_ >= kScoreFileGiveUpSeconds) {
    given_up_ = true;
    return false;
  }
  if (waited_ >= kScoreFileNoticeSeconds && !shown_) {
    ClearMessageLine(door_, message_col_);
    At(door_, 22, message_col_, "@X0E Waiting For The Score File ...   ");
    shown_ = true;
  }
  // The notice shown, and a reason to end (a hang-up, SIGTERM, the time
  // running out) acted on before and after each pause, as every wait of the
  // door does; a save's wait only flushes.
  Flush();
  door_.Idle(platform::LockPauseSeconds(wait.step), false,
             wait.wake_fd);  // or until a holder lets go
  door::DoorSession& s = door_.Session();
  s.MinutesLeft = door_.ComputeMinutesLeft();
  if (s.MinutesLeft < 7) door_.TimeWarnings(s.MinutesLeft);
  Flush();
  // A save's wait, or one in the close sequence: a reason to end that came
  // meanwhile gives up the wait.
  if (door_.PendingEnd() != door::EndReason::kNone) return false;
  return true;
}

}  // namespace game
