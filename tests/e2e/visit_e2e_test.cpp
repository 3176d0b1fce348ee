// A whole visit of a remote caller on standard I/O: the menu, a game quit at
// once, the end of the visit with the bulletins, the scores question, and the
// files the door leaves behind; the instructions and the side panel as the
// configuration and the data file make them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

const std::string kDoorSys =
    "COM1:\n38400\n8\n1\nN\nY\nN\nY\nY\nJOHN SMITH\nSpringfield, IL\n555-123-4567\n"
    "555-765-4321\nSECRET\n100\n12\n12/20/26\n3600\n60\nGR\n24\nN\n1,2,3\n1\n12/31/99\n7\nZ\n"
    "0\n0\n0\n9999\n";

// The bytes between the n-th CR LF pair and the next (lines counted from 1).
std::string Line(const std::string& text, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = text.find("\r\n", start);
    if (start == std::string::npos) return "(no line)";
    start += 2;
  }
  size_t end = text.find("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(Visit, QuitFirstGameThenLeaveWritesBulletinsAndDropFile) {
  Options o;
  o.line = Line::kStdio;
  o.files["cardix.cfg"] =
      "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nSCORES.TXT\nSCORES.ANS\n";
  o.files["door.sys"] = kDoorSys;
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  const std::string dir = s->WorkDir();
  ASSERT_TRUE(s->WaitForText("Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());

  s->Type("3");
  ASSERT_TRUE(s->WaitForText("Waiting For Your Move")) << s->ScreenDump(Side::kCaller);
  EXPECT_TRUE(s->WaitForText("Game 1 of 5 For 12/22/2026")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("Q");
  ASSERT_TRUE(s->WaitForText("YOU SURE? (Y/N)")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("Y");
  // The end of the visit pauses while it writes the bulletins.
  ASSERT_TRUE(s->WaitForText("DO YOU WANT TO SEE THE SCORES?", 20)) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("N");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());

  // The player file: record k starts at byte 84 k - 1, so the 50th ends at
  // byte 84 x 51 - 1.
  EXPECT_EQ(std::filesystem::file_size(dir + "/CARDIX.DAT"), 84u * 51 - 1);
  EXPECT_TRUE(std::filesystem::exists(dir + "/SCORES.TXT"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/SCORES.ANS"));

  // DOOR.SYS written back in its own form: 31 lines with CR LF.
  std::string drop = ReadFile(dir + "/door.sys");
  EXPECT_EQ(Line(drop, 1), "COM1:");
  EXPECT_EQ(Line(drop, 10), "JOHN SMITH");
  EXPECT_EQ(Line(drop, 20), "GR");
  size_t crlf = 0;
  for (size_t at = drop.find("\r\n"); at != std::string::npos; at = drop.find("\r\n", at + 2))
    ++crlf;
  EXPECT_EQ(crlf, 31u);
  EXPECT_EQ(drop.size(), drop.rfind("\r\n") + 2);  // nothing after line 31
}

Options StdioVisit() {
  Options o;
  o.line = Line::kStdio;
  o.files["cardix.cfg"] = "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
  o.files["door.sys"] = kDoorSys;
  return o;
}

// With DaysPerVisit 3 a visit plays today and two days more: the
// instructions say two MakeUp Days.
TEST(Visit, InstructionsCountTheConfiguredMakeUpDays) {
  auto s = Session::Start({"cardix.cfg"}, StdioVisit());
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText("Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("1");
  ASSERT_TRUE(s->WaitForText("INSTRUCTIONS FOR PLAYING CARDIX")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  const std::string line =
      "     2 MakeUp Days available each day to make up for missed unplayed days.";
  EXPECT_EQ(s->TextAt(Side::kCaller, 14, 1, line.size() + 1), line + " ")
      << s->ScreenDump(Side::kCaller);
  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
}

// "Top Score" on the side panel is the leader's month total (500 points),
// the figure "Total All Scores" is read against, not the leader's best day.
TEST(Visit, TopScoreIsTheLeadersMonthTotal) {
  const DataRecord empty{"No One Yet", "12-01-2026", 0, 0, "12-01-2026", std::string(31, '0')};
  std::vector<DataRecord> records(51, empty);
  records[2] = {"LEE   LEADER", "12-21-2026", 500, 119, "12-01-2026", DayMarks(31, {1, 2, 21})};
  Options o = StdioVisit();
  o.files["CARDIX.DAT"] = DataFileBytes(records);
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText("Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("3");
  ASSERT_TRUE(s->WaitForText("Waiting For Your Move")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  EXPECT_EQ(s->TextAt(Side::kCaller, 14, 54, 13), "LEE   LEADER ");
  EXPECT_EQ(s->TextAt(Side::kCaller, 15, 54, 6), " 500  ") << s->ScreenDump(Side::kCaller);
  s->Type("Q");
  ASSERT_TRUE(s->WaitForText("YOU SURE? (Y/N)")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("Y");
  ASSERT_TRUE(s->WaitForText("DO YOU WANT TO SEE THE SCORES?", 20)) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("N");
  EXPECT_EQ(s->WaitExit(), 0);
}

// Names that read as macros or colour codes (from CARDIX.DAT and from the
// drop file) are shown as they are stored, on the caller's screen and the
// sysop's: no screen cleared, no bell, no pause, no colour changed, and
// never the viewing caller's own phone number or city. The bulletins keep
// them too. The scores view ends with its prompt's colour sent once more
// before the caller's key.
TEST(Visit, NamesAreShownAsTheyAreStored) {
  const DataRecord empty{"No One Yet", "12-01-2026", 0, 0, "12-01-2026", std::string(31, '0')};
  std::vector<DataRecord> records(51, empty);
  records[1] = {"@X4F@BEEP@", "11-30-2026", 700, 90, "12-01-2026", DayMarks(31)};
  records[2] = {"@HOMEPHONE@ @CITY@", "12-21-2026", 500, 119, "12-01-2026", DayMarks(31, {1, 21})};
  records[3] = {"@CLS@@X1F", "12-20-2026", 40, 40, "12-01-2026", DayMarks(31, {20})};
  Options o;
  o.line = Line::kSocket;
  o.faketime += kFastClock;
  o.files["cardix.cfg"] =
      "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nSCORES.TXT\nSCORES.ANS\n";
  o.files["door.sys"] = DoorSysFor("@CLS@BOB @X4F");
  o.files["CARDIX.DAT"] = DataFileBytes(records);
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  const Side caller = Side::kCaller, sysop = Side::kSysop;
  ASSERT_TRUE(s->WaitForText("Your Choice ?")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());

  // View Scores from the menu: the table stays up under the menu.
  size_t mark = s->Output(caller).size();
  s->Type("2");
  ASSERT_TRUE(s->WaitForText("Last Month Champ")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->WaitForText("Your Choice ?")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());
  for (Side side : {caller, sysop}) {
    SCOPED_TRACE(side == caller ? "caller" : "sysop");
    EXPECT_EQ(s->TextAt(side, 4, 16, 25), Padded25("@X4F@BEEP@")) << s->ScreenDump(side);
    EXPECT_EQ(s->TextAt(side, 8, 7, 25), Padded25("@HOMEPHONE@ @CITY@")) << s->ScreenDump(side);
    EXPECT_EQ(s->TextAt(side, 9, 7, 25), Padded25("@CLS@@X1F")) << s->ScreenDump(side);
    EXPECT_EQ(s->TextAt(side, 10, 7, 25), Padded25(StoredName("@CLS@BOB @X4F")))
        << s->ScreenDump(side);
    EXPECT_TRUE(s->SpanHasColours(side, 8, 7, 18, 12, 0)) << s->ScreenDump(side);
    EXPECT_TRUE(s->WaitForText(side, "CARDIX ! - Last Month Champ", 1)) << s->ScreenDump(side);
  }
  std::string shown = s->Output(caller).substr(mark);
  EXPECT_EQ(shown.find('\a'), std::string::npos);
  EXPECT_EQ(shown.find("555-123-4567"), std::string::npos);
  EXPECT_EQ(shown.find("Springfield"), std::string::npos);
  EXPECT_EQ(shown.find("\x1b[1;37;44m"), std::string::npos) << "@X1F acted on";

  // The side panel: the top scorer and the caller (from the drop file).
  mark = s->Output(caller).size();
  s->Type("3");
  ASSERT_TRUE(s->WaitForText("Waiting For Your Move")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());
  for (Side side : {caller, sysop}) {
    SCOPED_TRACE(side == caller ? "caller" : "sysop");
    EXPECT_EQ(s->TextAt(side, 14, 54, 25), Padded25("@HOMEPHONE@ @CITY@")) << s->ScreenDump(side);
    EXPECT_EQ(s->TextAt(side, 16, 54, 25), Padded25(StoredName("@CLS@BOB @X4F")))
        << s->ScreenDump(side);
    EXPECT_TRUE(s->WaitForText(side, "Waiting For Your Move", 1)) << s->ScreenDump(side);
  }
  // The top 15 in play (V): the names as stored, the board back after a key.
  s->Type("v");
  ASSERT_TRUE(s->WaitForText("Press ANY Key to go on")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());
  for (Side side : {caller, sysop}) {
    SCOPED_TRACE(side == caller ? "caller" : "sysop");
    EXPECT_EQ(s->TextAt(side, 6, 4, 32), Padded25("@HOMEPHONE@ @CITY@") + " -  119")
        << s->ScreenDump(side);
    EXPECT_EQ(s->TextAt(side, 7, 4, 31), Padded25("@CLS@@X1F") + " -  40") << s->ScreenDump(side);
  }
  s->Type("x");
  ASSERT_TRUE(s->WaitForText("Waiting For Your Move")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());
  shown = s->Output(caller).substr(mark);
  EXPECT_EQ(shown.find('\a'), std::string::npos);
  EXPECT_EQ(shown.find("\x1b[1;37;41m"), std::string::npos) << "@X4F acted on";
  EXPECT_EQ(shown.find("\x1b[1;37;44m"), std::string::npos) << "@X1F acted on";
  s->Type("Q");
  ASSERT_TRUE(s->WaitForText("YOU SURE? (Y/N)")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());
  s->Type("Y");
  ASSERT_TRUE(s->WaitForText("DO YOU WANT TO SEE THE SCORES?", 20)) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());
  s->Type("Y");
  ASSERT_TRUE(s->WaitForText("ANY KEY")) << s->ScreenDump(caller);
  ASSERT_TRUE(s->Settle());
  EXPECT_EQ(s->TextAt(caller, 8, 7, 25), Padded25("@HOMEPHONE@ @CITY@")) << s->ScreenDump(caller);
  EXPECT_NE(s->Output(caller).find("] to continue:\x1b[1;33;40m\x1b[1;36;40m"), std::string::npos);
  s->Type("x");
  EXPECT_EQ(s->WaitExit(), 0);

  const std::string plain = s->FileText("SCORES.TXT").value_or("");
  const std::string colour = s->FileText("SCORES.ANS").value_or("");
  EXPECT_NE(plain.find(Padded25("@HOMEPHONE@ @CITY@")), std::string::npos) << plain;
  EXPECT_NE(colour.find("@X0C@@X0CHOMEPHONE@@X0C @@X0CCITY@@X0C"), std::string::npos) << colour;
  EXPECT_NE(colour.find("@X0C         @@X0CX4F@@X0CBEEP@@X0C"), std::string::npos) << colour;
}

}  // namespace
}  // namespace e2e
