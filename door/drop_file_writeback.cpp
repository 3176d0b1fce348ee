// Writing the caller's details back into the drop file at close, in the
// BBS's own format: line files replaced atomically, PCBOARD.SYS changed in
// place with every byte the door does not own kept as it was.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "door/drop_file_formats.h"
#include "door/drop_files.h"
#include "drivers/local_console.h"
#include "platform/files.h"
#include "platform/quick_replace.h"
#include "text/text_helpers.h"

namespace door {

using text::FixedWidth;
using text::NumberText;
using text::NumberValue;

namespace {

// A line file being built: each line ends in CR LF.
class LineWriter {
 public:
  void Text(const std::string& text) { out_ += text + "\r\n"; }
  void Fixed(const std::string& text, size_t width) { Text(FixedWidth(text, width)); }
  // A number line: its NumberText and one space.
  template <typename Number>
  void Num(Number value) {
    Text(NumberText(value) + " ");
  }
  void YesNo(bool flag) { Text(flag ? "Y" : "N"); }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// A PCBoard flag as two characters: "-1", or "0" and a blank.
std::string PcbFlagText(float flag) {
  std::string t = NumberText(flag);
  if (t[0] == ' ') t.erase(0, 1);
  return FixedWidth(t, 2);
}

// A flag at `offset` of the old record: the number the BBS wrote there
// while the flag still means what it was read as (only -1 is on), else the
// flag's own -1 or 0.
void PutPcbFlag(std::string& r, size_t offset, bool on) {
  const float old = RealOf(NumberValue(r.substr(offset, 2)));
  r.replace(offset, 2, PcbFlagText((old == -1) == on ? old : on ? -1.0f : 0.0f));
}

void PutPcbFlags(std::string& r, const DoorSession& s) {
  PutPcbFlag(r, 0, s.DisplayOn);
  PutPcbFlag(r, 2, s.PrinterOn);
  PutPcbFlag(r, 4, s.PageBell);
  PutPcbFlag(r, 6, s.CallerAlarm);
}

// Offset 8: "N" when the sysop wants the line next, "X" (which wins) for an
// exit to DOS, a blank when neither.
void PutPcbSysopFlag(std::string& r, const DoorSession& s) {
  r[8] = s.SysopExit ? 'X' : s.SysopNext ? 'N' : ' ';
}

// The old bytes, at least one whole record long.
std::string PcbBytes(std::string_view old_bytes) {
  std::string r(old_bytes);
  if (r.size() < kPcbRecordSize) r.resize(kPcbRecordSize, '\0');
  return r;
}

void PutInt16(std::string& r, size_t offset, int16_t value) {
  auto u = static_cast<uint16_t>(value);
  r[offset] = static_cast<char>(u & 0xFF);
  r[offset + 1] = static_cast<char>(u >> 8);
}

int16_t Int16At(const std::string& r, size_t offset) {
  auto lo = static_cast<unsigned char>(r[offset]);
  auto hi = static_cast<unsigned char>(r[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void PutSingle(std::string& r, size_t offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) r[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace

// ---- The builders ----

std::string BuildDoorSys(const DropLines& old_lines, DoorSession& s, float minutes_left) {
  s.DataBits = RealOf(NumberValue(LineOf(old_lines, 3)));
  LineWriter w;
  w.Text(LineOf(old_lines, 1));
  w.Num(NumberValue(LineOf(old_lines, 2)));
  w.Num(s.DataBits);
  w.Num(s.NodeNumber);
  w.Text(LineOf(old_lines, 5));
  w.YesNo(s.DisplayOn);
  w.YesNo(s.PrinterOn);
  w.YesNo(s.PageBell);
  w.YesNo(s.CallerAlarm);
  w.Text(s.UserName);
  w.Fixed(s.City, 24);
  w.Fixed(s.HomePhone, 13);
  w.Fixed(s.DataPhone, 13);
  w.Fixed(s.Password, 12);
  w.Num(s.SecurityLevel);
  w.Num(s.TimesOn);
  w.Fixed(s.LastDateOn, 20);
  w.Num(minutes_left * 60);
  w.Num(minutes_left);
  w.Text(s.Graphics == GraphicsMode::kAnsi ? "GR" : s.DataBits == 7 ? "7E" : "NG");
  w.Num(s.PageLength);
  w.Fixed(s.ExpertMode, 1);
  w.Fixed(s.Conferences, 50);
  w.Num(s.ConferenceExited);
  w.Fixed(s.ExpirationDate, 10);
  w.Num(s.UserRecord);
  w.Fixed(s.Protocol, 5);
  w.Num(s.Uploads);
  w.Num(s.Downloads);
  w.Num(s.DownloadTotal);
  w.Num(s.DownloadLimit);
  return w.Take();
}

std::string BuildPcbSys14(std::string_view old_bytes, const DoorSession& s) {
  std::string r = PcbBytes(old_bytes);
  PutPcbFlags(r, s);
  PutPcbSysopFlag(r, s);
  r.replace(40, 12, FixedWidth(s.Password, 12));
  // The minutes PCBoard is to give back (the sysop's chat).
  PutInt16(r, 78, Int16Of(static_cast<double>(Int16At(r, 78)) + s.CreditedMinutes));
  std::string memorized = s.MemorizedMessage.substr(0, 4);
  memorized.resize(4, '\0');
  r.replace(121, 4, memorized);
  return r;
}

std::string BuildPcbSys12(std::string_view old_bytes, const DoorSession& s, float minutes_left) {
  std::string r = PcbBytes(old_bytes);
  PutPcbFlags(r, s);
  r.replace(8, 2, s.SysopExit ? "X " : s.SysopNext ? "N " : "  ");
  // The seconds left. A chat's minutes are in the minutes left already (the
  // credit moves the expiry on), so they are not added a second time.
  float minutes = minutes_left < 0 ? 0 : minutes_left;
  PutSingle(r, 76, minutes * 60);
  return r;
}

std::string BuildDorInfo(const DropLines& old_lines, DoorSession& s, float minutes_left) {
  s.UserFirstName = LineOf(old_lines, 7);
  const float graphics = RealOf(NumberValue(LineOf(old_lines, 10)));
  s.Graphics = GraphicsOf(graphics);
  LineWriter w;
  for (size_t n = 1; n <= 5; ++n) w.Text(LineOf(old_lines, n));
  w.Num(NumberValue(LineOf(old_lines, 6)));
  w.Text(LineOf(old_lines, 7));
  w.Text(LineOf(old_lines, 8));
  w.Fixed(s.City, 24);
  w.Num(graphics);
  w.Num(s.SecurityLevel);
  w.Num(minutes_left);
  return w.Take();
}

std::string BuildCallInfo(const DropLines& old_lines, const DoorSession& s, float minutes_left) {
  LineWriter w;
  w.Text(s.UserName);
  w.Num(NumberValue(LineOf(old_lines, 2)));
  w.Fixed(s.City, 24);
  w.Num(s.SecurityLevel);
  w.Num(minutes_left);
  w.Text(s.Graphics == GraphicsMode::kAnsi ? "COLOR" : "MONO");
  w.Fixed(s.Password, 12);
  w.Num(s.UserRecord);
  w.Num(s.CallInfoLine9);
  w.Fixed(s.DoorStartTime, 5);
  w.Text(LineOf(old_lines, 11));
  w.Fixed(s.Conferences, 50);
  w.Num(s.CallInfoLine13);
  w.Num(s.CallInfoLine14);
  w.Num(s.DownloadLimit);
  w.Num(s.DownloadTotal);
  w.Fixed(s.HomePhone, 13);
  w.Fixed(s.LastDateOn, 20);
  w.Text(s.ExpertMode == "N" ? "NOVICE" : "EXPERT");
  w.Fixed(s.Protocol, 5);
  w.Fixed(s.CallInfoLine21, 10);
  w.Num(s.TimesOn);
  w.Num(s.PageLength);
  w.Num(s.CallInfoLine24);
  w.Num(s.Uploads);
  w.Num(s.Downloads);
  w.Text(NumberText(s.DataBits));  // no blank after this one
  w.Text(s.Line == LineMode::kLocal ? "LOCAL" : "REMOTE");
  // Line 29 (the port) and whatever the BBS put after it, however many.
  size_t last = old_lines.size() > 29 ? old_lines.size() : 29;
  for (size_t n = 29; n <= last; ++n) w.Text(LineOf(old_lines, n));
  return w.Take();
}

// ---- The writers ----
// They build on the bytes read at start-up. A drop file that has gone since,
// or is no regular file any more, is left alone.

namespace {

// A file whose new bytes are the ones it holds already is left as it is:
// most visits change nothing the BBS reads back. One that changed is
// replaced atomically but not flushed to the disk: the BBS reads it as soon
// as the door has gone and writes it anew for the next call.
template <typename Build>
bool WriteLineFile(DoorSession& s, float minutes_left, Build build) {
  const std::string& old = s.DropFileBytes;
  s.MinutesLeft = minutes_left;
  std::string bytes = build(SplitDropLines(old), s, s.MinutesLeft);
  if (bytes == old) return platform::IsRegularFile(s.DropFilePath);
  switch (platform::ReplaceUnflushed(s.DropFilePath, bytes)) {
    case platform::Replaced::kDone:
      return true;
    case platform::Replaced::kGone:
      return false;
    case platform::Replaced::kFailed:
      break;
  }
  // A BBS may give the door a writable drop file in a directory it cannot
  // write, and then the file is rewritten in place.
  return platform::RewriteFile(s.DropFilePath, bytes);
}

// PCBOARD.SYS keeps every byte after the record; only the record's bytes
// are compared and written.
template <typename Build>
bool WritePcbFile(DoorSession& s, float minutes_left, Build build) {
  const std::string& old = s.DropFileBytes;
  s.MinutesLeft = minutes_left;
  std::string bytes = build(old, s, s.MinutesLeft);
  if (old.size() >= bytes.size() && old.compare(0, bytes.size(), bytes) == 0)
    return platform::IsRegularFile(s.DropFilePath);
  return platform::IsRegularFile(s.DropFilePath) &&
         platform::OverwriteInPlace(s.DropFilePath, bytes);
}

}  // namespace

bool WriteDoorSysFile(DoorSession& s, float minutes_left) {
  return WriteLineFile(s, minutes_left, BuildDoorSys);
}

bool WriteDorInfoFile(DoorSession& s, float minutes_left) {
  return WriteLineFile(s, minutes_left, BuildDorInfo);
}

bool WriteCallInfoFile(DoorSession& s, float minutes_left) {
  return WriteLineFile(s, minutes_left, BuildCallInfo);
}

bool WritePcbSys14File(DoorSession& s, float minutes_left) {
  return WritePcbFile(s, minutes_left, [](std::string_view old, const DoorSession& session, float) {
    return BuildPcbSys14(old, session);
  });
}

bool WritePcbSys12File(DoorSession& s, float minutes_left) {
  return WritePcbFile(s, minutes_left, BuildPcbSys12);
}

}  // namespace door
