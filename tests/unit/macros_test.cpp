// Text macros: values from the session and the clock, the action macros,
// and how a macro sits in the text around it.
#include <gtest/gtest.h>

#include <functional>

#include "door/door_session.h"
#include "tests/support/output_harness.h"
#include "text/text_helpers.h"

namespace {

using testing_support::OutputHarness;
using Mode = OutputHarness::Mode;

// One row of the table: setup fills the session, then text is shown and has to appear as shown.
// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct MacroCase {
  const char* name;
  std::function<void(door::DoorSession&)> setup;
  std::string text;
  std::string shown;  // to the plain-text caller, and on the local screen
};

// For rows that rely on the values a new harness starts with.
void Nothing(door::DoorSession&) {}

// Numbers come out with a blank in front, " 3", while strings appear as the session holds them,
// trailing blanks included. A name that is not matched exactly, in lower case or with a blank
// inside, vanishes from the text. Kilobytes are cut, not rounded: 5000 / 1024 is 4.88 and shows as
// 4.
const MacroCase kMacroCases[] = {
    {"UserInASentence", [](door::DoorSession& s) { s.UserName = "JOHN SMITH"; },
     "Hello @USER@, welcome back.", "Hello JOHN SMITH, welcome back."},
    {"LowerCaseNameVanishes", [](door::DoorSession& s) { s.UserName = "JOHN"; }, "a@user@b", "ab"},
    {"NameMustBeExact", [](door::DoorSession& s) { s.UserName = "JOHN"; }, "a@ USER@b", "ab"},
    {"FirstCapitalised", [](door::DoorSession& s) { s.UserFirstName = "JOHN "; }, "[@FIRST@]",
     "[John]"},
    {"FirstAsHeld", [](door::DoorSession& s) { s.UserFirstName = "JOHN "; }, "[@FIRSTU@]",
     "[JOHN ]"},
    {"BlankFirstNameShowsNothing", [](door::DoorSession& s) { s.UserFirstName = " "; }, "[@FIRST@]",
     "[]"},
    {"SystemDate", Nothing, "@SYSDATE@", "03-05-1996"},
    {"SystemTime", Nothing, "@SYSTIME@", "10:00"},
    {"Node", [](door::DoorSession& s) { s.NodeNumber = 3; }, "@NODE@", " 3"},
    {"Security", [](door::DoorSession& s) { s.SecurityLevel = 100; }, "@SECURITY@", " 100"},
    {"TimesOn", [](door::DoorSession& s) { s.TimesOn = 12; }, "@NUMTIMESON@", " 12"},
    {"BytesLeftNotFilled", Nothing, "@BYTESLEFT@", " 0"},
    {"KilobytesDropFraction", [](door::DoorSession& s) { s.BytesLeft = 5000; }, "@KBLEFT@", " 4"},
    {"DownloadLimit", [](door::DoorSession& s) { s.DownloadLimit = 1048576; }, "@BYTELIMIT@",
     " 1048576"},
    {"Downloads",
     [](door::DoorSession& s) {
       s.Downloads = 7;
       s.DownloadTotal = 2500;
     },
     "@DLFILES@/@DLBYTES@", " 7/ 2500"},
    {"Uploads", [](door::DoorSession& s) { s.Uploads = 2; }, "@UPFILES@/@UPBYTES@", " 2/ 0"},
    {"CityFullWidth", [](door::DoorSession& s) { s.City = text::FixedWidth("BOSTON, MA", 24); },
     "<@CITY@>", "<BOSTON, MA              >"},
    {"Phones",
     [](door::DoorSession& s) {
       s.HomePhone = "617-555-1212 ";
       s.DataPhone = "617-555-0000 ";
     },
     "@HOMEPHONE@|@DATAPHONE@", "617-555-1212 |617-555-0000 "},
    {"LastOn",
     [](door::DoorSession& s) {
       // FixedWidth pads the eight characters of the date to 20, and these twelve blanks are all
       // that separates it from the time.
       s.LastDateOn = text::FixedWidth("03-04-96", 20);
       s.LastTimeOn = "21:15";
     },
     "@LASTDATEON@@LASTTIMEON@", "03-04-96            21:15"},
    {"BoardName", [](door::DoorSession& s) { s.BoardName = "THE CARD TABLE"; },
     "to @BOARDNAME@ ...", "to THE CARD TABLE ..."},
    {"ValueIsNotReadForCodes", [](door::DoorSession& s) { s.UserName = "@X0CBOB@CLS@"; }, "@USER@!",
     "@X0CBOB@CLS@!"},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of MacroCase. Without it the struct would be printed as raw bytes.
void PrintTo(const MacroCase& c, std::ostream* os) {
  *os << c.name;
}

class MacroTable : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroTable, ShownToCallerAndLocally) {
  const MacroCase& c = GetParam();
  OutputHarness h(Mode::kRemote, 0);
  // The session must be filled before the text is shown, because the values are read while the
  // text is expanded.
  c.setup(h.door.Session());
  h.door.ShowText(c.text);
  EXPECT_EQ(h.Received(), c.shown);
  EXPECT_EQ(h.door.Screen().RowText(1).substr(0, c.shown.size()), c.shown);
  // The row whose user name holds @X0C needs this check: had the value been read for codes, the
  // foreground would be 12.
  EXPECT_EQ(h.door.Out().Foreground(), 7);  // no colour code acted on
}

