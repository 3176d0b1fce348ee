// The drop-file write-backs, byte for byte, and CloseDoor: which file it
// writes, that it writes once however it is entered, and that it always ends
// the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include "door/door.h"
#include "door/drop_files.h"
#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "tests/support/bbs_types.h"
#include "tests/support/door_parts.h"
#include "tests/support/test_files.h"
#include "text/text_helpers.h"

namespace door {
namespace {

using testing_support::SocketPair;

namespace fs = std::filesystem;

// CARDIX_FIXTURES is a macro that names the fixture directory. The path is only put together here,
// so a missing file shows up in LinesOf or BytesOf.
std::string Fixture(const std::string& name) {
  return std::string(CARDIX_FIXTURES) + "/dropfiles/" + name;
}

// A file that cannot be read fails the test but does not stop it: the caller goes on with an empty
// list, so the first failure in the log is the one to look at.
DropLines LinesOf(const std::string& path) {
  auto lines = platform::ReadTextLines(path);
  EXPECT_TRUE(lines.has_value()) << path;
  return lines.value_or(DropLines{});
}

// Works like LinesOf for the formats compared byte by byte. After a failed read the result is
// empty, and a caller's substr at offset 78 then throws std::out_of_range.
std::string BytesOf(const std::string& path) {
  auto bytes = platform::ReadWholeFile(path);
  EXPECT_TRUE(bytes.has_value()) << path;
  return bytes.value_or("");
}

// The last line gets its CR LF too, so the result is a whole file as a writer should leave it, and
// its count of line feeds is its count of lines.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Changes name lines from 1, as the tests speak of them, so {3, "7"} lands in lines[2]. A number
// past the end first grows the list with empty lines: {13, "MORE"} on 12 lines makes 13. The list
// is taken by value, so the caller's own stays as it was.
DropLines With(DropLines lines, const std::vector<std::pair<size_t, std::string>>& changes) {
  for (const auto& [n, text] : changes) {
    if (lines.size() < n) lines.resize(n);
    lines[n - 1] = text;
  }
  return lines;
}

// The session a reader leaves after this fixture.
template <typename Parse>
DoorSession ReadFixture(const std::string& type, Parse parse, const std::string& file) {
  DoorSession s;
  testing_support::SetBbsType(s, type);
  // A parser that can be called with a string_view gets the fixture's raw bytes, any other gets
  // its lines. The branch not taken is discarded at compile time, so it need not compile for that
  // parser.
  if constexpr (std::is_invocable_v<Parse, std::string_view, DoorSession&>)
    parse(BytesOf(Fixture(file)), s);
  else
    parse(LinesOf(Fixture(file)), s);
  return s;
}

// Undoes CrLf. Empty lines are kept, but text after the last CR LF is dropped: "A", CR LF, CR LF,
// "B" gives "A" and an empty line. A writer that left its last line unended would therefore come
// out one line short here.
DropLines SplitCrLf(const std::string& bytes) {
  DropLines lines;
  for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end - at));
  return lines;
}

