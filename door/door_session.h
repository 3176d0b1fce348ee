// DoorSession: the door layer's one state record for the whole run. Field
// names and types are those of the drop files and the BBS: "real" fields are
// single precision, fixed-width texts hold exactly their width (blank-padded
// or cut; NUL-filled before anything is stored).
#pragma once

#include <cstdint>
#include <string>

namespace door {

// The caller's terminal as the drop file tells it. kOther is a value a
// DORINFO file may hold beyond 0, 1 and 2: colour codes go out, cursor
// moves do not, and the status line names no mode.
enum class GraphicsMode { kPlain, kAnsi, kAvatar, kOther };

// The mode of a drop file's number: 0 plain, 1 ANSI, 2 AVATAR, else other.
GraphicsMode GraphicsOf(double value);

struct DoorSession {
  DoorSession();

  // From the command line and DoorConfig lines 1 to 4.
  std::string DropFilePath, BoardName, SysopFirstName, SysopLastName;
  std::string BbsType = "PCB14";
  int32_t LockedSpeed = 0;
  float NetworkMode = 1;      // POSIX locks are always there
  std::string DoorStartTime;  // text[5]
  float InactivitySeconds = 300;
  float InputColor = 11;
  std::string AllCharacters;  // codes 1..255
  float CreditedMinutes = 0;

  // From the drop file or LocalLogon.
  std::string SysopName, UserName, UserFirstName, UserLastName;
  int32_t PortSpeed = 0;  // 1 means local mode
  float ComPort = 0;
  std::string ComPortName;
  float DataBits = 8;
  GraphicsMode Graphics = GraphicsMode::kPlain;
  float NodeNumber = 0;
  float MinutesAtStart = 0;
  float ExpiryMinute = 0, MinutesLeft = 0;
  std::string TimeEntered;
  std::string TimeStartDate;  // MM-DD-YYYY when the time started (minutes across midnight)
  float DisplayOn = 0, PrinterOn = 0, PageBell = 0, CallerAlarm = 0;
  float SysopNext = 0, SysopExit = 0;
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

  // Working fields.
  float LastWarning = 0;
  std::string FilterOp, FilterIn, FilterOut;
  bool NoNewLineOnce = false;  // the next InputField ends without its line end
  std::string LastInput;
  std::string CodeKey;  // key of the CODE filter
  int LocalWindow = 1;
  int VideoSegment = 0xB800;
  int CurrentForeground = 7, CurrentBackground = 0;
};

}  // namespace door
