// FileExists, the door's file test with BASIC's truth values.
#include "door/host.h"

namespace door {

float FileExists(const std::string& name) {
  return drivers::CanOpenForReading(name) ? -1 : 0;
}

}  // namespace door