// Low byte first. The cast to unsigned comes before the shift so that a negative value gives its
// two's complement bytes: 8 is 08 00, and -3 is FFFD, so FD FF. The braces build a string of
// exactly two characters, zero bytes included.
std::string Int16Bytes(int16_t v) {
  auto u = static_cast<uint16_t>(v);
  return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

// Copied with memcpy because the offset need not be aligned for a float. The record must reach at
// least to offset + 4; nothing here checks it.
float SingleAt(const std::string& r, size_t offset) {
  float f;
  std::memcpy(&f, r.data() + offset, 4);
  return f;
}

// ---- DOOR.SYS ----

TEST(WriteDoorSys, AllThirtyOneLines) {
  DoorSession s = ReadFixture("DOORSYS", ParseDoorSys, "door_dos.sys");
  EXPECT_EQ(BuildDoorSys(LinesOf(Fixture("door_dos.sys")), s, 45),
            CrLf({"COM2:",
                  " 2400 ",
                  " 8 ",
                  " 3 ",
                  "N",
                  "Y",
                  "N",
                  "Y",
                  "Y",
                  "JOHN SMITH",
                  "  SPRINGFIELD, IL       ",
                  "217 555-1212 ",
                  "217 555-3434 ",
                  "SECRET      ",
                  " 110 ",
                  " 42 ",
                  "12-01-2026          ",
                  " 2700 ",
                  " 45 ",
                  "GR",
                  " 23 ",
                  "Y",
                  "1,2,3" + std::string(45, ' '),
                  " 4 ",
                  "12-31-2027",
                  " 17 ",
                  "Z    ",
                  " 5 ",
                  " 12 ",
                  " 1024 ",
                  " 5120 "}));
}

TEST(WriteDoorSys, FiftyTwoLinesComeBackAsThirtyOne) {
  DoorSession s = ReadFixture("DOORSYS", ParseDoorSys, "door_52_lines.sys");
  std::string out = BuildDoorSys(LinesOf(Fixture("door_52_lines.sys")), s, 45);
  // Each line ends in one line feed, so this counts lines; the search for EXTRA then shows that
  // the surplus was cut and not folded into the 31.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 31);
  EXPECT_EQ(out.find("EXTRA"), std::string::npos);
}

TEST(WriteDoorSys, LinesOneToFiveAsTheFileHasThemNow) {
  DoorSession s = ReadFixture("DOORSYS", ParseDoorSys, "door_dos.sys");
  DropLines now = With(LinesOf(Fixture("door_dos.sys")),
                       {{1, "COM1"}, {2, "38400 baud"}, {3, "7"}, {5, " Y "}});
  DropLines out = SplitCrLf(BuildDoorSys(now, s, 0));
  EXPECT_EQ(out[0], "COM1");
  EXPECT_EQ(out[1], " 38400 ");
  EXPECT_EQ(out[2], " 7 ");
  EXPECT_EQ(s.DataBits, 7);  // taken again from line 3
  EXPECT_EQ(out[4], " Y ");
  EXPECT_EQ(out[17], " 0 ");
  EXPECT_EQ(out[18], " 0 ");
}

TEST(WriteDoorSys, GraphicsLine) {
  struct Case {
    float graphics;
    const char* line3;
    const char* line20;
  };
  // Graphics mode 1 gives GR whatever the data bits. Otherwise the bits decide: 7 gives 7E and 8
  // gives NG. Mode 2 is written like no graphics.
  const Case cases[] = {
      {1, "8", "GR"}, {1, "7", "GR"}, {0, "7", "7E"}, {0, "8", "NG"}, {2, "8", "NG"},
  };
  for (const Case& c : cases) {
    DoorSession s = ReadFixture("DOORSYS", ParseDoorSys, "door_dos.sys");
    s.Graphics = GraphicsOf(c.graphics);
    std::string out = BuildDoorSys(With(LinesOf(Fixture("door_dos.sys")), {{3, c.line3}}), s, 45);
    EXPECT_NE(out.find("\r\n 45 \r\n" + std::string(c.line20) + "\r\n"), std::string::npos)
        << c.graphics << " on " << c.line3 << " bits";
  }
}

TEST(WriteDoorSys, FlagsAndNeverFilledFields) {
  DoorSession s;  // fixed fields still hold their zero bytes
  s.DisplayOn = true;
  std::string out = BuildDoorSys({}, s, 3);
  std::string start = CrLf({"", " 0 ", " 0 ", " 0 ", "", "Y", "N", "N"});
  EXPECT_EQ(out.substr(0, start.size()), start);
  // A string built with a count keeps its zero bytes, so this looks for a line of 24 of them: the
  // field goes out at full width and is not cut at the first zero.
  EXPECT_NE(out.find(CrLf({std::string(24, '\0')})), std::string::npos);
}

// ---- PCBOARD.SYS of PCBoard 14 ----

TEST(WritePcbSys14, ChangesOnlyTheDoorsBytes) {
  std::string old = BytesOf(Fixture("pcboard14.sys"));
  DoorSession s = ReadFixture("PCB14", ParsePcbSys14, "pcboard14.sys");
  s.CreditedMinutes = 3;
  // The expected record is the old one with two patches, so a change to any other byte fails the
  // comparison.
  std::string want = old;
  want.replace(2, 2, "0 ");            // " 0" goes back without its leading blank
  want.replace(78, 2, Int16Bytes(8));  // credit 5 + 3 minutes of chat
  EXPECT_EQ(BuildPcbSys14(old, s), want);
}

TEST(WritePcbSys14, FlagsPasswordAndSysopByte) {
  struct Case {
    float next, exit;
    char old8, want8;
  };
  // The old byte differs from the wanted one in each row, so a writer that left byte 8 alone would
  // fail them all.
  const Case cases[] = {
      {-1, -1, ' ', 'X'},  // exit wins
      {0, 0, 'N', ' '},
      {-1, 0, ' ', 'N'},
      {0, -1, 'N', 'X'},
  };
  for (const Case& c : cases) {
    std::string old = BytesOf(Fixture("pcboard14.sys"));
    old[8] = c.old8;
    DoorSession s = ReadFixture("PCB14", ParsePcbSys14, "pcboard14.sys");
    s.SysopNext = c.next == -1;
    s.SysopExit = c.exit == -1;
    s.DisplayOn = false;
    s.PrinterOn = true;
    s.Password = text::FixedWidth("NEWPASS", 12);
    std::string out = BuildPcbSys14(old, s);
    EXPECT_EQ(out[8], c.want8) << c.next << "/" << c.exit;
    // Bytes 0 to 7 are four flags of two characters each. DisplayOn off gives "0 " and PrinterOn
    // on gives "-1", both set above; the other two are as the fixture was read.
    EXPECT_EQ(out.substr(0, 8), "0 -1-1-1");
    EXPECT_EQ(out.substr(40, 12), "NEWPASS     ");
  }
}

TEST(WritePcbSys14, CreditRoundsAndStaysInRange) {
  struct Case {
    int16_t old_credit;
    float credited;
    int16_t want;
  };
  // The sum is rounded and held to the range of 16 bits: 0 + 2.4 gives 2, -4 + 1 gives -3, and
  // 32767 + 10 stays at 32767, where a plain wrap would give -32759.
  const Case cases[] = {{5, 3, 8}, {0, 2.4f, 2}, {-4, 1, -3}, {32767, 10, 32767}};
  for (const Case& c : cases) {
    std::string old = BytesOf(Fixture("pcboard14.sys")).replace(78, 2, Int16Bytes(c.old_credit));
    // The session is read from the unpatched fixture, so the credit that is added to must come
    // from the old record handed to the writer, not from the session.
    DoorSession s = ReadFixture("PCB14", ParsePcbSys14, "pcboard14.sys");
    s.CreditedMinutes = c.credited;
    EXPECT_EQ(BuildPcbSys14(old, s).substr(78, 2), Int16Bytes(c.want)) << c.old_credit;
  }
}

TEST(WritePcbSys14, ShortAndLongFiles) {
  DoorSession s = ReadFixture("PCB14", ParsePcbSys14, "pcboard14.sys");
  std::string old = BytesOf(Fixture("pcboard14.sys"));
  // Bytes after the 128 of the record are carried over, so 4 more make 132. An empty old file
  // still yields a full record, so later fixed offsets stay within it.
  std::string longer = BuildPcbSys14(old + "TAIL", s);
  EXPECT_EQ(longer.size(), 132u);
  EXPECT_EQ(longer.substr(128), "TAIL");
  EXPECT_EQ(BuildPcbSys14("", s).size(), kPcbRecordSize);
}

// ---- PCBOARD.SYS of PCBoard 12 ----

TEST(WritePcbSys12, FlagsSysopFieldAndSecondsLeft) {
  struct Case {
    float next, exit;
    const char* want8;
    float minutes_left, credited, seconds;
  };
  // Seconds are the minutes left times 60: 45 gives 2700, and 30.5 gives 1830, with the credited
  // minute left out. These values are exact in a float, which is why the test can compare them
  // with ==.
  const Case cases[] = {
      {0, 0, "  ", 0, 0, 0.0f},  // no time left and no credit
      {-1, 0, "N ", 45, 0, 2700},
      // A chat's credit is in the minutes left already: not added again.
      {0, -1, "X ", 30.5f, 1, 1830},
      {-1, -1, "X ", -5, 2, 0},  // below 0 counts as 0
  };
  for (const Case& c : cases) {
    std::string old = BytesOf(Fixture("pcboard12.sys"));
    DoorSession s = ReadFixture("PCB121", ParsePcbSys12, "pcboard12.sys");
    s.SysopNext = c.next == -1;
    s.SysopExit = c.exit == -1;
    s.CreditedMinutes = c.credited;
    std::string out = BuildPcbSys12(old, s, c.minutes_left);
    EXPECT_EQ(out.substr(8, 2), c.want8);
    EXPECT_EQ(SingleAt(out, 76), c.seconds) << c.minutes_left;
    // The four seconds bytes are copied from the output because they were checked just above; what
    // this comparison adds is that the rest of the record, outside the first ten bytes, is
    // unchanged.
    std::string want = old;
    want.replace(0, 10, "-10 -10 " + std::string(c.want8));
    want.replace(76, 4, out.substr(76, 4));
    EXPECT_EQ(out, want);
  }
}

// A flag goes back as the number the BBS wrote while it still means what it
// was read as (only -1 is on); one the sysop switched is written -1 or 0.
TEST(WritePcbSys, FlagsKeepTheBbsNumberWhileTheirMeaningHolds) {
  struct Case {
    const char* old_flag;
    bool on;
    const char* want;
  };
  // "1 " was read as off, so it stays "1 " while the flag is off and becomes "-1" once it is on. "
  // 0" keeps its number but moves to the left of its two characters.
  const Case cases[] = {
      {"1 ", false, "1 "}, {"1 ", true, "-1"}, {"-1", false, "0 "},
      {" 0", false, "0 "}, {"-1", true, "-1"}, {" 0", true, "-1"},
  };
  for (const Case& c : cases) {
    DoorSession s = ReadFixture("PCB14", ParsePcbSys14, "pcboard14.sys");
    s.PrinterOn = c.on;
    // The session's flag is set by hand and the old text is patched into the record, so the two
    // can disagree, as they do after the sysop switches the printer. One session serves both
    // writers.
    std::string old = BytesOf(Fixture("pcboard14.sys")).replace(2, 2, c.old_flag);
    EXPECT_EQ(BuildPcbSys14(old, s).substr(2, 2), c.want) << c.old_flag << " " << c.on;
    old = BytesOf(Fixture("pcboard12.sys")).replace(2, 2, c.old_flag);
    EXPECT_EQ(BuildPcbSys12(old, s, 10).substr(2, 2), c.want) << c.old_flag << " " << c.on;
  }
}

// ---- DORINFOx.DEF ----

TEST(WriteDorInfo, TwelveLines) {
  DoorSession s = ReadFixture("RBBS", ParseDorInfo, "dorinfo1.def");
  s.Graphics = door::GraphicsMode::kPlain;
  s.UserFirstName = "X";
  DropLines old = With(LinesOf(Fixture("dorinfo1.def")), {{13, "MORE"}, {6, "3 "}});
  EXPECT_EQ(BuildDorInfo(old, s, 45),
            CrLf({"CARDIX TEST BBS", "PAT", "SYSOP", "COM1", "2400 BAUD,N,8,1", " 3 ", "JOHN",
                  "SMITH", "SPRINGFIELD, IL         ", " 1 ", " 110 ", " 45 "}));
  EXPECT_EQ(s.Graphics, GraphicsMode::kAnsi);  // taken again from line 10
  EXPECT_EQ(s.UserFirstName, "JOHN");          // and the first name from line 7
}

// ---- CALLINFO.BBS ----

std::vector<std::string> CallInfoFixtureOut() {
  return {"JOHN SMITH",   " 3 ",           "SPRINGFIELD, IL         ",
          " 110 ",        " 45 ",          "COLOR",
          "SECRET      ", " 17 ",          " 5 ",
          "09:58",        "10:02",         "1,2,3" + std::string(45, ' '),
          " 7 ",          " 2.5 ",         " 5120 ",
          " 1024 ",       "217 555-1212 ", "12-01-2026          ",
          "EXPERT",       "Z    ",         "TEXT21    ",
          " 42 ",         " 23 ",          " 9 ",
          " 5 ",          " 12 ",          " 8",
          "REMOTE",       "COM2",          "EXTRA 30",
          "EXTRA 31"};
}

TEST(WriteCallInfo, AllLinesAndThoseAfterTwentyNine) {
  DoorSession s = ReadFixture("WILDCAT", ParseCallInfo, "callinfo.bbs");
  EXPECT_EQ(BuildCallInfo(LinesOf(Fixture("callinfo.bbs")), s, 45), CrLf(CallInfoFixtureOut()));
}

TEST(WriteCallInfo, LineCounts) {
  DoorSession s = ReadFixture("WILDCAT", ParseCallInfo, "callinfo.bbs");
  // The counts lie on both sides of 29: with 0, 10 or 28 old lines the writer still makes 29, and
  // with 31, 40 or 45 it keeps them all.
  for (size_t old_count : {0u, 10u, 28u, 29u, 31u, 40u, 45u}) {
    DropLines old = LinesOf(Fixture("callinfo.bbs"));
    old.resize(old_count);
    // Resizing leaves added lines empty, so the ones from 30 on get a text with their number;
    // finding "EXTRA 45" then shows that the tail was copied to its end.
    for (size_t n = 30; n <= old_count; ++n) old[n - 1] = "EXTRA " + std::to_string(n);
    std::string out = BuildCallInfo(old, s, 45);
    size_t want = old_count > 29 ? old_count : 29;
    EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), want) << old_count;
    if (old_count == 45) {
      EXPECT_NE(out.find("\r\nEXTRA 45\r\n"), std::string::npos);
    }
  }
}

