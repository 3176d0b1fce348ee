// The drop-file readers: each format's fields from fixtures and tables of
// single-line changes, the name splits, and the Door's readers on real files
// (lookup regardless of case, the missing file, the caller's line, the time).
#include "door/drop_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "door/door.h"
#include "door/drop_file_formats.h"
#include "drivers/serial.h"
#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/bbs_types.h"
#include "tests/support/door_parts.h"
#include "tests/support/test_files.h"
#include "text/text_helpers.h"

namespace door {
namespace {

using testing_support::SocketPair;

namespace fs = std::filesystem;

// The path is joined from the CARDIX_FIXTURES macro and not checked here. A missing file shows up
// as a failed check in LinesOf or BytesOf.
std::string Fixture(const std::string& name) {
  return std::string(CARDIX_FIXTURES) + "/dropfiles/" + name;
}

// The examples are reached by going two directories up from the fixtures, so moving either tree
// breaks this path.
std::string Example(const std::string& name) {
  return std::string(CARDIX_FIXTURES) + "/../../examples/dropfiles/" + name;
}

// ASSERT cannot be used in a function that returns a value. EXPECT records the failure with the
// path, and the empty list lets the test run on.
DropLines LinesOf(const std::string& path) {
  auto lines = platform::ReadTextLines(path);
  EXPECT_TRUE(lines.has_value()) << path;
  return lines.value_or(DropLines{});
}

// The PCBOARD.SYS records are addressed by byte offset, so their tests need the bytes as they
// stand, zero bytes included, and not lines.
std::string BytesOf(const std::string& path) {
  auto bytes = platform::ReadWholeFile(path);
  EXPECT_TRUE(bytes.has_value()) << path;
  return bytes.value_or("");
}

// The lines with some of them (counted from 1) replaced.
DropLines With(DropLines lines, const std::vector<std::pair<size_t, std::string>>& changes) {
  for (const auto& [n, text] : changes) {
    // A change past the end adds empty lines up to it, so a case can set a line the file does not
    // have.
    if (lines.size() < n) lines.resize(n);
    // Line numbers start at 1. A 0 would wrap round to a huge index.
    lines[n - 1] = text;
  }
  return lines;
}

// The bytes with a field put at its offset.
std::string Put(std::string bytes, size_t offset, const std::string& field) {
  // As many bytes are replaced as the field has, so the fields behind it keep their offsets. A
  // field shorter than its slot leaves the old bytes after it, which is why callers pad. An offset
  // beyond the end makes replace throw.
  bytes.replace(offset, field.size(), field);
  return bytes;
}

// The sysop's two names are set before a parser runs because the sysop's full name is built from
// them: PAT and SYSOP give the "PAT SYSOP" that the field tests expect.
DoorSession Fresh(const std::string& type = "PCB14") {
  DoorSession s;
  s.SysopFirstName = "PAT";
  s.SysopLastName = "SYSOP";
  testing_support::SetBbsType(s, type);
  return s;
}

// ---- DOOR.SYS ----

TEST(DoorSys, FixtureFields) {
  DoorSession s = Fresh("DOORSYS");
  // A wrong value is put in first, so that the 8 expected below must come from the parser and not
  // from a default.
  s.DataBits = 5;
  ParseDoorSys(LinesOf(Fixture("door_dos.sys")), s);
  EXPECT_EQ(s.SysopName, "PAT SYSOP");
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.PortSpeed, 2400);
  EXPECT_EQ(s.Line, LineMode::kRemote);
  EXPECT_EQ(s.DataBits, 8);
  EXPECT_EQ(s.NodeNumber, 3);
  EXPECT_TRUE(s.DisplayOn);
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_TRUE(s.PageBell);
  EXPECT_TRUE(s.CallerAlarm);
  EXPECT_EQ(s.UserName, "JOHN SMITH");
  EXPECT_EQ(s.City, "  SPRINGFIELD, IL       ");  // taken whole, 24 wide
  EXPECT_EQ(s.HomePhone, "217 555-1212 ");
  EXPECT_EQ(s.DataPhone, "217 555-3434 ");
  EXPECT_EQ(s.Password, "SECRET      ");
  EXPECT_EQ(s.SecurityLevel, 110);
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.LastDateOn, "12-01-2026          ");
  EXPECT_EQ(s.MinutesAtStart, 60);
  EXPECT_EQ(s.Graphics, GraphicsMode::kAnsi);
  EXPECT_EQ(s.PageLength, 23);
  EXPECT_EQ(s.ExpertMode, "Y");
  // FixedWidth pads with blanks to the width the session keeps, here 50. Comparing with the bare
  // "1,2,3" would fail.
  EXPECT_EQ(s.Conferences, text::FixedWidth("1,2,3", 50));  // a comma list stays whole
  EXPECT_EQ(s.ConferenceExited, 4);
  EXPECT_EQ(s.ExpirationDate, "12-31-2027");
  EXPECT_EQ(s.UserRecord, 17);
  EXPECT_EQ(s.Protocol, "Z    ");
  EXPECT_EQ(s.Uploads, 5);
  EXPECT_EQ(s.Downloads, 12);
  EXPECT_EQ(s.DownloadTotal, 1024);
  EXPECT_EQ(s.DownloadLimit, 5120);
  EXPECT_EQ(s.ComPortName, "");
}

TEST(DoorSys, LinesPastThirtyOneAreIgnored) {
  // Both files describe the same caller. If the reader went on into the lines after 31, the longer
  // file could overwrite a field that was already set.
  DoorSession a = Fresh("DOORSYS"), b = Fresh("DOORSYS");
  ParseDoorSys(LinesOf(Fixture("door_dos.sys")), a);
  ParseDoorSys(LinesOf(Fixture("door_52_lines.sys")), b);
  EXPECT_EQ(b.DownloadLimit, a.DownloadLimit);
  EXPECT_EQ(b.UserName, a.UserName);
}

TEST(DoorSys, PortSpeedAndLocalMode) {
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, std::string>> lines;
    int32_t speed;
    float com;
  };
  const Case cases[] = {
      {"COM0: is local whatever lines 2 and 5 say", {{1, "COM0:"}, {2, "9600"}, {5, "Y"}}, 1, 0},
      {"COM0 without the colon", {{1, "COM0"}, {2, "9600"}}, 1, 0},
      {"com0: in lower case", {{1, "com0:"}, {2, "9600"}, {5, "Y"}}, 1, 0},
      {"Com0 in mixed case", {{1, "Com0"}, {2, "9600"}}, 1, 0},
      // 1 marks local mode inside the door; as a speed it is no speed.
      {"a remote caller at speed 1 stays remote", {{1, "COM1:"}, {2, "1"}}, 0, 1},
      {"speed 1 on a locked port", {{1, "COM2:"}, {2, "1"}, {5, "Y"}}, 19200, 2},
      {"a locked port is 19200 whatever line 2 says",
       {{1, "COM2:"}, {2, "2400"}, {5, "Y"}},
       19200,
       2},
      {"an unlocked port takes line 2", {{1, "COM2:"}, {2, "14400"}, {5, "N"}}, 14400, 2},
      {"COM1 without the colon (Linux BBSes)", {{1, "COM1"}, {2, "38400"}}, 38400, 1},
      {"blanks around the port", {{1, "  COM3:  "}, {2, " 57600 "}}, 57600, 3},
      {"a port line too short to name a port", {{1, "CO"}, {2, "2400"}}, 2400, 0},
  };
  for (const Case& c : cases) {
    DoorSession s = Fresh("DOORSYS");
    ParseDoorSys(With(LinesOf(Fixture("door_dos.sys")), c.lines), s);
    EXPECT_EQ(s.PortSpeed, c.speed) << c.what;
    EXPECT_EQ(s.Line == LineMode::kLocal, c.speed == 1) << c.what;
    EXPECT_EQ(s.ComPort, c.com) << c.what;
  }
}

