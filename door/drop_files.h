// The BBS's drop files: DOOR.SYS, PCBOARD.SYS of PCBoard 14 and 12,
// DORINFOx.DEF and CALLINFO.BBS (read at start-up, written back at close),
// and DOOR32.SYS (read only).
//
// Everything here is pure: the lines of a file (line ends removed) or a
// 128-byte record go in, fields of DoorSession come out, and back again.
// The Door's readers (ReadDoorSys and the others) add the file access, the
// caller's line and the clock; its writers add the file access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_session.h"

namespace door {

using DropLines = std::vector<std::string>;

// Line n (counted from 1) of a line file; a line the file does not have is
// empty.
const std::string& LineOf(const DropLines& lines, size_t n);

// The lines of a file's bytes: a line ends at LF, a CR before it is
// dropped, a last line without LF counts.
DropLines SplitDropLines(std::string_view bytes);

// ---- Is it the format it is read as? ----
// A BBS type given by mistake (PCB121 for a DOOR.SYS) would read garbage
// into the session and then write the other format over the BBS's file, so
// each reader first asks whether the file's bytes are plausibly of its
// format: a PCBOARD.SYS is a whole record whose flags and speeds are digits
// where PCBoard writes them; a line file has its port, speed and number
// lines where its BBS writes them. Loose where BBSes are loose: LF or CR LF,
// a DOOR.SYS of 19 lines or 52, blank text lines, lines after the last read.
// LOCAL has no drop file: nothing is plausibly one.
bool PlausibleDropFile(BbsType type, std::string_view bytes);
// The first format the bytes are plausibly of (DOOR.SYS, CALLINFO.BBS,
// DORINFOx.DEF, DOOR32.SYS, PCBOARD.SYS of PCBoard 14, then 12), or none.
std::optional<BbsType> DropFileLooksLike(std::string_view bytes);
// The line that tells the sysop what a refused file looks like instead and
// how to read it as that, such as "door.sys looks like DOOR.SYS: use
// DOORSYS"; `path` as the configuration names it.
std::string DropFileLooksLikeText(const std::string& path, std::string_view bytes);

// A number read from a drop file, converted to a field's type: integers
// rounded to the nearest whole number (halves to even), every value held
// within its type's range so that a wild line never overflows.
int16_t Int16Of(double value);
int32_t Int32Of(double value);
float RealOf(double value);

// The two ways the caller's name is split into UserFirstName and
// UserLastName.
// PCBoard and local log-on: "JOHN SMITH" gives "JOHN" and "SMITH"; a name
// without a space is the first name and leaves the last name as it was.
void SplitNameAtSpace(DoorSession& s);
// DOOR.SYS, CALLINFO.BBS and DOOR32.SYS: the space belongs to both halves,
// "JOHN SMITH" gives "JOHN " and " SMITH" (the game builds the player's name
// from the two, so the names in its data file follow this); a name without
// a space is both the first and the last name.
void SplitNameKeepingSpace(DoorSession& s);

// After every Door reader: control bytes (0 to 31, 127) in
// the caller's name become blanks, in UserName, UserFirstName and
// UserLastName alike, so that no name can carry an escape sequence to a
// screen, a bulletin or the data file. Every other byte stays as the BBS
// wrote it.
void BlankNameControlBytes(DoorSession& s);

// PCBOARD.SYS is one record of this many bytes. A shorter file reads as if
// padded with zero bytes.
constexpr size_t kPcbRecordSize = 128;

// ---- Readers ----
// Each does a reader's whole work on the session apart from files, line and
// clock: DataBits 8 and SysopName first, then the file's fields, the name
// split, and the format's node and bell rules. Line is kLocal afterwards
// when the file marks a local caller (with PortSpeed 1). A short or garbled
// file gives empty or zero fields, never a failure.

void ParseDoorSys(const DropLines& lines, DoorSession& s);
void ParsePcbSys14(std::string_view record, DoorSession& s);
// The port is s.Pcb12Port (PCB121 on the command line is COM1:).
void ParsePcbSys12(std::string_view record, DoorSession& s);
void ParseDorInfo(const DropLines& lines, DoorSession& s);
void ParseCallInfo(const DropLines& lines, DoorSession& s);

// DOOR32.SYS: what its first two lines say about the caller's line. The
// reader looks at the descriptor; the session is never put in local mode.
struct Door32Line {
  int comm_type = 0;  // 0 local (or standard I/O), 1 serial, 2 telnet
  int handle = -1;    // line 2 as a descriptor number; -1 when it is none
};
Door32Line ParseDoor32Sys(const DropLines& lines, DoorSession& s);

// ---- Write-backs ----
// Each takes the file as it is now and gives the bytes to put in its place.
// Line files come back with CR LF line ends; numbers are written as their
// NumberText and one space, fixed-width texts at their full width.
// `minutes_left` is the caller's time left at the moment of writing.

// 31 lines. Refreshes s.DataBits from line 3 of the old file first.
std::string BuildDoorSys(const DropLines& old_lines, DoorSession& s, float minutes_left);
// The old bytes with the door's fields changed in record 1; every other byte
// as it was. At least kPcbRecordSize bytes.
std::string BuildPcbSys14(std::string_view old_bytes, const DoorSession& s);
std::string BuildPcbSys12(std::string_view old_bytes, const DoorSession& s, float minutes_left);
// 12 lines. Refreshes s.UserFirstName from line 7 and s.Graphics from line 10
// of the old file first.
std::string BuildDorInfo(const DropLines& old_lines, DoorSession& s, float minutes_left);
// 29 lines, or as many as the old file had when that is more: lines 29 and
// on are the old file's.
std::string BuildCallInfo(const DropLines& old_lines, const DoorSession& s, float minutes_left);

}  // namespace door