TEST(WriteCallInfo, AfterALostCarrierTheCallerIsLocal) {
  DoorSession s = ReadFixture("WILDCAT", ParseCallInfo, "callinfo.bbs");
  s.Line = door::LineMode::kLocal;
  s.Graphics = door::GraphicsMode::kPlain;
  s.ExpertMode = "N";
  s.DataBits = 7;
  // Four lines follow the changed session: 6 (graphics), 19 (expert mode), 27 (data bits) and 28
  // (local or remote). The old file still says what the BBS wrote, so these values must come from
  // the session.
  std::vector<std::string> want = CallInfoFixtureOut();
  want[5] = "MONO";
  want[18] = "NOVICE";
  want[26] = " 7";
  want[27] = "LOCAL";
  EXPECT_EQ(BuildCallInfo(LinesOf(Fixture("callinfo.bbs")), s, 45), CrLf(want));
}

// ---- The Door's writers and CloseDoor on real files ----

// A scratch directory with files written into it by name.
class TempDir : public testing_support::TempDir {
 public:
  TempDir() : testing_support::TempDir("cardix-wb") {}
  std::string Path(const std::string& name) const { return *this / name; }
  // An existing file is cut to nothing first, so this also serves to overwrite one. The stream is
  // a temporary that closes at the end of its statement, so the bytes are in the file before the
  // path is returned.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  // Counts what lies directly in the directory, so a temporary file left by a writer shows as one
  // entry too many.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(path()), {}));
  }
};

