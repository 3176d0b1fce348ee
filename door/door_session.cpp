// Start values of DoorSession.
#include "door/door_session.h"

namespace door {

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
  for (int c = 1; c <= 255; ++c) AllCharacters += static_cast<char>(c);
}

GraphicsMode GraphicsOf(double value) {
  if (value == 0) return GraphicsMode::kPlain;
  if (value == 1) return GraphicsMode::kAnsi;
  if (value == 2) return GraphicsMode::kAvatar;
  return GraphicsMode::kOther;
}

}  // namespace door
