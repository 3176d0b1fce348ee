// The drop-file formats the door knows, as one table by BbsType: for each,
// how the file is read into the session at start-up and how it is written
// back at close (DOOR32.SYS is read only; LOCAL has no drop file).
#pragma once

#include <string_view>

namespace door {

class Door;

struct DropFileFormat {
  std::string_view type;  // as BbsType holds it; "PCB12" also stands for "PCB12" + port digit
  // The file's fields into the session (the file found and read whole; a
  // missing or unreadable file ends the program). The line and the clock
  // are the caller's business.
  void (*read)(Door& door);
  // The write-back, or null when the format is not written back.
  void (*write)(Door& door);
};

// The format of a BbsType, or null for LOCAL and for a type the door does
// not know.
const DropFileFormat* FindDropFileFormat(std::string_view type);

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
