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

bool ScoreFileWait::Step(const door::LockWaitState& wait) {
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
  if (waited_ >= kScoreFileGiveUpSeconds) {
    given_up_ = true;
    return false;
  }
  if (waited_ >= kScoreFileNoticeSeconds && !shown_) {
    ClearMessageLine(door_, message_col_);
    At(door_, 22, message_col_, "@X0E Waiting For The Score File ...   ");
    shown_ = true;
  }
  door_.Idle(door::LockPauseSeconds(wait.step));
  // The reasons to end, as every wait of the door acts on them.
  if (!door_.CarrierPresent()) door_.HandleCarrierLoss();
  door::DoorSession& s = door_.Session();
  s.MinutesLeft = door_.ComputeMinutesLeft();
  if (s.MinutesLeft < 7) door_.TimeWarnings(s.MinutesLeft);
  return true;
}

}  // namespace game
