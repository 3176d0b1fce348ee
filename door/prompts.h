// The page prompts, the text filters and the text macros, owned by the Door.
//
// Contract: MorePrompt(op) runs the page prompt or text filter that `op`
// names ("MORE", "PRES", "NAME", ...: the first four letters count, in any
// case) on the session's FilterIn into FilterOut; the two page prompts are
// input fields of their own (so they stand again after a chat) and rub
// themselves out. ExpandMacro gives the value of "@NAME@" (with both "@",
// upper case), or performs its action (clear, beep, the page prompts) and
// gives ""; an unknown name gives "".
#pragma once

#include <string>

#include "door/door_session.h"
#include "platform/clock.h"

namespace door {

class CallerTime;
class Input;
class Writer;

class Prompts {
 public:
  Prompts(platform::Clock& clock, DoorSession& session, Writer& writer, Input& input,
          CallerTime& time)
      : clock_(clock), session_(session), writer_(writer), input_(input), time_(time) {}
  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;

  void MorePrompt(const std::string& op);
  // The same with the operation set in the session's FilterOp.
  void MorePrompt();
  std::string ExpandMacro(const std::string& macro);

 private:
  platform::Clock& clock_;
  DoorSession& session_;
  Writer& writer_;
  Input& input_;
  CallerTime& time_;
};

}  // namespace door
