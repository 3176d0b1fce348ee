// The drop file as --check reports it.
#include "door/drop_file_check.h"

#include "door/drop_files.h"
#include "platform/access.h"
#include "platform/files.h"
#include "text/text_helpers.h"

namespace door {

using text::NumberText;
using text::TrimText;

// Parses a drop file into a throwaway session and turns the outcome into one line of text.
// CheckDropFile tests the path, the reading and the plausibility in that order, and the first
// failure returns its reason with ok false. Only then does the parser for the type run, and the
// session it filled supplies the caller, node and minutes.
std::string DropFileFormatName(BbsType type) {
  switch (type) {
    case BbsType::kPcb14:
      return "PCBOARD.SYS of PCBoard 14";
    case BbsType::kPcb12:
      return "PCBOARD.SYS of PCBoard 12";
    case BbsType::kDoorSys:
      return "DOOR.SYS";
    case BbsType::kRbbs:
      return "DORINFOx.DEF";
    case BbsType::kWildcat:
      return "CALLINFO.BBS";
    case BbsType::kDoor32:
      return "DOOR32.SYS";
    case BbsType::kLocal:
      break;
  }
  return "no drop file";
}

DropFileReport CheckDropFile(const std::string& path, BbsType type, int pcb12_port) {
  const std::string name = DropFileFormatName(type) + " (" + BbsTypeName(type, pcb12_port) + ")";
  if (path.empty()) return {false, "no drop file is named (line 1, or DROP=)"};
  const std::string why = platform::ReadProblem(path, platform::kMaxReadBytes);
  if (!why.empty()) return {false, "the drop file " + path + " cannot be read: " + why};
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  // The file can vanish or change between ReadProblem and this read, so a failure here has no
  // reason to give.
  if (!bytes) return {false, "the drop file " + path + " cannot be read"};
  // The door refuses a file that is not plausibly of its type, as not found.
  if (!PlausibleDropFile(type, *bytes))
    return {false, "the drop file " + path + " is refused as " + name + ": " +
                       DropFileLooksLikeText(path, *bytes)};
  DoorSession s;
  // Set before parsing, because ParsePcbSys12 derives the port from it: 2 gives "COM2:".
  s.Pcb12Port = pcb12_port;
  DropLines lines = platform::SplitTextLines(*bytes);
  switch (type) {
    case BbsType::kDoorSys:
      ParseDoorSys(lines, s);
      break;
    case BbsType::kPcb14:
      ParsePcbSys14(*bytes, s);
      break;
    case BbsType::kPcb12:
      ParsePcbSys12(*bytes, s);
      break;
    case BbsType::kRbbs:
      ParseDorInfo(lines, s);
      break;
    case BbsType::kWildcat:
      ParseCallInfo(lines, s);
      break;
    case BbsType::kDoor32:
      // The returned comm type and handle are dropped, so no socket is looked up here, unlike in
      // ReadDoor32SysFile.
      ParseDoor32Sys(lines, s);
      break;
    case BbsType::kLocal:
      return {true, "LOCAL: no drop file is read"};
  }
  // The parsers keep control bytes in names, which would otherwise reach the report line.
  BlankNameControlBytes(s);
  // MarkLocal sets PortSpeed to 1, which is a mark and no real speed, so a local caller is
  // reported without one.
  std::string caller = s.Line == LineMode::kLocal
                           ? "a local caller"
                           : "a caller at " + std::to_string(s.PortSpeed) + " bit/s";
  return {true, "the drop file " + path + " reads as " + name + ": \"" + s.UserName + "\", " +
                    caller + ", node " + TrimText(NumberText(s.NodeNumber)) + ", " +
                    TrimText(NumberText(s.MinutesAtStart)) + " minutes"};
}

}  // namespace door
