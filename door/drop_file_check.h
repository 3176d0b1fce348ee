// A drop file looked at before any caller comes (`cardix --check`): read as
// the format the configuration and the keywords choose, without opening a
// line or changing the file.
#pragma once

#include <string>

#include "door/door_session.h"

namespace door {

struct DropFileReport {
  bool ok = false;
  // One line: what the file gives (the caller, the node, the minutes), or
  // why it cannot be read or does not fit the format.
  std::string text;
};

// The file a type reads, as sysops know it ("DOOR.SYS", "PCBOARD.SYS of
// PCBoard 14").
std::string DropFileFormatName(BbsType type);

DropFileReport CheckDropFile(const std::string& path, BbsType type, int pcb12_port);

}  // namespace door
