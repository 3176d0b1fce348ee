// The sysop's log as a Linux text file: a caller's name in code page 437
// reaches CARDIX.LOG and standard error as UTF-8, with no byte that a
// terminal showing the log (tail -f) would take as a control.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

// True when `text` holds a byte from 0x80 to 0x9F that is not inside a
// UTF-8 sequence: a C1 control to a terminal that honours 8-bit controls.
bool HasRawC1(const std::string& text) {
  for (size_t at = 0; at < text.size(); ++at) {
    auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) continue;
    if (b >= 0x80 && b <= 0xBF) return true;  // a continuation byte with no lead
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    for (size_t i = 1; i < length; ++i)
      if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
        return true;
    if (b == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return true;  // U+0080..9F
    at += length - 1;
  }
  return false;
}

TEST(SysopLogFile, NamesAndSettingsAreWrittenAsUtf8WithoutC1Bytes) {
  Options o;
  o.line = Line::kStdio;
  // The sixth line holds an 8-bit CSI, quoted in the error about it.
  o.files["cardix.cfg"] = "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n\x9B\x32J\n3\nNONE\nNONE\n";
  o.files["DOOR.SYS"] = DoorSysFor("JOS\x90 \x9B\x32JM\x81LLER");
  o.faketime += kFastClock;
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);

  const std::string error = "CARDIX.CFG line 6 (games a day): \"\u00A22J\" is not a number, 0 used";
  EXPECT_EQ(s->Stderr(), error + "\n");
  const std::string log = s->FileText("CARDIX.LOG").value_or("");
  EXPECT_NE(log.find("start: caller JOS\u00C9 \u00A22JM\u00FCLLER, node 1"), std::string::npos)
      << log;
  EXPECT_NE(log.find("  error: " + error + "\n"), std::string::npos) << log;
  EXPECT_FALSE(HasRawC1(log)) << log;
  EXPECT_FALSE(HasRawC1(s->Stderr()));
}

}  // namespace
}  // namespace e2e