TEST(DoorSys, GraphicsAndDataBits) {
  struct Case {
    const char* line3;
    const char* line20;
    float graphics, data_bits;
  };
  const Case cases[] = {
      {"8", "GR", 1, 8}, {"8", "NG", 0, 8}, {"7", "7E", 0, 7}, {"8", "gr", 0, 8}, {"8", "", 0, 8},
  };
  for (const Case& c : cases) {
    DoorSession s = Fresh("DOORSYS");
    ParseDoorSys(With(LinesOf(Fixture("door_dos.sys")), {{3, c.line3}, {20, c.line20}}), s);
    EXPECT_EQ(s.Graphics, GraphicsOf(c.graphics)) << c.line20;
    EXPECT_EQ(s.DataBits, c.data_bits) << c.line20;
  }
}

TEST(DoorSys, FlagsOnlyForY) {
  DoorSession s = Fresh("DOORSYS");
  // The flag is the exact line "Y". Neither the small letter nor a longer word starting with Y
  // switches it on, so the reader must not compare just the first letter or ignore the case.
  ParseDoorSys(With(LinesOf(Fixture("door_dos.sys")), {{6, "N"}, {7, "Y"}, {8, "y"}, {9, "YES"}}),
               s);
  EXPECT_FALSE(s.DisplayOn);
  EXPECT_TRUE(s.PrinterOn);
  EXPECT_FALSE(s.PageBell);
  EXPECT_FALSE(s.CallerAlarm);
}

TEST(DoorSys, WildNumbersStayInRange) {
  DoorSession s = Fresh("DOORSYS");
  // Each number stops at the limit of the field that takes it: 99999999 at 32767, -99999999 at
  // -32768, 1e60 at the largest float instead of infinity, and 1e30 at the largest 32-bit integer.
  // The limit has to be applied before the conversion, since C++ leaves converting an out-of-range
  // floating value to an integer undefined.
  ParseDoorSys(With(LinesOf(Fixture("door_dos.sys")),
                    {{15, "99999999"}, {16, "-99999999"}, {19, "1e60"}, {2, "1e30"}}),
               s);
  EXPECT_EQ(s.SecurityLevel, 32767);
  EXPECT_EQ(s.TimesOn, -32768);
  EXPECT_EQ(s.MinutesAtStart, std::numeric_limits<float>::max());
  EXPECT_EQ(s.PortSpeed, std::numeric_limits<int32_t>::max());
}

// ---- The name splits ----

TEST(NameSplit, RulesAAndB) {
  // Both rules cut at the first space. Rule A drops the space: MARY and ANN SMITH. Rule B leaves
  // it on both halves: "MARY " and " ANN SMITH". They also differ for a name without a space: A
  // leaves the last name empty, B gives the whole name twice.
  struct Case {
    const char* name;
    const char* a_first;
    const char* a_last;
    const char* b_first;
    const char* b_last;
  };
  const Case cases[] = {
      {"JOHN SMITH", "JOHN", "SMITH", "JOHN ", " SMITH"},
      {"CHER", "CHER", "", "CHER", "CHER"},
      {"MARY ANN SMITH", "MARY", "ANN SMITH", "MARY ", " ANN SMITH"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    DoorSession a, b;
    a.UserName = b.UserName = c.name;
    SplitNameAtSpace(a);
    SplitNameKeepingSpace(b);
    EXPECT_EQ(a.UserFirstName, c.a_first) << c.name;
    EXPECT_EQ(a.UserLastName, c.a_last) << c.name;
    EXPECT_EQ(b.UserFirstName, c.b_first) << c.name;
    EXPECT_EQ(b.UserLastName, c.b_last) << c.name;
  }
}

TEST(NameSplit, EachFormatUsesItsRule) {
  DoorSession door_sys = Fresh("DOORSYS"), pcb = Fresh(), call = Fresh("WILDCAT"),
              door32 = Fresh("DOOR32");
  ParseDoorSys(LinesOf(Fixture("door_dos.sys")), door_sys);
  ParsePcbSys14(BytesOf(Fixture("pcboard14.sys")), pcb);
  ParseCallInfo(LinesOf(Fixture("callinfo.bbs")), call);
  ParseDoor32Sys(LinesOf(Fixture("door32.sys")), door32);
  // These three formats follow rule B, and PCBOARD.SYS below follows rule A. Giving a format the
  // other rule would change the names the door works with.
  for (DoorSession* s : {&door_sys, &call, &door32}) {
    EXPECT_EQ(s->UserFirstName, "JOHN ");
    EXPECT_EQ(s->UserLastName, " SMITH");
  }
  EXPECT_EQ(pcb.UserFirstName, "JOHN");
  EXPECT_EQ(pcb.UserLastName, "SMITH");

  DoorSession cher_a = Fresh(), cher_b = Fresh("DOORSYS");
  // The name field starts at byte 84 and is 25 wide. Padding clears the old name: a bare "CHER"
  // put over "JOHN SMITH" would read as "CHER SMITH".
  ParsePcbSys14(Put(BytesOf(Fixture("pcboard14.sys")), 84, text::FixedWidth("CHER", 25)), cher_a);
  ParseDoorSys(With(LinesOf(Fixture("door_dos.sys")), {{10, "CHER"}}), cher_b);
  EXPECT_EQ(cher_a.UserFirstName, "CHER");
  EXPECT_EQ(cher_a.UserLastName, "");
  EXPECT_EQ(cher_b.UserFirstName, "CHER");
  EXPECT_EQ(cher_b.UserLastName, "CHER");
}

// ---- PCBOARD.SYS of PCBoard 14 ----

TEST(PcbSys14, FixtureFields) {
  DoorSession s = Fresh();
  ParsePcbSys14(BytesOf(Fixture("pcboard14.sys")), s);
  EXPECT_TRUE(s.DisplayOn);
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_TRUE(s.PageBell);
  EXPECT_TRUE(s.CallerAlarm);
  EXPECT_FALSE(s.SysopNext);
  EXPECT_FALSE(s.SysopExit);
  EXPECT_EQ(s.Graphics, GraphicsMode::kAnsi);
  EXPECT_EQ(s.DataBits, 8);
  EXPECT_EQ(s.PortSpeed, 38400);
  EXPECT_EQ(s.Line, LineMode::kRemote);
  EXPECT_EQ(s.UserRecord, 17);
  EXPECT_EQ(s.Password, "SECRET      ");
  EXPECT_EQ(s.DownloadLimit, 5120);
  EXPECT_EQ(s.ConferenceExited, 4);
  EXPECT_EQ(s.UserName, "JOHN SMITH");
  EXPECT_EQ(s.MinutesAtStart, 60);
  EXPECT_EQ(s.NodeNumber, 1);
  // The length is given because the third byte is zero. Built from the literal alone, the string
  // would end after two bytes.
  EXPECT_EQ(s.MemorizedMessage, std::string("\x12\x34\x00\xff", 4));
  EXPECT_EQ(s.ComPortName, "COM1:");
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.SysopName, "PAT SYSOP");
}

TEST(PcbSys14, SpeedsAndPort) {
  // A connect field that says Local, or starts with L as in the last case, makes the call local
  // but keeps the port number: com stays 1 or 2. Port 0 or a blank port is local too, and gives
  // com 0.
  struct Case {
    const char* port_speed;
    const char* connect;
    char port;
    int32_t speed;
    float com;
    const char* name;
  };
  const Case cases[] = {
      {"38400", "Local", '1', 1, 1, "COM1:"},      // connect "Local": the sysop's log-on
      {"    0", "2400 ", '1', 2400, 1, "COM1:"},   // no port speed: the connect speed
      {"38400", "38400", '0', 1, 0, "COM0:"},      // port 0 is local whatever the speeds
      {"38400", "38400", ' ', 1, 0, "COM :"},      // so is a blank port
      {"19200", "14400", '2', 19200, 2, "COM2:"},  // the port speed wins
      {"0    ", "L    ", '2', 1, 2, "COM2:"},
  };
  for (const Case& c : cases) {
    std::string r = BytesOf(Fixture("pcboard14.sys"));
    // The port speed stands at byte 13, the connect speed at 18 and the port at 125. Both speed
    // fields are five bytes wide, so every text in the table is written out to five characters,
    // blanks included.
    r = Put(Put(Put(r, 13, c.port_speed), 18, c.connect), 125, std::string(1, c.port));
    DoorSession s = Fresh();
    ParsePcbSys14(r, s);
    EXPECT_EQ(s.PortSpeed, c.speed) << c.port_speed << "/" << c.connect << "/" << c.port;
    EXPECT_EQ(s.Line == LineMode::kLocal, c.speed == 1)
        << c.port_speed << "/" << c.connect << "/" << c.port;
    EXPECT_EQ(s.ComPort, c.com) << c.port;
    EXPECT_EQ(s.ComPortName, c.name);
  }
}

