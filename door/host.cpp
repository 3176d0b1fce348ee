// FileExists, the door's file test: -1 when the file can be opened for reading, else 0.
#include "door/host.h"

namespace door {

float FileExists(const std::string& name) {
  return drivers::CanOpenForReading(name) ? -1 : 0;
}

}  // namespace door
