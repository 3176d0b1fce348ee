// The page prompts and the text filters by name, owned by the Door.
//
// Contract: MorePrompt(op, in) runs the page prompt or text filter that
// `op` names ("MORE", "PRES", "NAME", "DAYOFWEEK", "EXIST", ...: the first
// four letters count, in any case) on `in` and gives its result: the
// filtered text, the More prompt's answer, or "" (the Press-any-key prompt,
// a blank name, an unknown operation). The two page prompts are the waits'
// own (door/input.h); the pure filters are door/text_filters.h.
#pragma once

#include <string>
#include <utility>

#include "platform/clock.h"

namespace door {

class Input;

class Prompts {
 public:
  Prompts(platform::Clock& clock, Input& input) : clock_(clock), input_(input) {}
  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;

  std::string MorePrompt(const std::string& op, const std::string& in = "");
  // The key the CODE filter combines into every character ("" leaves the
  // text as it is).
  void SetCodeKey(std::string key) { code_key_ = std::move(key); }

 private:
  platform::Clock& clock_;
  Input& input_;
  std::string code_key_;
};

}  // namespace door