TEST(PcbSys14, GraphicsAndSysopBytes) {
  // next and exit write true as -1 and false as 0, and the checks turn them into booleans. Small
  // letters count for nothing here: 'y' gives plain text on eight bits, and 'x' sets neither sysop
  // flag.
  struct Case {
    char graphics, sysop;
    float want_graphics, want_bits, next, exit;
  };
  const Case cases[] = {
      {'Y', ' ', 1, 8, 0, 0},
      {'N', 'N', 0, 8, -1, 0},
      {'7', 'X', 0, 7, 0, -1},  // plain text on seven data bits
      {'y', 'x', 0, 8, 0, 0},
  };
  for (const Case& c : cases) {
    std::string r = BytesOf(Fixture("pcboard14.sys"));
    // Byte 11 holds the graphics letter and byte 8 the sysop's.
    r[11] = c.graphics;
    r[8] = c.sysop;
    DoorSession s = Fresh();
    ParsePcbSys14(r, s);
    EXPECT_EQ(s.Graphics, GraphicsOf(c.want_graphics)) << c.graphics;
    EXPECT_EQ(s.DataBits, c.want_bits) << c.graphics;
    EXPECT_EQ(s.SysopNext, c.next == -1) << c.sysop;
    EXPECT_EQ(s.SysopExit, c.exit == -1) << c.sysop;
  }
}

// ---- PCBOARD.SYS of PCBoard 12 ----

TEST(PcbSys12, FixtureFields) {
  // Both types read the same record. They differ in the port, which comes from the type's name and
  // not from the file.
  for (const char* type : {"PCB121", "PCB122"}) {
    DoorSession s = Fresh(type);
    ParsePcbSys12(BytesOf(Fixture("pcboard12.sys")), s);
    EXPECT_TRUE(s.DisplayOn);
    EXPECT_FALSE(s.PrinterOn);
    EXPECT_TRUE(s.PageBell);
    EXPECT_FALSE(s.CallerAlarm);
    EXPECT_EQ(s.PortSpeed, 2400);
    EXPECT_EQ(s.Line, LineMode::kRemote);
    EXPECT_EQ(s.UserName, "JOHN SMITH");
    EXPECT_EQ(s.UserFirstName, "JOHN");
    EXPECT_EQ(s.UserLastName, "SMITH");
    EXPECT_EQ(s.Graphics, GraphicsMode::kAnsi);
    EXPECT_EQ(s.UserRecord, 17);
    EXPECT_EQ(s.MinutesAtStart, 60);  // 3630 seconds, the fraction of a minute dropped
    EXPECT_EQ(s.NodeNumber, 0);
    // type[5] is the sixth character, the port digit: PCB121 gives "COM1:" and port 1, PCB122
    // gives "COM2:" and port 2.
    EXPECT_EQ(s.ComPortName, std::string("COM") + type[5] + ":");
    EXPECT_EQ(s.ComPort, type[5] - '0');
  }
}

TEST(PcbSys12, SysopFieldSpeedAndTime) {
  // Seconds become whole minutes by dropping the fraction towards zero: 59.9 gives 0, and -90 is
  // -1.5 minutes and gives -1, not the -2 that rounding down would give. A time that is not a
  // number gives 0, so it cannot spread through later sums.
  struct Case {
    const char* sysop;
    const char* speed;
    float seconds;
    float next, exit;
    int32_t want_speed;
    float minutes;
  };
  const Case cases[] = {
      {"X ", "2400", 3600, 0, -1, 2400, 60},
      {"  ", "2400", 3600, 0, 0, 2400, 60},
      {"N ", "L   ", 59.9f, -1, 0, 1, 0},
      {"N ", "9600", -90, -1, 0, 9600, -1},
      {"  ", "1200", std::numeric_limits<float>::quiet_NaN(), 0, 0, 1200, 0},
  };
  for (const Case& c : cases) {
    std::string r = BytesOf(Fixture("pcboard12.sys"));
    r = Put(Put(r, 8, c.sysop), 10, c.speed);
    // The time is a four-byte float at byte 76 of the record. It is copied in byte by byte, in the
    // machine's own byte order, since the buffer holds characters and may not be aligned for a
    // float.
    std::memcpy(&r[76], &c.seconds, 4);
    DoorSession s = Fresh("PCB121");
    ParsePcbSys12(r, s);
    EXPECT_EQ(s.SysopNext, c.next == -1) << c.sysop;
    EXPECT_EQ(s.SysopExit, c.exit == -1) << c.sysop;
    EXPECT_EQ(s.PortSpeed, c.want_speed) << c.speed;
    EXPECT_EQ(s.Line == LineMode::kLocal, c.want_speed == 1) << c.speed;
    EXPECT_EQ(s.MinutesAtStart, c.minutes) << c.seconds;
  }
}

// ---- DORINFOx.DEF ----

TEST(DorInfo, FixtureFields) {
  DoorSession s = Fresh("RBBS");
  // Both flags are switched on first, so that the checks below prove the reader clears them and
  // does not merely leave them alone.
  s.PageBell = s.CallerAlarm = true;
  ParseDorInfo(LinesOf(Fixture("dorinfo1.def")), s);
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.PortSpeed, 2400);
  EXPECT_EQ(s.Line, LineMode::kRemote);
  EXPECT_EQ(s.DataBits, 8);
  EXPECT_EQ(s.UserFirstName, "JOHN");
  EXPECT_EQ(s.UserLastName, "SMITH");
  EXPECT_EQ(s.UserName, "JOHN SMITH");
  EXPECT_EQ(s.City, text::FixedWidth("SPRINGFIELD, IL", 24));
  EXPECT_EQ(s.Graphics, GraphicsMode::kAnsi);
  EXPECT_EQ(s.SecurityLevel, 110);
  EXPECT_EQ(s.MinutesAtStart, 60);
  EXPECT_FALSE(s.PageBell);
  EXPECT_FALSE(s.CallerAlarm);
  // The parser is handed the lines and not the path, so this number cannot come from the digit in
  // the file's name.
  EXPECT_EQ(s.NodeNumber, 1);
}

TEST(DorInfo, SpeedLine) {
  // The data bits stand eight characters after the blank: in "2400 BAUD,N,8,1" that is the 8
  // behind "BAUD,N,". A line too short to reach that place, such as "19200", gives 0 data bits and
  // keeps its speed. An empty line counts as speed 0, so it is local with port 0.
  struct Case {
    const char* line5;
    int32_t speed;
    float data_bits, com;
  };
  const Case cases[] = {
      {"2400 BAUD,N,8,1", 2400, 8, 1}, {"38400 BAUD,E,7,1", 38400, 7, 1},
      {"0 BAUD,N,8,1", 1, 8, 0},   // speed 0: the sysop at the keyboard
      {"9600,N,8,1", 9600, 8, 1},  // no blank: the eighth character
      {"19200", 19200, 0, 1},          {"", 1, 0, 0},
  };
  for (const Case& c : cases) {
    DoorSession s = Fresh("RBBS");
    ParseDorInfo(With(LinesOf(Fixture("dorinfo1.def")), {{5, c.line5}}), s);
    EXPECT_EQ(s.PortSpeed, c.speed) << c.line5;
    EXPECT_EQ(s.Line == LineMode::kLocal, c.speed == 1) << c.line5;
    EXPECT_EQ(s.DataBits, c.data_bits) << c.line5;
    EXPECT_EQ(s.ComPort, c.com) << c.line5;
  }
}

TEST(DorInfo, NamesAreTakenWhole) {
  DoorSession s = Fresh("RBBS");
  ParseDorInfo(With(LinesOf(Fixture("dorinfo1.def")), {{7, " MARY ANN "}, {8, "VAN DYKE"}}), s);
  EXPECT_EQ(s.UserFirstName, " MARY ANN ");
  EXPECT_EQ(s.UserLastName, "VAN DYKE");
  // The names are joined with one blank and not trimmed. The blank that ends " MARY ANN " and the
  // joining one make the two before VAN DYKE.
  EXPECT_EQ(s.UserName, " MARY ANN  VAN DYKE");
}

