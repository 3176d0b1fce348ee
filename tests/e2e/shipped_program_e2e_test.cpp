// The shipped cardix itself (a static PIE where the build makes one), not the
// twin the other end-to-end tests run under libfaketime: a visit to the
// board and a hang-up, on standard I/O and on a socket with the sysop's
// ncurses view, so that the static link (terminfo, the view, libtelnet) is
// seen to work. Nothing here depends on the date, which is the real one.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

TEST(ShippedProgram, AVisitOnEachLineReachesTheBoardAndEndsAtTheHangUp) {
  for (Line line : {Line::kStdio, Line::kSocket}) {
    SCOPED_TRACE(line == Line::kStdio ? "standard I/O" : "socket");
    Options o;
    o.program = CARDIX_SHIPPED_PROGRAM;
    o.line = line;
    o.files["cardix.cfg"] = "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
    o.files["door.sys"] = DoorSysFor("JOHN SMITH");
    auto s = Session::Start({"cardix.cfg"}, o);
    ASSERT_TRUE(s->Started());
    const std::string dir = s->WorkDir();
    ASSERT_TRUE(s->WaitForText("Your Choice ?")) << s->ScreenDump(Side::kCaller);
    if (line == Line::kSocket) {
      EXPECT_TRUE(s->WaitForText(Side::kSysop, "Your Choice ?")) << s->ScreenDump(Side::kSysop);
    }
    ASSERT_TRUE(s->Settle());
    s->Type("3");
    ASSERT_TRUE(s->WaitForText("Waiting For Your Move")) << s->ScreenDump(Side::kCaller);
    ASSERT_TRUE(s->Settle());
    s->HangUp();
    EXPECT_EQ(s->WaitExit(), 0);
    // On a socket the pty is the sysop's, and its terminal comes back.
    if (line == Line::kSocket) {
      EXPECT_EQ(s->ModesNow(), s->ModesBefore());
    }
    EXPECT_EQ(std::filesystem::file_size(dir + "/CARDIX.DAT"), 84u * 51 - 1);
  }
}

}  // namespace
}  // namespace e2e
