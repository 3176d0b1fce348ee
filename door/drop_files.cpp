// Reading the drop files: the parsers of the six formats, the readers that
// find and read the file, and the table of formats.
#include "door/drop_files.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

#include "door/drop_file_formats.h"
#include "platform/access.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "text/text_helpers.h"

namespace door {

using text::BlankControlBytes;
using text::FixedWidth;
using text::NumberValue;
using text::TrimText;
using text::UpperCase;

const std::string& LineOf(const DropLines& lines, size_t n) {
  static const std::string kEmpty;
  return n >= 1 && n <= lines.size() ? lines[n - 1] : kEmpty;
}

DropLines SplitDropLines(std::string_view bytes) {
  return platform::SplitTextLines(bytes);
}

namespace {

template <typename Int>
Int RoundedWithin(double value) {
  if (std::isnan(value)) return 0;
  double v = std::nearbyint(value);
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  return static_cast<Int>(v < lo ? lo : v > hi ? hi : v);
}

// One line file, read as the tables of each format name its lines.
class Lines {
 public:
  explicit Lines(const DropLines& lines) : lines_(lines) {}
  // The whole line, as written.
  const std::string& Whole(size_t n) const { return LineOf(lines_, n); }
  // A text field: the line without leading and trailing blanks.
  std::string Text(size_t n) const { return TrimText(Whole(n)); }
  // A number field: the number at the start of the line, 0 when none.
  double Number(size_t n) const { return NumberValue(Whole(n)); }