// ---- CALLINFO.BBS ----

TEST(CallInfo, FixtureFields) {
  DoorSession s = Fresh("WILDCAT");
  // A start time is already set, and the file's own time, 09:58, has to replace it.
  s.DoorStartTime = "10:00";
  ParseCallInfo(LinesOf(Fixture("callinfo.bbs")), s);
  EXPECT_EQ(s.UserName, "JOHN SMITH");
  EXPECT_EQ(s.PortSpeed, 9600);
  EXPECT_EQ(s.Line, LineMode::kRemote);
  EXPECT_EQ(s.City, text::FixedWidth("SPRINGFIELD, IL", 24));
  EXPECT_EQ(s.SecurityLevel, 110);
  EXPECT_EQ(s.MinutesAtStart, 60);
  EXPECT_EQ(s.Graphics, GraphicsMode::kAnsi);
  EXPECT_EQ(s.Password, "SECRET      ");
  EXPECT_EQ(s.UserRecord, 17);
  EXPECT_EQ(s.CallInfoLine9, 5);
  EXPECT_EQ(s.DoorStartTime, "09:58");
  EXPECT_EQ(s.Conferences, text::FixedWidth("1,2,3", 50));
  EXPECT_EQ(s.CallInfoLine13, 7);
  EXPECT_EQ(s.CallInfoLine14, 2.5);
  EXPECT_EQ(s.DownloadLimit, 5120);
  EXPECT_EQ(s.DownloadTotal, 1024);
  EXPECT_EQ(s.HomePhone, "217 555-1212 ");
  EXPECT_EQ(s.LastDateOn, text::FixedWidth("12-01-2026", 20));
  EXPECT_EQ(s.ExpertMode, "Y");
  EXPECT_EQ(s.Protocol, "Z    ");
  EXPECT_EQ(s.CallInfoLine21, "TEXT21    ");
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.PageLength, 23);
  EXPECT_EQ(s.CallInfoLine24, 9);
  EXPECT_EQ(s.Uploads, 5);
  EXPECT_EQ(s.Downloads, 12);
  EXPECT_EQ(s.DataBits, 8);
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_FALSE(s.PageBell);
  EXPECT_FALSE(s.CallerAlarm);
}

TEST(CallInfo, SpeedCodes) {
  const int32_t want[] = {2400, 300, 1200, 9600, 19200, 38400, 0};
  for (int code = 0; code <= 6; ++code) {
    DoorSession s = Fresh("WILDCAT");
    ParseCallInfo(With(LinesOf(Fixture("callinfo.bbs")), {{2, std::to_string(code)}}), s);
    EXPECT_EQ(s.PortSpeed, want[code]) << "code " << code;
    EXPECT_EQ(s.Line == LineMode::kLocal, want[code] == 1) << "code " << code;
  }
}

TEST(CallInfo, LineChanges) {
  struct Case {
    std::vector<std::pair<size_t, std::string>> lines;
    std::function<void(const DoorSession&)> check;
  };
  const Case cases[] = {
      {{{28, "LOCAL"}},
       [](const DoorSession& s) {
         EXPECT_EQ(s.PortSpeed, 1);
         EXPECT_EQ(s.Line, LineMode::kLocal);
         EXPECT_EQ(s.ComPort, 0);
       }},
      {{{29, "COM4"}}, [](const DoorSession& s) { EXPECT_EQ(s.ComPort, 4); }},
      {{{27, "7"}, {6, "MONO"}, {19, "NOVICE"}},
       [](const DoorSession& s) {
         EXPECT_EQ(s.DataBits, 7);
         EXPECT_EQ(s.Graphics, GraphicsMode::kPlain);
         EXPECT_EQ(s.ExpertMode, "N");
       }},
      {{{1, "CHER"}},
       [](const DoorSession& s) {
         EXPECT_EQ(s.UserFirstName, "CHER");
         EXPECT_EQ(s.UserLastName, "CHER");
       }},
  };
  for (const Case& c : cases) {
    DoorSession s = Fresh("WILDCAT");
    ParseCallInfo(With(LinesOf(Fixture("callinfo.bbs")), c.lines), s);
    c.check(s);
  }
}

// ---- DOOR32.SYS ----

TEST(Door32Sys, FixtureFields) {
  DoorSession s = Fresh("DOOR32");
  // The comm type and the handle are returned instead of being stored in the session, as they
  // describe the connection and not the caller.
  Door32Line line = ParseDoor32Sys(LinesOf(Fixture("door32.sys")), s);
  EXPECT_EQ(line.comm_type, 2);
  EXPECT_EQ(line.handle, 7);
  EXPECT_EQ(s.PortSpeed, 38400);
  EXPECT_EQ(s.Line, LineMode::kRemote);
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.DataBits, 8);
  EXPECT_EQ(s.UserRecord, 17);
  EXPECT_EQ(s.UserName, "JOHN SMITH");
  EXPECT_EQ(s.SecurityLevel, 110);
  EXPECT_EQ(s.MinutesAtStart, 60);
  EXPECT_EQ(s.Graphics, GraphicsMode::kAnsi);
  EXPECT_EQ(s.NodeNumber, 3);
}

TEST(Door32Sys, EmulationSpeedAndHandle) {
  // A speed that is 0, 1, empty or rounds to 1 is taken as not given and becomes 38400. Rounding
  // comes first: 1.12 becomes 1 and then 38400, while 1.5 becomes 2 and stays 2. The handle is -1
  // unless the whole line is a number that fits and is not negative, so "12abc" is refused and not
  // read as 12. Handle 0 is valid.
  struct Case {
    std::vector<std::pair<size_t, std::string>> lines;
    float graphics;
    int32_t speed;
    int handle;
  };
  const Case cases[] = {
      {{{10, "0"}}, 0, 38400, 7},  // ASCII
      {{{10, "1"}}, 1, 38400, 7},  // ANSI
      {{{10, "2"}}, 2, 38400, 7},  // AVATAR
      {{{10, "3"}}, 1, 38400, 7},  // RIP
      {{{10, "4"}}, 1, 38400, 7},  // MaxGraphics
      {{{3, "0"}}, 1, 38400, 7},   // no speed is never local mode
      {{{3, "1"}}, 1, 38400, 7},       {{{3, ""}}, 1, 38400, 7},
      {{{3, "1.12"}}, 1, 38400, 7},    {{{3, "1.5"}}, 1, 2, 7},  // rounded, then 1 is none
      {{{3, "115200"}}, 1, 115200, 7}, {{{1, "0"}, {2, "0"}}, 1, 38400, 0},
      {{{2, ""}}, 1, 38400, -1},       {{{2, "-3"}}, 1, 38400, -1},
      {{{2, "12abc"}}, 1, 38400, -1},  {{{2, "99999999999"}}, 1, 38400, -1},
  };
  for (const Case& c : cases) {
    DoorSession s = Fresh("DOOR32");
    Door32Line line = ParseDoor32Sys(With(LinesOf(Fixture("door32.sys")), c.lines), s);
    // The text of the first change names the case in a failure. With an empty text, the expected
    // values have to tell it.
    std::string what = c.lines[0].second;
    EXPECT_EQ(s.Graphics, GraphicsOf(c.graphics)) << what;
    EXPECT_EQ(s.PortSpeed, c.speed) << what;
    EXPECT_EQ(s.Line == LineMode::kLocal, c.speed == 1) << what;
    EXPECT_EQ(line.handle, c.handle) << what;
  }
}

// ---- The Door's readers on real files ----

// A scratch directory with files written into it by name.
class TempDir : public testing_support::TempDir {
 public:
  TempDir() : testing_support::TempDir("cardix-drop") {}
  std::string Path(const std::string& name) const { return *this / name; }
  // Binary mode keeps CR LF pairs and zero bytes as given. The stream is a temporary that closes
  // at the end of its statement, so the file is complete before its path is handed out. Writing
  // the same name again replaces the contents.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  fs::path Dir() const { return path(); }
};

// A type keyword with the fixture it reads. TestDoor::Read uses just the keyword and takes the
// path separately, so a test can pair a type with some other file.
struct Format {
  const char* type;
  const char* file;
};

