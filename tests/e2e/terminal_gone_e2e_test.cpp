// A terminal that goes away under the door (the terminal emulator closed,
// tmux killed, the sysop's ssh dropped: the pty's master closes). In local
// mode the caller has gone with it: the visit ends at once as a lost
// carrier, the day in play saved as at a hang-up. Beside a caller on
// another line only the sysop's view goes; the call goes on.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

const char kConfig[] = "door.sys\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";

// The last line of the log, without the time and node before the event.
std::string LastEvent(const std::string& log) {
  size_t end = log.rfind('\n');
  if (end == std::string::npos) return "";
  size_t start = log.rfind('\n', end - 1);
  std::string line = log.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
  size_t event = line.find("  ");
  return event == std::string::npos ? line : line.substr(event + 2);
}

TEST(TerminalGone, LocalGameEndsAsALostCarrierAndSavesTheDay) {
  enum class At { kNamePrompt, kMenu, kPlay, kQuitPrompt };
  for (At at : {At::kNamePrompt, At::kMenu, At::kPlay, At::kQuitPrompt}) {
    SCOPED_TRACE(static_cast<int>(at));
    Options o;
    o.line = Line::kLocal;
    o.files["cardix.cfg"] = kConfig;
    o.faketime = "@2026-12-22 10:00:00";
    o.faketime += kFastClock;
    auto s = Session::Start({"cardix.cfg", "LOCAL"}, o);
    ASSERT_TRUE(s->Started());
    Player p(*s, 22, 12);
    int points = 0;
    ASSERT_TRUE(p.Expect("Please enter your full complete name"));
    if (at != At::kNamePrompt) {
      ASSERT_TRUE(p.Key("jane doe\r"));
      ASSERT_TRUE(p.Expect("Do you want ANSI graphics (Y/N)"));
      ASSERT_TRUE(p.Key("Y\r"));
      ASSERT_TRUE(p.Expect("Your Choice ?"));
    }
    if (at == At::kPlay || at == At::kQuitPrompt) {
      ASSERT_TRUE(p.Key("3"));
      ASSERT_TRUE(p.Dealt());
      points = p.ScoreGroup();
      ASSERT_GT(points, 0);
    }
    if (at == At::kQuitPrompt) {
      ASSERT_TRUE(p.Key("Q"));
      ASSERT_TRUE(p.Expect(" QUIT GAME !  YOU SURE? (Y/N) "));
    }
    s->CloseTerminal();
    // Without the terminal's hang-up noticed, the door would wait for the
    // inactivity limit, five minutes, polling a terminal that is not there.
    EXPECT_EQ(s->WaitExit(), 0);
    const std::string log = s->FileText("CARDIX.LOG").value_or("");
    EXPECT_NE(log.find("  end: carrier lost\n"), std::string::npos) << log;
    if (points == 0) continue;
    EXPECT_NE(log.find("  day saved: JANE DOE, day 22, " + std::to_string(points) + " points"),
              std::string::npos)
        << log;
    // Row 1 is last month's champion; the caller's row follows.
    std::vector<DataRecord> r = ParseDataFile(s->FileText("CARDIX.DAT").value_or(""));
    ASSERT_EQ(r.size(), 51u);
    EXPECT_EQ(r[2].name, Padded25("JANE DOE"));
    EXPECT_EQ(r[2].total, points);
    EXPECT_EQ(r[2].marks, DayMarks(31, {22}));
  }
}

// The sysop watches a caller on a socket line; the sysop's terminal closes.
// The caller plays on and leaves as usual, and the log says so.
TEST(TerminalGone, SysopsTerminalClosingLeavesTheCallOnASocketGoingOn) {
  Options o;
  o.line = Line::kSocket;
  o.files["cardix.cfg"] = "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
  o.files["DOOR.SYS"] = DoorSysFor("ALICE ADAMS");
  o.faketime += kFastClock;
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  Player p(*s, 22, 12);
  ASSERT_TRUE(p.Expect("Your Choice ?"));
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Your Choice ?")) << s->ScreenDump(Side::kSysop);
  s->CloseTerminal();
  ASSERT_TRUE(s->Settle());
  ASSERT_TRUE(p.Key("3"));
  ASSERT_TRUE(p.Dealt());
  EXPECT_GT(p.ScoreGroup(), 0);
  ASSERT_TRUE(p.Key("Q"));
  ASSERT_TRUE(p.Expect(" QUIT GAME !  YOU SURE? (Y/N) "));
  ASSERT_TRUE(p.Key("Y"));
  ASSERT_TRUE(p.Expect(" Play Another Day  ? (Y/N)   "));
  ASSERT_TRUE(p.Key("N"));
  ASSERT_TRUE(p.Expect("DO YOU WANT TO SEE THE SCORES?"));
  ASSERT_TRUE(p.Key("N"));
  EXPECT_EQ(s->WaitExit(), 0);
  const std::string log = s->FileText("CARDIX.LOG").value_or("");
  EXPECT_NE(log.find("  the local terminal hung up: the sysop's view is gone, the call goes on\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("day saved: "), std::string::npos) << log;
  EXPECT_EQ(LastEvent(log), "end: the caller quit to the BBS") << log;
}

}  // namespace
}  // namespace e2e
