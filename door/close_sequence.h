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

#include "door/door_session.h"
#include "door/ending.h"
#include "platform/clock.h"

namespace door {

class CallerLink;
class Output;
class SysopLog;
class Texts;
class Writer;

class CloseSequence {
 public:
  struct Parts {
    Texts& texts;
    Writer& writer;
    Output& output;
    CallerLink& link;
    SysopLog& log;
  };
  // `write_back` writes the drop file back; `restore` puts the local
  // terminal and the caller's line back as they were found.
  CloseSequence(platform::Clock& clock, DoorSession& session, Ending& ending, Parts parts,
                std::function<void()> write_back, std::function<void()> restore)
      : clock_(clock),
        session_(session),
        ending_(ending),
        parts_(parts),
        write_back_(std::move(write_back)),
        restore_(std::move(restore)) {}
  CloseSequence(const CloseSequence&) = delete;
  CloseSequence& operator=(const CloseSequence&) = delete;

  [[noreturn]] void Run();
  // What the game has to put away should the door close under it: run once
  // at the start of the sequence, before the goodbye.
  void SetBeforeClose(std::function<void()> task) { before_close_ = std::move(task); }

 private:
  // The goodbye; false when it was cut short and is to be said again
  // without pauses.
  bool SayGoodbye(bool again);
  void WriteBack();
  // "Carrier Dropped..." on the local screen; nothing more goes to the line.
  void NoteCarrierLoss();

  platform::Clock& clock_;
  DoorSession& session_;
  Ending& ending_;  // closing, and the goodbye's saying, are kept there
  Parts parts_;
  std::function<void()> write_back_, restore_;
  bool closed_ = false;        // the sequence has run to its end
  bool written_back_ = false;  // the drop file has been written (or left alone)
  std::function<void()> before_close_;
};

}  // namespace door
