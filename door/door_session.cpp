// Start values of DoorSession.
#include "door/door_session.h"

namespace door {

// Fills the session's fixed-width texts to their full width and turns drop-file numbers and type
// names into enum values. One table serves both name directions, so an entry added there can be
// both printed and parsed. Only the port digit of PCBoard 12 is handled outside it.
DoorSession::DoorSession()
    : DoorStartTime(5, '\0'),
      City(24, '\0'),
      Password(12, '\0'),
      DataPhone(13, '\0'),
      HomePhone(13, '\0'),
      LastDateOn(20, '\0'),
      LastTimeOn(5, '\0'),
      ExpertMode(1, '\0'),
      Protocol(5, '\0'),
      Conferences(50, '\0'),
      ExpirationDate(10, '\0'),
      ExpDate(20, '\0'),
      CallInfoLine21(10, '\0') {
  // The counter is an int because a char could not count past 255 to end the loop.
  for (int c = 1; c <= 255; ++c) AllCharacters += static_cast<char>(c);
}

// Compares exactly, so 1.5 or -1 gives kOther.
GraphicsMode GraphicsOf(double value) {
  if (value == 0) return GraphicsMode::kPlain;
  if (value == 1) return GraphicsMode::kAnsi;
  if (value == 2) return GraphicsMode::kAvatar;
  return GraphicsMode::kOther;
}

namespace {

struct TypeName {
  BbsType type;
  std::string_view name;
};
constexpr TypeName kTypeNames[] = {
    {BbsType::kPcb14, "PCB14"}, {BbsType::kPcb12, "PCB12"},     {BbsType::kDoorSys, "DOORSYS"},
    {BbsType::kRbbs, "RBBS"},   {BbsType::kWildcat, "WILDCAT"}, {BbsType::kDoor32, "DOOR32"},
    {BbsType::kLocal, "LOCAL"},
};

}  // namespace

std::string BbsTypeName(BbsType type, int pcb12_port) {
  std::string name;
  for (const TypeName& t : kTypeNames)
    if (t.type == type) name = t.name;
  // Port 2 turns "PCB12" into "PCB122"; other types ignore the port.
  if (type == BbsType::kPcb12 && pcb12_port > 0) name += std::to_string(pcb12_port);
  return name;
}

std::optional<NamedBbsType> BbsTypeNamed(std::string_view name) {
  // The table holds only "PCB12", so names with a port digit must be matched here or they would be
  // refused.
  if (name == "PCB121") return NamedBbsType{BbsType::kPcb12, 1};
  if (name == "PCB122") return NamedBbsType{BbsType::kPcb12, 2};
  for (const TypeName& t : kTypeNames)
    if (t.name == name) return NamedBbsType{t.type};
  return std::nullopt;
}

}  // namespace door