INSTANTIATE_TEST_SUITE_P(Values, MacroTable, ::testing::ValuesIn(kMacroCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpandMacro, First) {
  OutputHarness h(Mode::kLocal, 1);
  h.door.Session().UserFirstName = "MARY ";
  EXPECT_EQ(h.door.Text().MacroValue("@FIRST@"), "Mary");
}

// The two fields start as NUL characters, 20 and 5 of them, not as blanks or empty strings. The
// macros pass them on at full length.
TEST(ExpandMacro, FieldsNoReaderFillsShowTheirStartValue) {
  OutputHarness h(Mode::kLocal, 1);
  EXPECT_EQ(h.door.Text().MacroValue("@EXPDATE@"), std::string(20, '\0'));
  EXPECT_EQ(h.door.Text().MacroValue("@LASTTIMEON@"), std::string(5, '\0'));
}

TEST(ExpandMacro, MinutesLeft) {
  OutputHarness h(Mode::kLocal, 1);
  // The expiry is counted in minutes from midnight: 645 less 600 for ten o'clock leaves 45. One
  // minute on the clock makes it 44 with no change to the session.
  h.door.Session().ExpiryMinute = 10 * 60 + 45;  // the clock stands at 10:00
  EXPECT_EQ(h.door.Text().MacroValue("@TIMELEFT@"), " 45");
  EXPECT_EQ(h.door.Text().MacroValue("@MINLEFT@"), " 45");
  h.clock.Advance(60);  // read at the moment of expansion
  EXPECT_EQ(h.door.Text().MacroValue("@MINLEFT@"), " 44");
}

TEST(ExpandMacro, Beep) {
  OutputHarness h(Mode::kRemote, 0);
  h.door.Session().PageBell = true;
  h.door.ShowText("a@BEEP@b");
  EXPECT_EQ(h.Received(), "a\ab");
  // The bell rings once on the local side too and leaves no character in its row.
  EXPECT_EQ(h.door.Screen().TakeBells(), 1);
}

TEST(ExpandMacro, ClearScreenInTheMiddle) {
  OutputHarness h(Mode::kRemote, 0);
  h.door.ShowText("ab@CLS@cd");
  EXPECT_EQ(h.Received(), "ab\fcd");
  // The form feed has wiped the "ab", so "cd" starts in the first column.
  EXPECT_EQ(h.door.Screen().RowText(1).substr(0, 3), "cd ");
}

// The More prompt shows where the macro stands and the text goes on after
// the caller's key, whatever the answer.
TEST(ExpandMacro, MorePromptInsideAText) {
  for (const char* key : {"n", "c", "\r"}) {
    OutputHarness h(Mode::kRemote, 0);
    // The key has to be waiting before the text is shown, since ShowText itself stops for it at
    // the macro.
    h.script->keys.push_back(key);
    h.door.ShowText("one@MORE@two");
    std::string prompt = "More [Y]es, [N]o, [C]ontinous? ";
    std::string echo = key[0] == '\r' ? "" : key;
    // The rub-outs take back the whole line, including the three letters of "one". The prompt has
    // 31 characters, so it is 3 + 31 + 1 = 35 after n or c, and 34 after Enter, which has no echo.
    // "two" then lands in the first column.
    int erase = 3 + static_cast<int>(prompt.size() + echo.size());
    std::string rubout;
    for (int i = 0; i < erase; ++i) rubout += "\b \b";
    EXPECT_EQ(h.Received(), "one" + prompt + echo + rubout + "two") << "key " << key;
    EXPECT_EQ(h.door.Screen().RowText(1).substr(0, 4), "two ");
  }
}

// The parts below the waits (the goodbye, the shell's notes) show their
// texts without page prompts: @MORE@ and @WAIT@ are left out and nothing
// waits for a key.
TEST(ExpandMacro, PageMacrosInATextShownWithoutPrompts) {
  OutputHarness h(Mode::kRemote, 0);
  h.script->keys.push_back("n");
  // This goes to Text() directly, where door.ShowText would stop at both macros. The key still in
  // the queue afterwards proves that nothing was read.
  h.door.Text().ShowText("one@MORE@two@WAIT@three");
  EXPECT_EQ(h.Received(), "onetwothree");
  EXPECT_EQ(h.script->keys.size(), 1u);
}

TEST(ExpandMacro, WaitPrompt) {
  OutputHarness h(Mode::kRemote, 0);
  h.script->keys.push_back(" ");
  h.door.ShowText("@WAIT@after");
  std::string prompt = std::string(25, ' ') + "Press [ANY KEY] to continue:";
  std::string rubout;
  // One more than the prompt, for the echoed blank: 25 + 28 + 1 = 54.
  for (size_t i = 0; i < prompt.size() + 1; ++i) rubout += "\b \b";
  EXPECT_EQ(h.Received(), prompt + " " + rubout + "after");
}

}  // namespace