// Tests pick entries by position, for instance kFormats[0] for DOOR.SYS, and the control-byte test
// relies on all six places. Add new formats at the end.
const Format kFormats[] = {
    {"DOORSYS", "door_dos.sys"}, {"PCB14", "pcboard14.sys"},  {"PCB121", "pcboard12.sys"},
    {"RBBS", "dorinfo1.def"},    {"WILDCAT", "callinfo.bbs"}, {"DOOR32", "door32.sys"},
};

// A door on a fake clock whose remote line, should a reader open one, is a
// socket of the test and never the test's own terminal.
struct TestDoor {
  explicit TestDoor(bool socket_option = true)
      : clock(platform::MakeTimestamp(2026, 12, 21, 10, 15, 30)), door(clock) {
    // The socket has to be set before Read, because reading the drop file may already open the
    // line. Passing false leaves the door without the option.
    if (socket_option) {
      CommandLine options;
      options.socket_fd = line.DoorEnd();
      door.SetOptions(options);
    }
    // No configuration file is read in these tests, so the sysop's names are set by hand.
    door.Session().SysopFirstName = "PAT";
    door.Session().SysopLastName = "SYSOP";
  }
  // Sets the type and the path as the start-up would leave them, then runs the door's own reader,
  // including the file lookup and the start of the caller's time. A refused or missing file leaves
  // here as a DoorExit.
  void Read(const Format& f, const std::string& path) {
    testing_support::SetBbsType(door.Session(), f.type);
    door.Session().DropFilePath = path;
    door.ReadDropFile("", "");
  }
  // The order of these members matters. The door is built with the clock, so the clock comes
  // first. Members are destroyed in reverse, so the door goes before the socket and the clock it
  // uses.
  platform::FakeClock clock;
  SocketPair line;
  testing_support::TestDoor door;
};

// GoogleTest builds a new object for each test, so every test starts with its own directory and
// door. Within one test, repeated reads go into the same session.
class DoorReaderTest : public ::testing::Test {
 protected:
  void Read(const Format& f, const std::string& path) { door_.Read(f, path); }
  DoorSession& Session() { return door_.door.Session(); }

  TempDir dir_;
  TestDoor door_;
};

TEST(DoorReaders, EveryFormatReadsJohnSmith) {
  for (const Format& f : kFormats) {
    // A new door for each format, so that a name left by the format before it cannot make the
    // check pass.
    TestDoor t;
    t.Read(f, Fixture(f.file));
    EXPECT_EQ(t.door.Session().UserName, "JOHN SMITH") << f.type;
    EXPECT_EQ(t.door.Session().MinutesAtStart, 60) << f.type;
    EXPECT_EQ(t.door.Session().SysopName, "PAT SYSOP") << f.type;
  }
}

// A name carrying control bytes (an escape sequence that makes the caller's
// terminal answer, a bell, a backspace, DEL) from any format: each becomes a
// blank, in the name and its two halves; every other byte stays.
TEST_F(DoorReaderTest, ControlBytesInANameBecomeBlanks) {
  const std::string first = "JO\x1b[6nHN\x07", last = "SM\x08\x7fITH\x1b]0;";
  // Every control byte becomes one blank, so the length stays the same, 21 characters. The two
  // blanks after HN are the bell and the space between the names, and the two after SM are the
  // backspace and DEL.
  const std::string shown = "JO [6nHN  SM  ITH ]0;";
  auto lines = [](const DropLines& l) {
    std::string bytes;
    for (const std::string& line : l) bytes += line + "\r\n";
    return bytes;
  };
  // At 21 characters the name fits both fixed fields, 25 and 27 wide. A longer one would be cut
  // and would no longer equal the expected text.
  const std::string whole = first + " " + last;
  const std::pair<const Format&, std::string> files[] = {
      {kFormats[0], lines(With(LinesOf(Fixture("door_dos.sys")), {{10, whole}}))},
      {kFormats[1], Put(BytesOf(Fixture("pcboard14.sys")), 84, text::FixedWidth(whole, 25))},
      {kFormats[2], Put(BytesOf(Fixture("pcboard12.sys")), 14, text::FixedWidth(whole, 27))},
      {kFormats[3], lines(With(LinesOf(Fixture("dorinfo1.def")), {{7, first}, {8, last}}))},
      {kFormats[4], lines(With(LinesOf(Fixture("callinfo.bbs")), {{1, whole}}))},
      {kFormats[5], lines(With(LinesOf(Fixture("door32.sys")), {{6, whole}}))},
  };
  for (const auto& [format, bytes] : files) {
    TestDoor t;
    t.Read(format, dir_.Write("drop", bytes));
    const DoorSession& s = t.door.Session();
    EXPECT_EQ(s.UserName, shown) << format.type;
    // The split rules give different halves, so no single text can be expected here. Each half is
    // compared with itself after blanking: it is equal when no control byte is left in it.
    for (const std::string* part : {&s.UserFirstName, &s.UserLastName})
      EXPECT_EQ(*part, text::BlankControlBytes(*part)) << format.type << ": " << *part;
    // The rules also leave different blanks where the halves meet. The first eight characters
    // after trimming are the same for every format.
    EXPECT_EQ(text::TrimText(s.UserFirstName + " " + s.UserLastName).substr(0, 8), "JO [6nHN")
        << format.type;
  }
}

TEST_F(DoorReaderTest, FileIsFoundRegardlessOfLetterCase) {
  // The file is written in small letters and asked for in capitals. On a file system that tells
  // the cases apart, opening the path as given fails and the lookup has to find the real name.
  dir_.Write("door.sys", BytesOf(Fixture("door_dos.sys")));
  Read(kFormats[0], dir_.Path("DOOR.SYS"));
  EXPECT_EQ(Session().UserName, "JOHN SMITH");
}

TEST_F(DoorReaderTest, LfAndCrLfReadAlike) {
  std::string crlf = BytesOf(Fixture("door_dos.sys"));
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  Read(kFormats[0], dir_.Write("lf.sys", lf));
  // This is a copy. The next Read fills the same session, and a reference would end up comparing
  // that session with itself.
  DoorSession from_lf = Session();
  Read(kFormats[0], Fixture("door_dos.sys"));
  EXPECT_EQ(from_lf.UserName, Session().UserName);
  EXPECT_EQ(from_lf.City, Session().City);
  EXPECT_EQ(from_lf.DownloadLimit, Session().DownloadLimit);
  EXPECT_EQ(from_lf.PortSpeed, Session().PortSpeed);
}

TEST_F(DoorReaderTest, MissingDropFileEndsTheProgram) {
  for (const Format& f : kFormats) {
    // The door ends by throwing DoorExit and not by leaving the process, which is what lets a test
    // see it. A directory does exist under its name, but it cannot be read as a drop file and must
    // end the same way.
    EXPECT_THROW(Read(f, dir_.Path("nowhere.sys")), DoorExit) << f.type;
    EXPECT_THROW(Read(f, dir_.Dir().string()), DoorExit) << f.type << " (a directory)";
  }
}

TEST_F(DoorReaderTest, StartsTheCallersTime) {
  Read(kFormats[0], Fixture("door_dos.sys"));
  const DoorSession& s = Session();
  // The expiry is counted in minutes from midnight: 10:15 is minute 615, and the 60 minutes of the
  // fixture make it 675. The 30 seconds on the clock do not count.
  EXPECT_EQ(s.ExpiryMinute, 10 * 60 + 15 + 60);
  EXPECT_EQ(s.TimeEntered, "10:15");
  EXPECT_EQ(s.TimeStartDate, "12-21-2026");
  EXPECT_EQ(s.MinutesLeft, door_.door.ComputeMinutesLeft());
}

TEST_F(DoorReaderTest, LocalMarkersNeedNoLine) {
  // "COM0:" is as long as the port it replaces, so the line end and the rest of the file stay in
  // place.
  Read(kFormats[0],
       dir_.Write("door.sys", BytesOf(Fixture("door_dos.sys")).replace(0, 5, "COM0:")));
  EXPECT_EQ(Session().PortSpeed, 1);
  // No line is opened for a local caller, even though this door was given a socket.
  EXPECT_EQ(door_.door.Link().Line(), nullptr);
}

