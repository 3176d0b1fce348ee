// The drop-file formats the door knows, as one table by BbsType: for each,
// how the file is read into the session at start-up and how it is written
// back at close (DOOR32.SYS is read only; LOCAL has no drop file). Each
// reader and writer takes the session it fills or writes from; the files
// are theirs, telling the sysop is their caller's.
#pragma once

#include <optional>
#include <string>

#include "door/door_session.h"

namespace door {

// Why a drop file was not read: not found or unreadable (`reason` is the
// system's, empty when it gave none), or not plausibly of the format it is
// to be read as (`reason` says what it looks like instead). The file is
// never written back then.
struct DropFileRefusal {
  bool missing = true;
  std::string reason;
};

struct DropFileFormat {
  BbsType type;
  // The file's fields into the session (the file found and read whole), or
  // why it was refused. The line and the clock are the caller's business.
  std::optional<DropFileRefusal> (*read)(DoorSession& session);
  // The write-back with the caller's `minutes_left`, or null when the
  // format is not written back. False when the file could not be updated
  // (gone, unreadable, or the write failed).
  bool (*write)(DoorSession& session, float minutes_left);
};

// The format of a BbsType, or null for LOCAL.
const DropFileFormat* FindDropFileFormat(BbsType type);

// The readers and writers the table holds.
std::optional<DropFileRefusal> ReadDoorSysFile(DoorSession& session);
std::optional<DropFileRefusal> ReadPcbSys14File(DoorSession& session);
std::optional<DropFileRefusal> ReadPcbSys12File(DoorSession& session);
std::optional<DropFileRefusal> ReadDorInfoFile(DoorSession& session);
std::optional<DropFileRefusal> ReadCallInfoFile(DoorSession& session);
// Also sets Door32Socket when line 2 names an open socket (comm type 2, or
// 0 as some BBSes write it for a telnet caller).
std::optional<DropFileRefusal> ReadDoor32SysFile(DoorSession& session);
bool WriteDoorSysFile(DoorSession& session, float minutes_left);
bool WritePcbSys14File(DoorSession& session, float minutes_left);
bool WritePcbSys12File(DoorSession& session, float minutes_left);
bool WriteDorInfoFile(DoorSession& session, float minutes_left);
bool WriteCallInfoFile(DoorSession& session, float minutes_left);

}  // namespace door
