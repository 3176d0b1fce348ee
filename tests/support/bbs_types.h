// Tests name a session's BBS type as the command line does ("PCB121",
// "DOORSYS"); a name no type has is a fault of the test.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "door/door_session.h"

namespace testing_support {

inline void SetBbsType(door::DoorSession& s, std::string_view name) {
  std::optional<door::NamedBbsType> named = door::BbsTypeNamed(name);
  if (!named) throw std::invalid_argument("no BBS type is named " + std::string(name));
  s.BbsType = named->type;
  s.Pcb12Port = named->pcb12_port;
}

}  // namespace testing_support
