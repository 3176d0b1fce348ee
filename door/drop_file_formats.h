// The drop-file formats the door knows, as one table by BbsType: for each,
// how the file is read into the session at start-up and how it is written
// back at close (DOOR32.SYS is read only; LOCAL has no drop file).
#pragma once

#include "door/door_session.h"

namespace door {

class Door;

struct DropFileFormat {
  BbsType type;
  // The file's fields into the session (the file found and read whole; a
  // missing or unreadable file ends the program). The line and the clock
  // are the caller's business.
  void (*read)(Door& door);
  // The write-back, or null when the format is not written back.
  void (*write)(Door& door);
};

// The format of a BbsType, or null for LOCAL.
const DropFileFormat* FindDropFileFormat(BbsType type);

// The readers and writers the table holds.
void ReadDoorSysFile(Door& door);
void ReadPcbSys14File(Door& door);
void ReadPcbSys12File(Door& door);
void ReadDorInfoFile(Door& door);
void ReadCallInfoFile(Door& door);
void ReadDoor32SysFile(Door& door);
void WriteDoorSysFile(Door& door);
void WritePcbSys14File(Door& door);
void WritePcbSys12File(Door& door);
void WriteDorInfoFile(Door& door);
void WriteCallInfoFile(Door& door);

}  // namespace door