 private:
  const DropLines& lines_;
};

// The value of one character, read by NumberValue as a text of its own.
double CharValue(char c) {
  return NumberValue(std::string_view(&c, 1));
}

// What every reader does first.
void BeginReading(DoorSession& s) {
  s.DataBits = 8;
  s.SysopName = s.SysopFirstName + " " + s.SysopLastName;
  s.Line = LineMode::kRemote;
}

// The file marks the sysop at the keyboard: no caller's line, and the speed
// these files give a local caller, 1.
void MarkLocal(DoorSession& s) {
  s.Line = LineMode::kLocal;
  s.PortSpeed = 1;
}

// A speed read from a PCBOARD.SYS or a DORINFO file, where a speed of 1 has
// always been taken for the local mark (DOOR.SYS reads it as no speed).
void TakeSpeed(DoorSession& s, int32_t speed) {
  if (speed == 1)
    MarkLocal(s);
  else
    s.PortSpeed = speed;
}

// A little-endian 16-bit two's-complement integer.
int16_t Int16At(const std::string& r, size_t offset) {
  auto lo = static_cast<unsigned char>(r[offset]);
  auto hi = static_cast<unsigned char>(r[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// A little-endian IEEE 754 single.
float SingleAt(const std::string& r, size_t offset) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(r[offset + i]);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Record 1 of PCBOARD.SYS, always kPcbRecordSize bytes.
std::string PcbRecord(std::string_view bytes) {
  std::string r(bytes.substr(0, kPcbRecordSize));
  r.resize(kPcbRecordSize, '\0');
  return r;
}

// The four flags at offsets 0, 2, 4 and 6, each "-1" (on) or " 0".
void PcbFlags(const std::string& r, DoorSession& s) {
  s.DisplayOn = NumberValue(r.substr(0, 2)) == -1;
  s.PrinterOn = NumberValue(r.substr(2, 2)) == -1;
  s.PageBell = NumberValue(r.substr(4, 2)) == -1;
  s.CallerAlarm = NumberValue(r.substr(6, 2)) == -1;
}

// "N" (sysop wants the line next) or "X" (exit to DOS after this caller).
void PcbSysopFlag(char c, DoorSession& s) {
  if (c == 'N') s.SysopNext = true;
  if (c == 'X') s.SysopExit = true;
}

// A PCBoard name field: blank-padded; a zero byte is never part of a name.
std::string PcbName(const std::string& field) {
  size_t end = field.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? "" : field.substr(0, end + 1);
}

}  // namespace

int16_t Int16Of(double value) {
  return RoundedWithin<int16_t>(value);
}
int32_t Int32Of(double value) {
  return RoundedWithin<int32_t>(value);
}

float RealOf(double value) {
  if (std::isnan(value)) return 0;
  constexpr double hi = std::numeric_limits<float>::max();
  return static_cast<float>(value < -hi ? -hi : value > hi ? hi : value);
}

void SplitNameAtSpace(DoorSession& s) {
  size_t sp = s.UserName.find(' ');
  if (sp == std::string::npos) {
    s.UserFirstName = s.UserName;
  } else {
    s.UserFirstName = s.UserName.substr(0, sp);
    s.UserLastName = s.UserName.substr(sp + 1);
  }
}

void SplitNameKeepingSpace(DoorSession& s) {
  size_t sp = s.UserName.find(' ');
  if (sp == std::string::npos) {
    s.UserFirstName = s.UserName;
    s.UserLastName = s.UserName;
  } else {
    s.UserFirstName = s.UserName.substr(0, sp + 1);
    s.UserLastName = s.UserName.substr(sp);
  }
}

void BlankNameControlBytes(DoorSession& s) {
  s.UserName = BlankControlBytes(s.UserName);
  s.UserFirstName = BlankControlBytes(s.UserFirstName);
  s.UserLastName = BlankControlBytes(s.UserLastName);
}

// ---- DOOR.SYS: lines 1 to 31 ----
void ParseDoorSys(const DropLines& lines, DoorSession& s) {
  Lines f(lines);
  BeginReading(s);
  // "COM1:" (or "COM1"); "COM0:" is the sysop at the keyboard.
  std::string port = f.Text(1);
  s.ComPort = port.size() >= 4 ? RealOf(CharValue(port[3])) : 0;
  if (UpperCase(port).compare(0, 4, "COM0") == 0) {
    MarkLocal(s);
    s.ComPort = 0;
  }
  if (s.Line == LineMode::kRemote) {
    // 1 is the speed a local caller is given, never a line speed: a BBS
    // that writes it for a remote caller gives no speed, as a 0 does.
    int32_t speed = Int32Of(f.Number(2));
    s.PortSpeed = speed == 1 ? 0 : speed;
  }
  s.DataBits = RealOf(f.Number(3));
  s.NodeNumber = RealOf(f.Number(4));
  if (s.Line == LineMode::kRemote && f.Text(5) == "Y") s.PortSpeed = 19200;  // locked port
  if (f.Text(6) == "Y") s.DisplayOn = true;
  if (f.Text(7) == "Y") s.PrinterOn = true;
  if (f.Text(8) == "Y") s.PageBell = true;
  if (f.Text(9) == "Y") s.CallerAlarm = true;
  s.UserName = f.Text(10);
  s.City = FixedWidth(f.Whole(11), 24);
  s.HomePhone = FixedWidth(f.Text(12), 13);
  s.DataPhone = FixedWidth(f.Text(13), 13);
  s.Password = FixedWidth(f.Text(14), 12);
  s.SecurityLevel = Int16Of(f.Number(15));
  s.TimesOn = Int16Of(f.Number(16));
  s.LastDateOn = FixedWidth(f.Text(17), 20);
  // Line 18, the seconds left, says nothing line 19 does not.
  s.MinutesAtStart = RealOf(f.Number(19));
  s.Graphics = f.Text(20) == "GR" ? GraphicsMode::kAnsi : GraphicsMode::kPlain;
  s.PageLength = Int16Of(f.Number(21));
  s.ExpertMode = FixedWidth(f.Text(22), 1);
  s.Conferences = FixedWidth(f.Text(23), 50);
  s.ConferenceExited = Int16Of(f.Number(24));
  s.ExpirationDate = FixedWidth(f.Text(25), 10);
  s.UserRecord = RealOf(f.Number(26));
  s.Protocol = FixedWidth(f.Text(27), 5);
  s.Uploads = Int16Of(f.Number(28));
  s.Downloads = Int16Of(f.Number(29));
  s.DownloadTotal = f.Number(30);
  s.DownloadLimit = f.Number(31);
  SplitNameKeepingSpace(s);
}

// ---- PCBOARD.SYS of PCBoard 14 ----
void ParsePcbSys14(std::string_view record, DoorSession& s) {
  const std::string r = PcbRecord(record);
  BeginReading(s);
  PcbFlags(r, s);
  PcbSysopFlag(r[8], s);
  s.Graphics = r[11] == 'Y' ? GraphicsMode::kAnsi : GraphicsMode::kPlain;
  if (r[11] == '7') {  // plain text on seven data bits
    s.Graphics = GraphicsMode::kPlain;
    s.DataBits = 7;
  }
  // The port (DTE) speed, or the connect speed where the port field is 0;
  // a connect word starting with "L" ("Local") is the sysop's own log-on.
  double speed = NumberValue(r.substr(13, 5));
  const std::string connect = r.substr(18, 5);
  if (speed == 0) speed = NumberValue(connect);
  if (connect[0] == 'L')
    MarkLocal(s);
  else
    TakeSpeed(s, Int32Of(speed));
  s.UserRecord = Int16At(r, 23);
  s.Password = r.substr(40, 12);
  s.DownloadLimit = Int16At(r, 63);
  s.ConferenceExited = static_cast<unsigned char>(r[65]);
  s.UserName = PcbName(r.substr(84, 25));
  s.MinutesAtStart = Int16At(r, 109);
  s.NodeNumber = static_cast<unsigned char>(r[111]);
  s.MemorizedMessage = r.substr(121, 4);
  s.ComPortName = std::string("COM") + r[125] + ":";
  s.ComPort = RealOf(CharValue(r[125]));
  if (s.ComPortName == "COM0:" || s.ComPortName == "COM :") {
    MarkLocal(s);
    s.ComPort = 0;
  }
  SplitNameAtSpace(s);
}

// ---- PCBOARD.SYS of PCBoard 12 ----
void ParsePcbSys12(std::string_view record, DoorSession& s) {
  const std::string r = PcbRecord(record);
  BeginReading(s);
  PcbFlags(r, s);
  PcbSysopFlag(r[8], s);
  if (r[10] == 'L')
    MarkLocal(s);
  else
    TakeSpeed(s, Int32Of(NumberValue(r.substr(10, 4))));
  s.UserName = PcbName(r.substr(14, 27));
  s.Graphics = r[56] == 'Y' ? GraphicsMode::kAnsi : GraphicsMode::kPlain;
  s.UserRecord = Int16At(r, 70);
  float seconds = SingleAt(r, 76);
  s.MinutesAtStart = std::isfinite(seconds) ? std::trunc(seconds / 60) : 0;
  // The file names no port: PCB121 is COM1, PCB122 COM2.
  std::string digit = s.Pcb12Port > 0 ? std::to_string(s.Pcb12Port) : "";
  s.ComPortName = "COM" + digit + ":";
  s.ComPort = RealOf(NumberValue(digit));
  SplitNameAtSpace(s);
}

// ---- DORINFOx.DEF: lines 1 to 12 ----
void ParseDorInfo(const DropLines& lines, DoorSession& s) {
  Lines f(lines);
  BeginReading(s);
  std::string port = f.Text(4);  // "COM1"
  s.ComPort = port.size() >= 4 ? RealOf(CharValue(port[3])) : 0;
  // "2400 BAUD,N,8,1": the speed before the first blank, the data bits eight
  // places after it. Without a blank the whole line is the speed and the
  // data bits are its eighth character.
  std::string line = f.Text(5);
  size_t blank = line.find(' ');
  size_t bits_at = blank == std::string::npos ? 7 : blank + 8;
  TakeSpeed(s, Int32Of(NumberValue(blank == std::string::npos ? line : line.substr(0, blank))));
  s.DataBits = bits_at < line.size() ? RealOf(CharValue(line[bits_at])) : 0;
  s.UserFirstName = f.Whole(7);
  s.UserLastName = f.Whole(8);
  s.City = FixedWidth(f.Whole(9), 24);
  s.Graphics = GraphicsOf(RealOf(f.Number(10)));
  s.SecurityLevel = Int16Of(f.Number(11));
  s.MinutesAtStart = RealOf(f.Number(12));
  s.UserName = s.UserFirstName + " " + s.UserLastName;
  if (s.PortSpeed == 0) {  // speed 0 is the sysop at the keyboard
    MarkLocal(s);
    s.ComPort = 0;
  }
  s.PageBell = false;
  s.CallerAlarm = false;
  s.NodeNumber = 1;  // the file names no node
}

// ---- CALLINFO.BBS: lines 1 to 29 ----
void ParseCallInfo(const DropLines& lines, DoorSession& s) {
  Lines f(lines);
  BeginReading(s);
  s.UserName = f.Text(1);
  static constexpr int32_t kSpeeds[] = {2400, 300, 1200, 9600, 19200, 38400};
  double code = f.Number(2);
  for (int c = 0; c < 6; ++c)
    if (code == c) s.PortSpeed = kSpeeds[c];
  s.City = FixedWidth(f.Whole(3), 24);
  s.SecurityLevel = Int16Of(f.Number(4));
  s.MinutesAtStart = RealOf(f.Number(5));
  s.Graphics = f.Text(6) == "COLOR" ? GraphicsMode::kAnsi : GraphicsMode::kPlain;
  s.Password = FixedWidth(f.Text(7), 12);
  s.UserRecord = RealOf(f.Number(8));
  s.CallInfoLine9 = Int16Of(f.Number(9));
  s.DoorStartTime = FixedWidth(f.Text(10), 5);
  s.Conferences = FixedWidth(f.Text(12), 50);
  s.CallInfoLine13 = Int16Of(f.Number(13));
  s.CallInfoLine14 = f.Number(14);
  s.DownloadLimit = f.Number(15);
  s.DownloadTotal = f.Number(16);
  s.HomePhone = FixedWidth(f.Text(17), 13);
  s.LastDateOn = FixedWidth(f.Text(18), 20);
  s.ExpertMode.assign(1, f.Text(19) == "NOVICE" ? 'N' : 'Y');
  s.Protocol = FixedWidth(f.Text(20), 5);
  s.CallInfoLine21 = FixedWidth(f.Text(21), 10);
  s.TimesOn = Int16Of(f.Number(22));
  s.PageLength = Int16Of(f.Number(23));
  s.CallInfoLine24 = Int16Of(f.Number(24));
  s.Uploads = Int16Of(f.Number(25));
  s.Downloads = Int16Of(f.Number(26));
  s.DataBits = f.Text(27) == "7" ? 7 : 8;
  std::string port = f.Text(29);  // "COM2"
  s.ComPort = port.empty() ? 0 : RealOf(CharValue(port.back()));
  if (f.Text(28) == "LOCAL") {
    MarkLocal(s);
    s.ComPort = 0;
  }
  SplitNameKeepingSpace(s);
  s.PageBell = false;
  s.CallerAlarm = false;
  s.NodeNumber = 1;  // the file names no node
}

// ---- DOOR32.SYS: eleven lines ----
Door32Line ParseDoor32Sys(const DropLines& lines, DoorSession& s) {
  Lines f(lines);
  BeginReading(s);
  Door32Line line;
  line.comm_type = Int32Of(f.Number(1));
  // A descriptor number is digits only; an empty or other line names none.
  std::string handle = f.Text(2);
  if (!handle.empty() && handle.size() <= 9 &&
      handle.find_first_not_of("0123456789") == std::string::npos)
    line.handle = std::stoi(handle);
  // Linux BBSes write comm type 0 for a door on standard I/O as well, so no
  // line of this file means local mode. A speed of 0 (or 1, which the door
  // reads as local, also as a fraction that rounds to 1) is no speed at all.
  int32_t baud = Int32Of(f.Number(3));
  s.PortSpeed = baud > 1 ? baud : 38400;
  s.ComPort = 1;
  s.UserRecord = RealOf(f.Number(5));
  s.UserName = f.Text(6);
  s.SecurityLevel = Int16Of(f.Number(8));
  s.MinutesAtStart = RealOf(f.Number(9));
  double emulation = f.Number(10);  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MaxGraphics
  s.Graphics = emulation == 0   ? GraphicsMode::kPlain
               : emulation == 2 ? GraphicsMode::kAvatar
                                : GraphicsMode::kAnsi;
  s.NodeNumber = RealOf(f.Number(11));
  SplitNameKeepingSpace(s);
  return line;
}

// ---- Is it the format it is read as? ----

namespace {

// A number line as the BBSes write them: blanks, maybe a sign, a digit.
bool IsNumberLine(std::string_view line) {
  std::string t = TrimText(line);
  size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

bool AllNumberLines(const DropLines& lines, std::initializer_list<size_t> numbers) {
  for (size_t n : numbers)
    if (!IsNumberLine(LineOf(lines, n))) return false;
  return true;
}

// "COM1:", "COM0", "com2": the port line of DOOR.SYS and DORINFOx.DEF.
bool IsPortLine(std::string_view line) {
  std::string t = UpperCase(TrimText(line));
  return t.size() >= 4 && t.compare(0, 3, "COM") == 0 && t[3] >= '0' && t[3] <= '9';
}

bool PlausibleDoorSys(const DropLines& l) {
  // Port, speed, node, security level and minutes left.
  return IsPortLine(LineOf(l, 1)) && AllNumberLines(l, {2, 4, 15, 19});
}

bool PlausibleDorInfo(const DropLines& l) {
  // Port, speed ("38400 BAUD,N,8,1"), graphics, security level, minutes.
  return IsPortLine(LineOf(l, 4)) && AllNumberLines(l, {5, 10, 11, 12});
}

bool PlausibleCallInfo(const DropLines& l) {
  // Speed code, security level, minutes, and COLOR or MONO.
  const std::string colour = UpperCase(TrimText(LineOf(l, 6)));
  return AllNumberLines(l, {2, 4, 5}) && (colour == "COLOR" || colour == "MONO");
}

bool PlausibleDoor32Sys(const DropLines& l) {
  // Comm type, speed, security level, minutes and emulation; a caller's
  // name on line 6.
  return AllNumberLines(l, {1, 3, 8, 9, 10}) && !TrimText(LineOf(l, 6)).empty();
}

// A PCBoard flag: "-1" or " 0" (a lone digit either side of a blank).
bool IsPcbFlag(std::string_view two) {
  const bool text = two.find_first_not_of("-0123456789 ") == std::string_view::npos;
  const double v = NumberValue(two);
  return text && (v == -1 || v == 0);
}

bool IsPcbFlags(std::string_view r) {
  for (size_t at = 0; at < 8; at += 2)
    if (!IsPcbFlag(r.substr(at, 2))) return false;
  return true;
}

// A speed field: digits and blanks, at least one digit; or with `local`,
// a word starting with "L" ("Local").
bool IsPcbSpeed(std::string_view field, bool local) {
  if (local && !field.empty() && field[0] == 'L') return true;
  return field.find_first_not_of("0123456789 ") == std::string_view::npos &&
         field.find_first_of("0123456789") != std::string_view::npos;
}

bool PlausiblePcbSys14(std::string_view b) {
  return b.size() >= kPcbRecordSize && IsPcbFlags(b) && IsPcbSpeed(b.substr(13, 5), false) &&
         IsPcbSpeed(b.substr(18, 5), true);
}

bool PlausiblePcbSys12(std::string_view b) {
  return b.size() >= kPcbRecordSize && IsPcbFlags(b) && IsPcbSpeed(b.substr(10, 4), true);
}

// The formats in the order a file is compared with them, and how the
// sysop chooses each.
struct KnownShape {
  BbsType type;
  const char* looks_like;
  const char* how;
};
constexpr KnownShape kShapes[] = {
    {BbsType::kDoorSys, "DOOR.SYS", "use DOORSYS"},
    {BbsType::kWildcat, "CALLINFO.BBS", "use WILDCAT"},
    {BbsType::kRbbs, "DORINFOx.DEF", "use RBBS"},
    {BbsType::kDoor32, "DOOR32.SYS", "use DOOR32"},
    {BbsType::kPcb14, "PCBOARD.SYS of PCBoard 14", "name it PCBOARD.SYS, with no type keyword"},
    {BbsType::kPcb12, "PCBOARD.SYS of PCBoard 12", "use PCB121 or PCB122"},
};

}  // namespace

bool PlausibleDropFile(BbsType type, std::string_view bytes) {
  switch (type) {
    case BbsType::kDoorSys:
      return PlausibleDoorSys(SplitDropLines(bytes));
    case BbsType::kRbbs:
      return PlausibleDorInfo(SplitDropLines(bytes));
    case BbsType::kWildcat:
      return PlausibleCallInfo(SplitDropLines(bytes));
    case BbsType::kDoor32:
      return PlausibleDoor32Sys(SplitDropLines(bytes));
    case BbsType::kPcb14:
      return PlausiblePcbSys14(bytes);
    case BbsType::kPcb12:
      return PlausiblePcbSys12(bytes);
    case BbsType::kLocal:
      break;
  }
  return false;
}

std::optional<BbsType> DropFileLooksLike(std::string_view bytes) {
  for (const KnownShape& k : kShapes)
    if (PlausibleDropFile(k.type, bytes)) return k.type;
  return std::nullopt;
}

std::string DropFileLooksLikeText(const std::string& path, std::string_view bytes) {
  const std::optional<BbsType> like = DropFileLooksLike(bytes);
  for (const KnownShape& k : kShapes)
    if (like == k.type) return path + " looks like " + k.looks_like + ": " + k.how;
  return path + " looks like no drop file the door reads";
}

// ---- The readers ----

namespace {

// The drop file, found as on a DOS file system (any letter case), read
// whole and closed again at once; refused when it is missing or unreadable,
// or not plausibly of the format it is to be read as.
std::optional<DropFileRefusal> ReadDropBytes(DoorSession& s, BbsType format, std::string& bytes) {
  BeginReading(s);
  auto content = platform::ReadWholeFile(s.DropFilePath);
  if (!content)
    return DropFileRefusal{true, platform::ReadProblem(s.DropFilePath, platform::kMaxReadBytes)};
  if (!PlausibleDropFile(format, *content))
    return DropFileRefusal{false, DropFileLooksLikeText(s.DropFilePath, *content)};
  s.DropFileBytes = *content;
  bytes = std::move(*content);
  return std::nullopt;
}

// A reader of a line file: the lines into `parse`.
template <typename Parse>
std::optional<DropFileRefusal> ReadLines(DoorSession& s, BbsType format, Parse parse) {
  std::string bytes;
  if (auto refused = ReadDropBytes(s, format, bytes)) return refused;
  parse(SplitDropLines(bytes), s);
  return std::nullopt;
}

}  // namespace

std::optional<DropFileRefusal> ReadDoorSysFile(DoorSession& s) {
  return ReadLines(s, BbsType::kDoorSys, ParseDoorSys);
}

std::optional<DropFileRefusal> ReadPcbSys14File(DoorSession& s) {
  std::string bytes;
  if (auto refused = ReadDropBytes(s, BbsType::kPcb14, bytes)) return refused;
  ParsePcbSys14(bytes, s);
  return std::nullopt;
}

std::optional<DropFileRefusal> ReadPcbSys12File(DoorSession& s) {
  std::string bytes;
  if (auto refused = ReadDropBytes(s, BbsType::kPcb12, bytes)) return refused;
  ParsePcbSys12(bytes, s);
  return std::nullopt;
}

std::optional<DropFileRefusal> ReadDorInfoFile(DoorSession& s) {
  return ReadLines(s, BbsType::kRbbs, ParseDorInfo);
}

std::optional<DropFileRefusal> ReadCallInfoFile(DoorSession& s) {
  return ReadLines(s, BbsType::kWildcat, ParseCallInfo);
}

// DOOR32.SYS names the caller's socket on line 2 when the door is to speak
// Telnet on it (comm type 2, or 0 as some Linux BBSes write it); any other
// caller is on standard input and output. Never local mode.
std::optional<DropFileRefusal> ReadDoor32SysFile(DoorSession& s) {
  return ReadLines(s, BbsType::kDoor32, [](const DropLines& lines, DoorSession& session) {
    Door32Line line = ParseDoor32Sys(lines, session);
    bool telnet = line.comm_type == 2 || line.comm_type == 0;
    if (telnet && line.handle >= 0 && platform::IsOpenSocket(line.handle))
      session.Door32Socket = line.handle;
  });
}

namespace {

constexpr DropFileFormat kFormats[] = {
    {BbsType::kDoorSys, ReadDoorSysFile, WriteDoorSysFile},
    {BbsType::kPcb14, ReadPcbSys14File, WritePcbSys14File},
    {BbsType::kPcb12, ReadPcbSys12File, WritePcbSys12File},
    {BbsType::kRbbs, ReadDorInfoFile, WriteDorInfoFile},
    {BbsType::kWildcat, ReadCallInfoFile, WriteCallInfoFile},
    {BbsType::kDoor32, ReadDoor32SysFile, nullptr},
};

}  // namespace

const DropFileFormat* FindDropFileFormat(BbsType type) {
  for (const DropFileFormat& f : kFormats)
    if (type == f.type) return &f;
  return nullptr;
}

}  // namespace door