struct Format {
  const char* type;
  const char* fixture;
};

// Tests pick formats from here by index (0 DOOR.SYS, 1 and 2 the two PCBOARD.SYS, 3 DORINFO, 4
// CALLINFO), so a new format belongs at the end.
const Format kWrittenBack[] = {
    {"DOORSYS", "door_dos.sys"}, {"PCB14", "pcboard14.sys"},  {"PCB121", "pcboard12.sys"},
    {"RBBS", "dorinfo1.def"},    {"WILDCAT", "callinfo.bbs"},
};

// A door on a fake clock at 10:00:00 (the goodbye's few seconds stay in one
// minute) whose remote line is a socket of the test, never its terminal.
struct TestDoor {
  TestDoor() : clock(platform::MakeTimestamp(2026, 12, 21, 10, 0, 0)), door(clock) {
    CommandLine options;
    options.socket_fd = line.DoorEnd();
    door.SetOptions(options);
    door.Session().BoardName = "CARDIX TEST BBS";
  }
  ~TestDoor() { platform::SignalPipe().Take(); }  // no signal of one test reaches the next
  // Reads `path` as a drop file of the format.
  void Read(const Format& f, const std::string& path) {
    // Type and path go into the session before ReadDropFile, which is handed neither of them in
    // its arguments.
    testing_support::SetBbsType(door.Session(), f.type);
    door.Session().DropFilePath = path;
    door.ReadDropFile("", "");
  }
  // CloseDoor ends by throwing DoorExit, which is caught here so that the test can go on to look
  // at the files. A close that returned normally would fail.
  void Close() { EXPECT_THROW(door.CloseDoor(), DoorExit); }
  // Works on seconds since midnight, so both times must be on the same day; the clock starts at
  // 10:00 to leave room for that.
  double Elapsed(const platform::Timestamp& since) {
    return clock.Now().SecondsSinceMidnight() - since.SecondsSinceMidnight();
  }

