// The game's wait for the score file's lock while another node holds it:
// a wait of the door, so that a hang-up, SIGTERM and the time limit act at
// once however long the other node keeps the lock.
#pragma once

#include "door/door.h"
#include "game/player_file.h"

namespace game {

// Seconds after which the caller is told that the door waits for the
// score file, and after which the visit goes on without it.
constexpr double kScoreFileNoticeSeconds = 2;
constexpr double kScoreFileGiveUpSeconds = 60;
// The same wait when the door is closing (a day saved as the call ends).
constexpr double kScoreFileClosingSeconds = 1;

class ScoreFileWait {
 public:
  // `message_col`: the message line's column (row 22) for the notice.
  // `given_up` is the visit's: once one wait has given up, the visit goes
  // on without the file, and every later operation tries the lock once and
  // does not wait again.
  // `keeps_day`: the wait of a day's save. A reason to end (a hang-up,
  // SIGTERM, SIGHUP, the time running out) gives it up at once, so that
  // the day goes to a pending file, and is acted on by the visit's next
  // wait; other waits act on it where they find it, as every wait does.
  ScoreFileWait(door::Door& door, int message_col, bool& given_up, bool keeps_day = false)
      : door_(door), message_col_(message_col), given_up_(given_up), keeps_day_(keeps_day) {}
  ~ScoreFileWait();  // clears the notice when one was shown
  ScoreFileWait(const ScoreFileWait&) = delete;
  ScoreFileWait& operator=(const ScoreFileWait&) = delete;

  // The pause a file operation calls between tries of the lock: 5 ms
  // doubling to 100 ms while one holder keeps it (platform::LockPauseSeconds),
  // each inside the door's wait; false after kScoreFileGiveUpSeconds. One
  // object serves one operation.
  LockPause Pause() {
    return [this](const platform::LockWaitState& wait) { return Step(wait); };
  }

 private:
  bool Step(const platform::LockWaitState& wait);
  void Flush();

  door::Door& door_;
  int message_col_;
  bool& given_up_;
  bool keeps_day_;
  double waited_ = 0;
  double last_ = -1;  // seconds since midnight at the last step
  bool shown_ = false;
};

}  // namespace game
