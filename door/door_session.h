// DoorSession: what the BBS and the configuration told the door for the
// whole run, and what it writes back into the drop file (the caller's time,
// the sysop's switches). Working values (the colours in use, the line typed,
// the last time warning) live in the part that owns them. Field names and
// types are those of the drop files and the BBS: "real" fields are single
// precision, fixed-width texts hold exactly their width (blank-padded or
// cut; NUL-filled before anything is stored).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

// The caller's terminal as the drop file tells it. kOther is a value a
// DORINFO file may hold beyond 0, 1 and 2: colour codes go out, cursor
// moves do not, and the status line names no mode.
enum class GraphicsMode { kPlain, kAnsi, kAvatar, kOther };

// The mode of a drop file's number: 0 plain, 1 ANSI, 2 AVATAR, else other.
GraphicsMode GraphicsOf(double value);

// The BBS that started the door, by the drop file it leaves: PCBoard 14
// (PCBOARD.SYS), PCBoard 12 (PCBOARD.SYS of its own layout, the caller on
// COM1 or COM2), DOOR.SYS, RBBS (DORINFOx.DEF), Wildcat (CALLINFO.BBS),
// DOOR32.SYS, or none: local play at the sysop's keyboard.
enum class BbsType { kPcb14, kPcb12, kDoorSys, kRbbs, kWildcat, kDoor32, kLocal };

// A type as the command line names it and the log line shows it: "PCB14",
// "PCB121" and "PCB122" (PCBoard 12 with its port; "PCB12" without one),
// "DOORSYS", "RBBS", "WILDCAT", "DOOR32", "LOCAL".
std::string BbsTypeName(BbsType type, int pcb12_port = 0);

// Whether a caller's line is there: kLocal is the sysop playing at the
// keyboard (LOCAL, or a drop file's local mark), and also a line that has
// gone with a lost carrier: from then on nothing is sent or read there.
enum class LineMode { kRemote, kLocal };

struct NamedBbsType {
  BbsType type;
  int pcb12_port = 0;  // 1 or 2 for PCB121 and PCB122
};
// The type a name of BbsTypeName stands for (exact, in capitals), or none.
std::optional<NamedBbsType> BbsTypeNamed(std::string_view name);

struct DoorSession {
  DoorSession();

  // From the command line and DoorConfig lines 1 to 4.
  std::string DropFilePath, BoardName, SysopFirstName, SysopLastName;
  door::BbsType BbsType = door::BbsType::kPcb14;
  int Pcb12Port = 0;  // PCBoard 12's file names no port: the command line's 1 or 2
  int32_t LockedSpeed = 0;
  float NetworkMode = 1;      // POSIX locks are always there
  std::string DoorStartTime;  // text[5]
  float InactivitySeconds = 300;
  float InputColor = 11;
  std::string AllCharacters;  // codes 1..255
  float CreditedMinutes = 0;

  // From the drop file or LocalLogon.
  std::string SysopName, UserName, UserFirstName, UserLastName;
  LineMode Line = LineMode::kRemote;
  int32_t PortSpeed = 0;  // bit/s as the drop file gives it (1 for a local caller)
  float ComPort = 0;
  std::string ComPortName;
  float DataBits = 8;
  GraphicsMode Graphics = GraphicsMode::kPlain;
  float NodeNumber = 0;
  float DropFileNode = 0;  // the node the drop file gave, kept for its write-back past NODE=n
  // The drop file's bytes as read at start-up: its write-back is built on
  // them (the BBS does not touch the file while the door runs).
  std::string DropFileBytes;
  int Door32Socket = -1;  // DOOR32.SYS line 2, when it names an open socket
  float MinutesAtStart = 0;
  float ExpiryMinute = 0, MinutesLeft = 0;
  std::string TimeEntered;
  std::string TimeStartDate;  // MM-DD-YYYY when the time started (minutes across midnight)
  // The BBS's switches for this caller (PCBoard keeps each as -1 or 0).
  bool DisplayOn = false, PrinterOn = false, PageBell = false, CallerAlarm = false;
  // The sysop's wishes for after the call: the line next (Alt-N), an exit to
  // DOS (Alt-X); one at a time.
  bool SysopNext = false, SysopExit = false;
  std::string City;         // text[24]
  std::string Password;     // text[12]
  std::string DataPhone;    // text[13]
  std::string HomePhone;    // text[13]
  std::string LastDateOn;   // text[20]
  std::string LastTimeOn;   // text[5]
  std::string ExpertMode;   // text[1]
  std::string Protocol;     // text[5]
  std::string Conferences;  // text[50]
  int16_t ConferenceExited = 0;
  std::string ExpirationDate;  // text[10]
  std::string ExpDate;         // text[20]
  int16_t SecurityLevel = 0, TimesOn = 0, PageLength = 0, Uploads = 0, Downloads = 0;
  double DownloadTotal = 0, DownloadLimit = 0;
  double BytesLeft = 0, UploadTotal = 0;
  float UserRecord = 0;
  std::string MemorizedMessage = std::string(4, '\0');
  int16_t CallInfoLine9 = 0, CallInfoLine13 = 0, CallInfoLine24 = 0;
  double CallInfoLine14 = 0;
  std::string CallInfoLine21;  // text[10]

  // Set by the game (status line).
  std::string DoorName, DoorVersion;
};

}  // namespace door