// While it lives, standard input and output are /dev/null, so that the
// standard-I/O line a door opens never meets the test's own terminal.
class QuietStdio {
 public:
  // The copies keep the real input and output open while descriptors 0 and 1 point elsewhere. The
  // destructor needs them to put things back, and then closes them.
  QuietStdio() : in_(::dup(0)), out_(::dup(1)) {
    // Text still in the buffer belongs to the real output. Without the flush it would be written
    // after the switch and lost in /dev/null.
    std::fflush(stdout);
    // One descriptor opened for reading and writing serves both ends. It can be closed after the
    // two dup2 calls, since 0 and 1 then refer to /dev/null on their own.
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdio() {
    // Whatever the door left in the buffer goes to /dev/null first. After the switch back it would
    // appear on the terminal.
    std::fflush(stdout);
    ::dup2(in_, 0);
    ::dup2(out_, 1);
    ::close(in_);
    ::close(out_);
  }

 private:
  int in_, out_;
};

TEST_F(DoorReaderTest, Door32WithoutSocketIsStandardIo) {
  // Comm type 0 (as Linux BBSes write it for standard I/O) and line 2 naming
  // standard input, nothing, a pipe, or a descriptor that is not open.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The results are gathered here and checked after the quiet block has ended, because GoogleTest
  // prints its failures to standard output, which is /dev/null until then.
  struct Seen {
    std::string handle;
    drivers::LineOptions::Kind kind;
    int32_t speed;
  };
  std::vector<Seen> seen;
  {
    QuietStdio quiet;
    for (std::string handle :
         {std::string("0"), std::string(""), std::to_string(pipe_fds[0]), std::string("987654")}) {
      platform::FakeClock clock(platform::MakeTimestamp(2026, 12, 21, 10, 0, 0));
      testing_support::TestDoor door(clock);
      door.Session().BbsType = BbsType::kDoor32;
      door.Session().DropFilePath = dir_.Write(
          "door32.sys",
          "0\r\n" + handle + "\r\n0\r\nBBS\r\n17\r\nJOHN SMITH\r\nJS\r\n10\r\n60\r\n1\r\n1\r\n");
      door.ReadDropFile("", "");
      seen.push_back({handle, door.ChooseLine().kind, door.Session().PortSpeed});
    }
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  // The loops over the results would pass on an empty list, so the count is checked first: one
  // entry for each of the four handles.
  ASSERT_EQ(seen.size(), 4u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.kind, drivers::LineOptions::Kind::kStdio) << s.handle;
    EXPECT_EQ(s.speed, 38400) << s.handle;
  }
}

TEST_F(DoorReaderTest, Door32SocketOnLineTwoIsTheLine) {
  // Telnet on the socket for comm type 2, and 0 as some Linux BBSes write
  // it; a serial caller (comm type 1) is never spoken to as Telnet.
  using Kind = drivers::LineOptions::Kind;
  const std::pair<const char*, Kind> cases[] = {
      {"0", Kind::kSocket}, {"2", Kind::kSocket}, {"1", Kind::kStdio}};
  for (const auto& [comm_type, kind] : cases) {
    QuietStdio quiet;  // the standard-I/O line never meets the test's terminal
    // Declared before the door, so that the socket is still open when the door is destroyed.
    SocketPair caller;
    platform::FakeClock clock(platform::MakeTimestamp(2026, 12, 21, 10, 0, 0));
    testing_support::TestDoor door(clock);
    door.Session().BbsType = BbsType::kDoor32;
    door.Session().DropFilePath =
        dir_.Write("door32.sys", std::string(comm_type) + "\n" + std::to_string(caller.DoorEnd()) +
                                     "\n38400\nBBS\n17\nJOHN SMITH\nJS\n10\n60\n1\n1\n");
    door.ReadDropFile("", "");
    drivers::LineOptions line = door.ChooseLine();
    EXPECT_EQ(line.kind, kind) << comm_type;
    // The descriptor is passed on for a socket line. For standard I/O it stays at -1, so the
    // number from the file is not used.
    EXPECT_EQ(line.socket_fd, kind == Kind::kSocket ? caller.DoorEnd() : -1) << comm_type;
    EXPECT_EQ(door.Session().Line, door::LineMode::kRemote);
  }
}

// The whole start-up: LOCKED:n on the command line replaces the caller's
// speed when the port is opened, and stays the speed for the rest of the run.
TEST_F(DoorReaderTest, StartUpOpensThePortAtTheLockedSpeed) {
  // locked is 0 when no speed was locked, and "LOCKED:" without a number counts as that. The
  // caller's own 2400 then stands. driver_speed is what the opened line reports, and for 38400
  // that is -384, while 2400 and 19200 come back as they are.
  struct Case {
    const char* option;
    int32_t locked, port_speed;
    int driver_speed;
  };
  const Case cases[] = {
      {"", 0, 2400, 2400},
      {"LOCKED:38400", 38400, 38400, -384},
      {"locked:19200", 19200, 19200, 19200},
      {"LOCKED:", 0, 2400, 2400},
  };
  const std::string drop = dir_.Write("door.sys", BytesOf(Fixture("door_dos.sys")));
  // The configuration gives the drop file's path, the board's name and the sysop's two names, a
  // line each. No type keyword is passed, so the door has to choose DOOR.SYS from the ending of
  // that path.
  const std::string config =
      dir_.Write("door.cfg", drop + "\r\nCARDIX TEST BBS\r\nPAT\r\nSYSOP\r\n");
  for (const Case& c : cases) {
    SocketPair caller;
    platform::FakeClock clock(platform::MakeTimestamp(2026, 12, 21, 10, 0, 0));
    testing_support::TestDoor door(clock);
    std::vector<std::string> args = {config, "SOCKET=" + std::to_string(caller.DoorEnd())};
    // For the first case nothing is added, instead of passing an empty word to the start-up.
    if (*c.option) args.push_back(c.option);
    {
      // The block ends before the checks, so that their failures reach the real output.
      QuietStdio quiet;
      door.DoorStartup(args);
    }
    const DoorSession& s = door.Session();
    EXPECT_EQ(s.BbsType, BbsType::kDoorSys) << c.option;
    EXPECT_EQ(s.LockedSpeed, c.locked) << c.option;
    EXPECT_EQ(s.PortSpeed, c.port_speed) << c.option;
    EXPECT_EQ(s.Line == LineMode::kLocal, c.port_speed == 1) << c.option;
    // The next check reads through this pointer, so the test stops here if no line was opened.
    ASSERT_NE(door.Link().Line(), nullptr) << c.option;
    EXPECT_EQ(door.Link().Line()->Settings(2).speed, c.driver_speed) << c.option;
  }
}

// Files no BBS writes must still read without harm: the fields come out
// empty or zero, and nothing but the door's own orderly end is thrown.
TEST_F(DoorReaderTest, ShortBinaryEmptyAndHugeFiles) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(1234);
  std::string binary(4096, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  const std::string huge_line(1 << 20, 'A');
  const std::pair<const char*, std::string> contents[] = {
      {"empty", ""},
      {"short", "COM1:\r\n2400\r\n"},
      {"binary", binary},
      {"one huge line", huge_line},
      {"huge lines", huge_line + "\n" + huge_line + "\r\n" + huge_line + "\n"},
      {"lone CRs", std::string(300, '\r')},
  };
  for (const Format& f : kFormats) {
    for (const auto& [what, bytes] : contents) {
      // A new door for each pair of format and contents, 36 in all, so that the empty fields
      // checked below cannot have been touched by an earlier read.
      TestDoor t;
      // None of these is a drop file of any format: the door ends in order
      // at the reader, before a field is taken; nothing else may escape.
      bool ended = false;
      try {
        t.Read(f, dir_.Write("drop", bytes));
      } catch (const DoorExit&) {
        // DoorExit is the one exception expected. It has its own handler before the catch-all,
        // which reports anything else as a failure and lets the remaining cases run.
        ended = true;
      } catch (...) {
        ADD_FAILURE() << f.type << " " << what << " threw";
      }
      EXPECT_TRUE(ended) << f.type << " " << what;
      const DoorSession& s = t.door.Session();
      EXPECT_EQ(s.UserName, "") << f.type << " " << what;
      EXPECT_EQ(s.MinutesAtStart, 0) << f.type << " " << what;
    }
  }
}

// ---- Is a file of the format it is read as? ----

struct KnownSample {
  BbsType type;
  std::string path;
};

// Every drop file the door ships or is tested with, each as a BBS wrote it
// (LF or CR LF, 31 or 52 lines, a record with bytes after it or not).
std::vector<KnownSample> AllSamples() {
  return {
      {BbsType::kDoorSys, Example("door.sys")},
      {BbsType::kRbbs, Example("dorinfo1.def")},
      {BbsType::kDoor32, Example("door32.sys")},
      {BbsType::kWildcat, Example("callinfo.bbs")},
      {BbsType::kPcb14, Example("pcboard.sys")},
      {BbsType::kDoorSys, Fixture("door_dos.sys")},
      {BbsType::kDoorSys, Fixture("door_52_lines.sys")},
      {BbsType::kRbbs, Fixture("dorinfo1.def")},
      {BbsType::kDoor32, Fixture("door32.sys")},
      {BbsType::kWildcat, Fixture("callinfo.bbs")},
      {BbsType::kPcb14, Fixture("pcboard14.sys")},
      {BbsType::kPcb12, Fixture("pcboard12.sys")},
  };
}

// These are the types with a reader. kLocal is left out because it has no drop file, and the test
// below checks separately that no file passes as one.
constexpr BbsType kReadTypes[] = {BbsType::kDoorSys, BbsType::kPcb14,   BbsType::kPcb12,
                                  BbsType::kRbbs,    BbsType::kWildcat, BbsType::kDoor32};

// Each sample is of its own format and of no other, and is recognised as
// what it is.
TEST(DropFileShape, EverySampleIsItsOwnFormatOnly) {
  for (const KnownSample& sample : AllSamples()) {
    const std::string bytes = BytesOf(sample.path);
    // Each file is tried as all six types, so a looser shape check for one format shows up as soon
    // as it also accepts another format's sample.
    for (BbsType type : kReadTypes)
      EXPECT_EQ(PlausibleDropFile(type, bytes), type == sample.type)
          << sample.path << " as " << BbsTypeName(type);
    // The comparison is with a filled optional, so recognising nothing fails just as recognising
    // the wrong type does.
    EXPECT_EQ(DropFileLooksLike(bytes), std::optional<BbsType>(sample.type)) << sample.path;
    EXPECT_FALSE(PlausibleDropFile(BbsType::kLocal, bytes)) << sample.path;
  }
}

// The line end also follows the last line. A case that needs a file without it has to cut the
// result.
std::string Joined(const DropLines& lines, const std::string& end) {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

// What BBSes write loosely is still their format; what no BBS writes is not.
TEST(DropFileShape, LooseFilesAndNearMisses) {
  const DropLines door_sys = LinesOf(Example("door.sys"));
  const DropLines dorinfo = LinesOf(Example("dorinfo1.def"));
  const DropLines callinfo = LinesOf(Example("callinfo.bbs"));
  const DropLines door32 = LinesOf(Example("door32.sys"));
  const std::string pcb14 = BytesOf(Example("pcboard.sys"));
  const std::string pcb12 = BytesOf(Fixture("pcboard12.sys"));
  const DropLines door_sys_19(door_sys.begin(), door_sys.begin() + 19);
  struct Case {
    const char* what;
    BbsType type;
    std::string bytes;
    bool plausible;
  } cases[] = {
      {"DOOR.SYS, CR LF", BbsType::kDoorSys, Joined(door_sys, "\r\n"), true},
      {"DOOR.SYS, no last line end", BbsType::kDoorSys, Joined(door_sys, "\n").substr(0, 150),
       true},
      {"DOOR.SYS of 19 lines", BbsType::kDoorSys, Joined(door_sys_19, "\n"), true},
      {"DOOR.SYS of 18 lines", BbsType::kDoorSys,
       Joined(DropLines(door_sys.begin(), door_sys.begin() + 18), "\n"), false},
      {"DOOR.SYS port COM0:", BbsType::kDoorSys, Joined(With(door_sys, {{1, "COM0:"}}), "\n"),
       true},
      {"DOOR.SYS port com2 without colon", BbsType::kDoorSys,
       Joined(With(door_sys, {{1, " com2"}}), "\n"), true},
      {"DOOR.SYS port LOCAL", BbsType::kDoorSys, Joined(With(door_sys, {{1, "LOCAL"}}), "\n"),
       false},
      {"DOOR.SYS port COM", BbsType::kDoorSys, Joined(With(door_sys, {{1, "COM:"}}), "\n"), false},
      {"DOOR.SYS no speed", BbsType::kDoorSys, Joined(With(door_sys, {{2, ""}}), "\n"), false},
      {"DOOR.SYS minutes text", BbsType::kDoorSys, Joined(With(door_sys, {{19, "GR"}}), "\n"),
       false},
      {"DOOR.SYS negative minutes", BbsType::kDoorSys, Joined(With(door_sys, {{19, " -5 "}}), "\n"),
       true},
      {"DORINFO, blank board and sysop lines", BbsType::kRbbs,
       Joined(With(dorinfo, {{1, ""}, {2, ""}, {3, ""}, {6, ""}}), "\r\n"), true},
      {"DORINFO, blank lines after", BbsType::kRbbs, Joined(dorinfo, "\n") + "\n\n\n", true},
      {"DORINFO, speed alone", BbsType::kRbbs, Joined(With(dorinfo, {{5, "0"}}), "\n"), true},
      {"DORINFO of 11 lines", BbsType::kRbbs,
       Joined(DropLines(dorinfo.begin(), dorinfo.begin() + 11), "\n"), false},
      {"DORINFO without a port", BbsType::kRbbs, Joined(With(dorinfo, {{4, "1"}}), "\n"), false},
      {"CALLINFO MONO, lower case", BbsType::kWildcat, Joined(With(callinfo, {{6, "mono"}}), "\n"),
       true},
      {"CALLINFO, 6 neither", BbsType::kWildcat, Joined(With(callinfo, {{6, "ANSI"}}), "\n"),
       false},
      {"DOOR32 without line 11", BbsType::kDoor32,
       Joined(DropLines(door32.begin(), door32.begin() + 10), "\n"), true},
      {"DOOR32 without a name", BbsType::kDoor32, Joined(With(door32, {{6, " "}}), "\n"), false},
      {"PCBOARD.SYS 14, connect Local", BbsType::kPcb14, Put(pcb14, 18, "Local"), true},
      {"PCBOARD.SYS 14, flags 0 and a blank", BbsType::kPcb14, Put(pcb14, 0, "0 "), true},
      {"PCBOARD.SYS 14, bytes after the record", BbsType::kPcb14, pcb14 + "more", true},
      {"PCBOARD.SYS 14 of 127 bytes", BbsType::kPcb14, pcb14.substr(0, 127), false},
      {"PCBOARD.SYS 14, flag 5", BbsType::kPcb14, Put(pcb14, 2, " 5"), false},
      {"PCBOARD.SYS 14, speed zeros", BbsType::kPcb14, Put(pcb14, 13, std::string(5, '\0')), false},
      {"PCBOARD.SYS 12, Local", BbsType::kPcb12, Put(pcb12, 10, "Loca"), true},
      {"PCBOARD.SYS 12 of 100 bytes", BbsType::kPcb12, pcb12.substr(0, 100), false},
      {"PCBOARD.SYS 12, blank speed", BbsType::kPcb12, Put(pcb12, 10, "    "), false},
      {"empty", BbsType::kDoorSys, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PlausibleDropFile(c.type, c.bytes), c.plausible) << c.what;
}

TEST(DropFileShape, WhatARefusedFileLooksLike) {
  // The name shown is door.sys in every case while the bytes come from different files. The advice
  // must therefore follow from the contents, and the name is just repeated in the text.
  const std::pair<std::string, std::string> cases[] = {
      {Example("door.sys"), "door.sys looks like DOOR.SYS: use DOORSYS"},
      {Example("dorinfo1.def"), "door.sys looks like DORINFOx.DEF: use RBBS"},
      {Example("callinfo.bbs"), "door.sys looks like CALLINFO.BBS: use WILDCAT"},
      {Example("door32.sys"), "door.sys looks like DOOR32.SYS: use DOOR32"},
      {Example("pcboard.sys"),
       "door.sys looks like PCBOARD.SYS of PCBoard 14: name it PCBOARD.SYS, with no type keyword"},
      {Fixture("pcboard12.sys"),
       "door.sys looks like PCBOARD.SYS of PCBoard 12: use PCB121 or "
       "PCB122"},
      {Example("README.md"), "door.sys looks like no drop file the door reads"},
  };
  for (const auto& [path, want] : cases)
    EXPECT_EQ(DropFileLooksLikeText("door.sys", BytesOf(path)), want) << path;
}

// A refused file ends the door at the reader: no field taken, no line
// opened, and nothing written back (the close never runs).
TEST_F(DoorReaderTest, AFileOfAnotherFormatIsRefusedAndKept) {
  struct Case {
    const char* type;
    const char* file;
  } cases[] = {
      {"PCB121", "door_dos.sys"},  {"RBBS", "door_dos.sys"},    {"DOOR32", "door_dos.sys"},
      {"WILDCAT", "door_dos.sys"}, {"PCB14", "dorinfo1.def"},   {"DOORSYS", "pcboard14.sys"},
      {"DOORSYS", "callinfo.bbs"}, {"PCB122", "pcboard14.sys"}, {"DOOR32", "callinfo.bbs"},
  };
  for (const Case& c : cases) {
    // The bytes are kept before the door runs, so the comparison at the end shows whether the file
    // was written to.
    const std::string original = BytesOf(Fixture(c.file));
    const std::string path = dir_.Write("drop", original);
    TestDoor t;
    bool ended = false;
    try {
      // The type goes to the reader and the path names the scratch copy, so the fixture itself is
      // not at risk from a write.
      t.Read(Format{c.type, c.file}, path);
    } catch (const DoorExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << c.type << " " << c.file;
    EXPECT_EQ(t.door.Session().UserName, "") << c.type << " " << c.file;
    EXPECT_EQ(t.door.Session().MinutesAtStart, 0) << c.type << " " << c.file;
    EXPECT_EQ(BytesOf(path), original) << c.type << " " << c.file;
  }
}

// The sample drop files a sysop can try the door with.
TEST(Examples, EachSampleReadsAsJohnSmith) {
  struct Sample {
    const char* type;
    const char* file;
    int32_t speed;
  };
  const Sample samples[] = {
      {"DOORSYS", "door.sys", 38400},  {"RBBS", "dorinfo1.def", 38400},
      {"DOOR32", "door32.sys", 38400}, {"WILDCAT", "callinfo.bbs", 9600},
      {"PCB14", "pcboard.sys", 38400},
  };
  for (const Sample& e : samples) {
    DoorSession s = Fresh(e.type);
    std::string path = Example(e.file);
    std::string type = e.type;
    // PCBOARD.SYS is a record of fixed size and is parsed from its bytes. The other four are lines
    // of text. The parsers are called directly, without a door, so the lookup and the shape check
    // play no part here.
    if (type == "PCB14") {
      std::string bytes = BytesOf(path);
      // The sample is exactly one record long, although the reader would also accept bytes after
      // it.
      EXPECT_EQ(bytes.size(), kPcbRecordSize);
      ParsePcbSys14(bytes, s);
    } else {
      std::string bytes = BytesOf(path);
      EXPECT_EQ(bytes.find('\r'), std::string::npos) << e.file << " has LF line ends";
      DropLines lines = LinesOf(path);
      if (type == "DOORSYS") ParseDoorSys(lines, s);
      if (type == "RBBS") ParseDorInfo(lines, s);
      if (type == "DOOR32") ParseDoor32Sys(lines, s);
      if (type == "WILDCAT") ParseCallInfo(lines, s);
    }
    EXPECT_EQ(s.UserName, "JOHN SMITH") << e.file;
    EXPECT_EQ(s.MinutesAtStart, 60) << e.file;
    EXPECT_EQ(s.PortSpeed, e.speed) << e.file;
    EXPECT_EQ(s.Line == LineMode::kLocal, e.speed == 1) << e.file;
    EXPECT_NE(s.Graphics, GraphicsMode::kPlain) << e.file;
  }
}

}  // namespace
}  // namespace door

namespace door {
namespace {

// The format of each BbsType: which reader, and whether it is written back.
TEST(DropFileFormats, ByType) {
  // has_format is false for kLocal, which has no drop file. DOOR32 has a reader but is not written
  // back, and its write pointer is null to say so. Code that writes a file back must test that
  // pointer first.
  struct Case {
    BbsType type;
    bool has_format, written_back;
  };
  const Case cases[] = {
      {BbsType::kDoorSys, true, true}, {BbsType::kPcb14, true, true},
      {BbsType::kPcb12, true, true},   {BbsType::kRbbs, true, true},
      {BbsType::kWildcat, true, true}, {BbsType::kDoor32, true, false},
      {BbsType::kLocal, false, false},
  };
  for (const Case& c : cases) {
    const std::string name = BbsTypeName(c.type);
    const DropFileFormat* f = FindDropFileFormat(c.type);
    if (!c.has_format) {
      EXPECT_EQ(f, nullptr) << name;
      // There is no format to look into, and the checks below would read through a null pointer.
      continue;
    }
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->type, c.type) << name;
    EXPECT_EQ(f->write != nullptr, c.written_back) << name;
    EXPECT_NE(f->read, nullptr) << name;
  }
}

// The names of the types, as the command line gives them and the log line
// shows them, both ways; PCBoard 12 carries its port in the name.
TEST(BbsTypeNames, BothWays) {
  // Port 0 means that the name carries none, as with the bare PCB12. Ports 1 and 2 are known and
  // PCB124 is not. The lookup wants capitals, so "doorsys" is unknown here although the command
  // line accepts keywords in either case.
  struct Case {
    const char* name;
    bool known;
    BbsType type;
    int port;
  };
  const Case cases[] = {
      {"PCB14", true, BbsType::kPcb14, 0},
      {"PCB121", true, BbsType::kPcb12, 1},
      {"PCB122", true, BbsType::kPcb12, 2},
      {"PCB12", true, BbsType::kPcb12, 0},
      {"DOORSYS", true, BbsType::kDoorSys, 0},
      {"RBBS", true, BbsType::kRbbs, 0},
      {"WILDCAT", true, BbsType::kWildcat, 0},
      {"DOOR32", true, BbsType::kDoor32, 0},
      {"LOCAL", true, BbsType::kLocal, 0},
      {"PCB124", false, {}, 0},
      {"doorsys", false, {}, 0},
      {"PCB1", false, {}, 0},
      {"", false, {}, 0},
  };
  for (const Case& c : cases) {
    std::optional<NamedBbsType> named = BbsTypeNamed(c.name);
    ASSERT_EQ(named.has_value(), c.known) << c.name;
    // An unknown name has no value to read, so the case ends here.
    if (!c.known) continue;
    EXPECT_EQ(named->type, c.type) << c.name;
    EXPECT_EQ(named->pcb12_port, c.port) << c.name;
    // The way back has to give the same text: PCB122 is read as kPcb12 with port 2, and those two
    // must make PCB122 again.
    EXPECT_EQ(BbsTypeName(c.type, c.port), c.name);
  }
}

}  // namespace
}  // namespace door

namespace door {
namespace {

// A drop file's graphics number as the mode the door works in.
TEST(GraphicsMode, OfANumber) {
  // The number has to match exactly. 1.5 is not rounded to a neighbour, and NaN, which equals no
  // number, ends up as kOther with the rest.
  const std::pair<double, GraphicsMode> cases[] = {
      {0, GraphicsMode::kPlain},
      {1, GraphicsMode::kAnsi},
      {2, GraphicsMode::kAvatar},
      {3, GraphicsMode::kOther},
      {1.5, GraphicsMode::kOther},
      {-1, GraphicsMode::kOther},
      {__builtin_nan(""), GraphicsMode::kOther},
  };
  for (const auto& [value, mode] : cases) EXPECT_EQ(GraphicsOf(value), mode) << value;
}

}  // namespace
}  // namespace door
