// The page prompts, the text filters and the text macros, owned by the Door.
//
// Contract: MorePrompt(op, in) runs the page prompt or text filter that
// `op` names ("MORE", "PRES", "NAME", ...: the first four letters count, in
// any case) on `in` and gives its result: the filtered text, the More
// prompt's answer, or "" (the Press-any-key prompt, a blank name, an
// unknown operation). The two page prompts are the waits' own
// (door/input.h). ExpandMacro gives the value of "@NAME@" (with both "@",
// upper case), or performs its action (clear, beep, the page prompts) and
// gives ""; an unknown name gives "".
#pragma once

#include <string>
#include <utility>

#include "door/door_session.h"
#include "platform/clock.h"

namespace door {

class CallerTime;
class Input;
class Writer;

class Prompts {
 public:
  Prompts(platform::Clock& clock, const DoorSession& session, Writer& writer, Input& input,
          CallerTime& time)
      : clock_(clock), session_(session), writer_(writer), input_(input), time_(time) {}
  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;

  std::string MorePrompt(const std::string& op, const std::string& in = "");
  std::string ExpandMacro(const std::string& macro);
  // The key the CODE filter combines into every character ("" leaves the
  // text as it is).
  void SetCodeKey(std::string key) { code_key_ = std::move(key); }

 private:
  platform::Clock& clock_;
  const DoorSession& session_;
  Writer& writer_;
  Input& input_;
  CallerTime& time_;
  std::string code_key_;
};

}  // namespace door
