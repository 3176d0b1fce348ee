// Numbers in a drop file far beyond what the door counts with: the visit
// runs, the log and the sysop's status line show them held at the largest
// value, and nothing is undefined (the sanitizer build aborts otherwise).
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

// DoorSysFor's file with line `n` replaced.
std::string WithLine(std::string file, int n, const std::string& value) {
  size_t at = 0;
  for (int line = 1; line < n; ++line) at = file.find('\n', at) + 1;
  return file.replace(at, file.find('\n', at) - at, value);
}

TEST(DropFileNumbers, HugeNodeAndMinutesAreHeldAtTheLargestValue) {
  struct Case {
    int line;
    std::string value;
    std::string log;     // in the start line
    std::string status;  // on the sysop's row 24 (the node cut at column 3)
  } cases[] = {
      {4, "99999999999", "node 2147483647, line", "99 (38400)"},
      {4, "-1e38", "node -2147483648, line", "-1 (38400)"},
      {19, "1e38", "node 1, line", "Timeleft :  1e+38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " " + c.value);
    Options o;
    o.line = Line::kSocket;
    o.files["cardix.cfg"] = "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
    o.files["DOOR.SYS"] = WithLine(DoorSysFor("ALICE ADAMS"), c.line, c.value);
    o.faketime += kFastClock;
    auto s = Session::Start({"cardix.cfg"}, o);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
    ASSERT_TRUE(s->Settle());
    EXPECT_NE(s->RowText(Side::kSysop, 24).find(c.status), std::string::npos)
        << s->ScreenDump(Side::kSysop);
    s->Type("4");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(s->Stderr(), "");
    std::string log = s->FileText("CARDIX.LOG").value_or("");
    EXPECT_NE(log.find("start: caller ALICE ADAMS, " + c.log), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace e2e