  // The order of these three matters: door is built from clock, and members are destroyed in
  // reverse, so the clock and the socket outlive the door.
  platform::FakeClock clock;
  SocketPair line;
  testing_support::TestDoor door;
};

size_t LineCount(const std::string& bytes) {
  return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

TEST(CloseDoor, LineFilesAreWrittenBackInTheirFormat) {
  TempDir dir;
  struct Case {
    Format format;
    // One signature for all three line formats. The lambda below captures nothing, so it converts
    // to this plain pointer.
    std::string (*build)(const DropLines&, DoorSession&, float);
  };
  const Case cases[] = {
      {kWrittenBack[0], BuildDoorSys},
      {kWrittenBack[3], BuildDorInfo},
      {kWrittenBack[4],
       [](const DropLines& l, DoorSession& s, float m) { return BuildCallInfo(l, s, m); }},
  };
  for (const Case& c : cases) {
    TestDoor t;
    std::string path = dir.Write(c.format.fixture, BytesOf(Fixture(c.format.fixture)));
    t.Read(c.format, path);
    // A copy from before the close, since CloseDoor sets MinutesLeft and the builders may write to
    // the session they are given. The expected bytes must not depend on either.
    DoorSession before = t.door.Session();
    t.Close();
    // The minutes left at the moment of writing, whatever the clock says.
    float minutes = t.door.ComputeMinutesLeft();
    EXPECT_EQ(BytesOf(path), c.build(LinesOf(Fixture(c.format.fixture)), before, minutes))
        << c.format.type;
    EXPECT_EQ(t.door.Session().MinutesLeft, minutes) << c.format.type;
    EXPECT_FALSE(fs::exists(path + ".TMP")) << c.format.type;
  }
}

// The write-back is built on the file as the door read it when it started:
// whatever the file holds at the close is replaced whole.
TEST(CloseDoor, TheWriteBackIsBuiltOnTheFileAsReadAtTheStart) {
  TempDir dir;
  TestDoor t;
  std::string path = dir.Write("DOOR.SYS", BytesOf(Fixture("door_dos.sys")));
  t.Read(kWrittenBack[0], path);
  DoorSession before = t.door.Session();
  // By now the door has read the full file. A write-back built on this single line would lack the
  // values that are copied from the old lines, such as the port settings.
  dir.Write("DOOR.SYS", "COM2:\r\n");
  t.Close();
  EXPECT_EQ(BytesOf(path),
            BuildDoorSys(LinesOf(Fixture("door_dos.sys")), before, t.door.ComputeMinutesLeft()));
}

// A caller whose last minute went by unchecked (a stalled line) goes back
// to the BBS with no time left, not with the rest of a day.
TEST(CloseDoor, DoorSysAfterAMissedExpiryHasNoTimeLeft) {
  TempDir dir;
  TestDoor t;
  std::string path = dir.Write("DOOR.SYS", BytesOf(Fixture("door_dos.sys")));
  t.Read(kWrittenBack[0], path);
  // 3690 seconds, which takes the clock from 10:00:00 to 11:01:30 without the door looking at it
  // in between.
  t.clock.Advance(60 * 60 + 90);  // the 60 minutes granted, and 90 s more
  t.Close();
  DropLines out = SplitCrLf(BytesOf(path));
  // Stops the test here if the file is short, because the next two lines index up to out[18].
  ASSERT_GE(out.size(), 19u);
  EXPECT_EQ(out[17], " 0 ");
  EXPECT_EQ(out[18], " 0 ");
}

TEST(CloseDoor, PcbSys14IsWrittenInPlace) {
  TempDir dir;
  TestDoor t;
  std::string path = dir.Write("PCBOARD.SYS", BytesOf(Fixture("pcboard14.sys")));
  t.Read(kWrittenBack[1], path);
  t.door.Session().CreditedMinutes = 3;
  t.Close();
  std::string out = BytesOf(path);
  EXPECT_EQ(out.substr(78, 2), Int16Bytes(8));
  // The session after the close still holds the 3 credited minutes, or this rebuild from the
  // fixture would not give 8. A second write on top of the first would thus add them again.
  EXPECT_EQ(out, BuildPcbSys14(BytesOf(Fixture("pcboard14.sys")), t.door.Session()));
}

TEST(CloseDoor, PcbSys12SecondsLeft) {
  TempDir dir;
  TestDoor t;
  std::string path = dir.Write("pcboard.sys", BytesOf(Fixture("pcboard12.sys")));
  t.Read(kWrittenBack[2], path);
  // A five-minute chat: the caller's time is where it was when it began.
  const double chat_start = t.clock.SecondsSinceMidnight();
  // 300 seconds pass and Credit gives them back as 5 minutes, so the 60 minutes granted are whole
  // again. The file must say 60 * 60 = 3600 seconds; adding the credit once more would make it
  // 3900.
  t.clock.Advance(300);
  t.door.Time().Credit(chat_start);
  ASSERT_EQ(t.door.Session().CreditedMinutes, 5);
  t.Close();
  EXPECT_EQ(t.door.ComputeMinutesLeft(), 60);
  EXPECT_EQ(SingleAt(BytesOf(path), 76), 3600);
}

TEST(CloseDoor, LocalModeAndDoor32WriteNothing) {
  TempDir dir;
  {
    TestDoor t;
    t.door.Session().BbsType = BbsType::kLocal;
    t.door.Session().Line = door::LineMode::kLocal;
    t.Close();
    EXPECT_EQ(dir.Entries(), 0u);
  }
  TestDoor t;
  std::string path = dir.Write("door32.sys", BytesOf(Fixture("door32.sys")));
  // This format is read like the others but is not in kWrittenBack: the file must stay the same
  // byte for byte, with no second file beside it.
  t.Read({"DOOR32", "door32.sys"}, path);
  t.Close();
  EXPECT_EQ(BytesOf(path), BytesOf(Fixture("door32.sys")));
  EXPECT_EQ(dir.Entries(), 1u);
}

TEST(CloseDoor, VanishedDropFileIsLeftAlone) {
  TempDir dir;
  for (const Format& f : kWrittenBack) {
    TestDoor t;
    std::string path = dir.Write("drop.file", BytesOf(Fixture(f.fixture)));
    t.Read(f, path);
    // Removed after the door has read it and before the close, so the door still holds all it
    // would need to write the file anew, and must not.
    ASSERT_TRUE(platform::RemoveFile(path));
    t.Close();
    EXPECT_EQ(dir.Entries(), 0u) << f.type << ": nothing written in its place";
  }
}

TEST(CloseDoor, UnreadableDropFileIsLeftAlone) {
  TempDir dir;
  for (const Format& f : kWrittenBack) {
    TestDoor t;
    std::string path = dir.Write("drop.file", BytesOf(Fixture(f.fixture)));
    t.Read(f, path);
    // A directory in the file's place cannot be read, not even by root.
    ASSERT_TRUE(platform::RemoveFile(path));
    fs::create_directory(path);
    t.Close();
    EXPECT_TRUE(fs::is_directory(path)) << f.type;
    EXPECT_EQ(dir.Entries(), 1u) << f.type;
    // The directory has to go before the next round, which writes a plain file under the same
    // name.
    fs::remove(path);
  }
}

// A second visit that changes nothing leaves the file as the first one
// wrote it: not replaced (same inode), not rewritten (same time stamp).
TEST(CloseDoor, UnchangedDropFileIsNotTouched) {
  TempDir dir;
  for (const Format& f : kWrittenBack) {
    std::string path = dir.Write(f.fixture, BytesOf(Fixture(f.fixture)));
    {
      // The first visit may change the file, as with a flag " 0" that goes back as "0 ". It brings
      // the file into the writer's own form, which the second visit must then reproduce exactly.
      TestDoor t;
      t.Read(f, path);
      t.Close();
    }
    const std::string written = BytesOf(path);
    // Access and modification time are both set far in the past. Without this, a rewrite within
    // the same second would leave tv_sec equal and go unseen.
    const timespec old_times[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
      TestDoor t;
      t.Read(f, path);
      t.Close();
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(BytesOf(path), written) << f.type;
    EXPECT_EQ(after.st_ino, before.st_ino) << f.type;
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << f.type;
    fs::remove(path);
  }
}

// A lost carrier during the goodbye enters CloseDoor again from its own
// wait; the inner run finishes the close at once. The credit must reach
// PCBoard once.
TEST(CloseDoor, CarrierLostDuringGoodbyeWritesOnce) {
  TempDir dir;
  TestDoor t;
  std::string path = dir.Write("PCBOARD.SYS", BytesOf(Fixture("pcboard14.sys")));
  t.Read(kWrittenBack[1], path);
  t.door.Session().CreditedMinutes = 3;
  // Asked before the hang-up, since the door may let go of its line during the close.
  const bool has_line = t.door.Link().Line() != nullptr;
  t.line.HangUp();
  ::raise(SIGHUP);
  platform::Timestamp start = t.clock.Now();
  t.Close();
  // 5 + 3 = 8. If the inner and the outer run both wrote, the credit would be added twice and give
  // 11.
  EXPECT_EQ(BytesOf(path).substr(78, 2), Int16Bytes(8));
  // Without a line (no comm set-up in this build) there is no carrier to lose.
  if (has_line) {
    // Measured on the fake clock, so this limits the waits the goodbye asks for, not the speed of
    // the machine.
    EXPECT_LE(t.Elapsed(start), 1.0);
  }
}

// SIGTERM from the BBS: the goodbye does not wait, the file is written.
TEST(CloseDoor, TerminateClosesQuickly) {
  TempDir dir;
  TestDoor t;
  std::string path = dir.Write("door.sys", BytesOf(Fixture("door_dos.sys")));
  t.Read(kWrittenBack[0], path);
  ::raise(SIGTERM);
  // Taken after the signal is raised, so the two seconds allowed below cover the whole close.
  platform::Timestamp start = t.clock.Now();
  t.Close();
  EXPECT_LT(t.Elapsed(start), 2.0);
  EXPECT_EQ(LineCount(BytesOf(path)), 31u);
}

TEST(CloseDoor, EnteredAgainAfterItEndedWritesNothingMore) {
  TempDir dir;
  TestDoor t;
  std::string path = dir.Write("PCBOARD.SYS", BytesOf(Fixture("pcboard14.sys")));
  t.Read(kWrittenBack[1], path);
  t.door.Session().CreditedMinutes = 3;
  t.Close();
  // The second call must throw DoorExit as well, which Close checks, and must leave the credit at
  // 8.
  t.Close();
  EXPECT_EQ(BytesOf(path).substr(78, 2), Int16Bytes(8));
}

}  // namespace
}  // namespace door
