// MorePrompt's text filters and page prompts, and rubbing out a prompt.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/clock.h"
#include "tests/support/output_harness.h"

namespace {

using testing_support::OutputHarness;
using Mode = OutputHarness::Mode;

// One call of MorePrompt: op names the filter, in is the text given to it, and out is the exact
// text expected back.
struct FilterCase {
  std::string op, in, out;
};

// A filter that gives nothing (a blank name, an unknown name) gives "".
const FilterCase kFilterCases[] = {
    {"LTRIM", "  ab  ", "ab  "},
    {"RTRIM", "  ab  ", "  ab"},
    {"LTRIM", "   ", ""},
    {"UPPER", "aBz-9{", "ABZ-9{"},
    {"LOWER", "AbZ-9@", "abz-9@"},
    {"UPPER", "\x84", "\x84"},  // only a to z change
    {"NAME", "JOHN SMITH", "John Smith"},
    {"NAME", "O'BRIEN", "O'Brien"},
    {"NAME", "MARY-ANN", "Mary-ann"},
    {"NAME", "J.R. EWING", "J.R. ewing"},
    {"NAME", "JOHN ", "John"},
    {"NAME", "  mary jane  ", "Mary Jane"},
    {"NAME", "JO.", "Jo."},
    {"NAME", "   ", ""},
    {"NAME", "", ""},
    {"name", "JOHN", "John"},
    {"REVERSECHAR", "ABC", "CBA"},
    {"REVERSEBIT", "ABC", "\xBE\xBD\xBC"},
    {"reversechar", "ABC", "CBA"},
    {"REVERSE", "ABC", ""},
    {"XYZZY", "ABC", ""},
    {"", "ABC", ""},
    {"LTR", "  ABC", ""},
};

// Filter names match in either letter case but not when cut short: LTR and REVERSE give nothing.
// REVERSECHAR turns the order of the characters round, while REVERSEBIT keeps the order and flips
// the bits of each: A is 0x41 and comes back as 0xBE.
TEST(Filters, Table) {
  for (const FilterCase& c : kFilterCases) {
    OutputHarness h(Mode::kLocal, 1);
    EXPECT_EQ(h.door.MorePrompt(c.op, c.in), c.out) << c.op << " of \"" << c.in << "\"";
  }
}

TEST(Filters, DayOfTheWeek) {
  // The answer is a blank and a digit, counted from Sunday as 1, so Saturday the 9th gives 7.
  struct {
    int day;
    const char* want;
  } cases[] = {{3, " 1"}, {4, " 2"}, {5, " 3"}, {9, " 7"}};  // March 1996: the 3rd a Sunday
  for (const auto& c : cases) {
    OutputHarness h(Mode::kLocal, 1, platform::MakeTimestamp(1996, 3, c.day, 12, 0, 0));
    EXPECT_EQ(h.door.MorePrompt("DAYOFWEEK"), c.want) << "March " << c.day;
  }
}

TEST(Filters, FileExists) {
  std::string path = ::testing::TempDir() + "prompts_test_exists.txt";
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // filter looks for it.
  std::ofstream(path) << "x";
  OutputHarness h(Mode::kLocal, 1);
  EXPECT_EQ(h.door.MorePrompt("EXIST", path), "Y");
  std::remove(path.c_str());
  // The same door is asked again after the file is removed, so an answer remembered from the first
  // call would fail here.
  EXPECT_EQ(h.door.MorePrompt("EXIST", path), "N");
}

// Each byte is combined by exclusive or with a key byte and 0x5A, so coding twice restores it.
// With key N, H (0x48) becomes 0x48 ^ 0x4E ^ 0x5A = 0x5C. A short key starts over: with AB, the
// third character uses A again.
TEST(Filters, CodeIsItsOwnInverse) {
  struct {
    std::string key, text;
  } cases[] = {
      {"N", "Hello, World"},
      {"SECRET", "AB"},
      {"AB", "ABCDEFG"},
      {"\x5A", std::string("\x5A\x00\xFF", 3)},
  };
  for (const auto& c : cases) {
    OutputHarness h(Mode::kLocal, 1);
    h.door.Prompt().SetCodeKey(c.key);
    std::string coded = h.door.MorePrompt("CODE", c.text);
    // The sizes must agree before the loop indexes the coded text. The last case holds a zero
    // byte, so a result cut off there would stop here.
    ASSERT_EQ(coded.size(), c.text.size());
    for (size_t i = 0; i < c.text.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char>(coded[i]),
                static_cast<unsigned char>(c.text[i]) ^
                    static_cast<unsigned char>(c.key[i % c.key.size()]) ^ 0x5A);
    EXPECT_EQ(h.door.MorePrompt("CODE", coded), c.text) << "key " << c.key;
  }
}

// With no key set the text comes back unchanged. This case can't join the table above, whose check
// takes a remainder by the key's length.
TEST(Filters, CodeWithoutKeyOrText) {
  OutputHarness h(Mode::kLocal, 1);
  EXPECT_EQ(h.door.MorePrompt("CODE", "plain"), "plain");
  h.door.Prompt().SetCodeKey("K");
  EXPECT_EQ(h.door.MorePrompt("CODE", ""), "");
}

// The More prompt: the answer given back, no line end, the prompt rubbed
// out on both screens.
TEST(MorePrompt, Answers) {
  struct {
    const char* op;
    const char* key;
    const char* want;
  } cases[] = {
      {"MORE", "c", "C"},  {"MORE", "N", "N"}, {"MORE", "y", "Y"},
      {"MORE", "\r", "Y"}, {"MORE", "x", "Y"}, {"morex", "n", "N"},
  };
  for (const auto& c : cases) {
    OutputHarness h(Mode::kRemote, 0);
    // The key is queued before the call, because MorePrompt reads its answer before it returns.
    h.script->keys.push_back(c.key);
    EXPECT_EQ(h.door.MorePrompt(c.op), c.want) << "key " << c.key;
    // The input side keeps the answer as given back, in capitals and with Y filled in for Enter or
    // an unknown key, not the key as typed.
    EXPECT_EQ(h.door.In().LastInput(), c.want);
    std::string prompt = "More [Y]es, [N]o, [C]ontinous? ";
    // The echo is the key as typed, so c is echoed small though the answer is C. Enter echoes
    // nothing: the prompt's 31 characters then take 31 rubouts, and a letter makes it 32.
    std::string echo = c.key[0] == '\r' ? "" : c.key;
    std::string rubout;
    for (size_t i = 0; i < prompt.size() + echo.size(); ++i) rubout += "\b \b";
    EXPECT_EQ(h.Received(), prompt + echo + rubout) << "key " << c.key;
    int r = 0, col = 0;
    h.door.Screen().WinGetCursor(1, r, col);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(col, 1);
  }
}

TEST(MorePrompt, ColoursOfTheMorePrompt) {
  // The 1 makes the harness send colour sequences; the tests that pass 0 in remote mode compare
  // plain text.
  OutputHarness h(Mode::kRemote, 1);
  h.script->keys.push_back("\r");
  h.door.MorePrompt("MORE");
  std::string got = h.Received();
  std::string want = OutputHarness::Esc(
      "^[1;33;40mMore [^[1;31;40mY^[1;33;40m]es, [^[1;31;40mN^[1;33;40m]o, "
      "[^[1;31;40mC^[1;33;40m]ontinous? ");
  // Only the beginning is compared, as the rubbing out of the prompt follows in the same bytes.
  EXPECT_EQ(got.substr(0, want.size()), want);
}

// Both page prompts, in colour: each ends by selecting yellow on black once
// more before the field's own colour (light cyan) for the caller's key.
TEST(PagePrompts, ColourBytesUpToTheKey) {
  struct Case {
    const char* op;
    const char* want;
  } cases[] = {
      {"PRES",
       "^[1;33;40m                         Press [^[1;31;40mANY KEY^[1;33;40m] to continue:"
       "^[1;33;40m^[1;36;40m^[1;36;40mx"},
      {"MORE",
       "^[1;33;40mMore [^[1;31;40mY^[1;33;40m]es, [^[1;31;40mN^[1;33;40m]o, "
       "[^[1;31;40mC^[1;33;40m]ontinous? ^[1;33;40m^[1;36;40m^[1;36;40mx"},
  };
  for (const Case& c : cases) {
    OutputHarness h(Mode::kRemote, 1);
    // The x marks where the expected text ends: the colour changes before the key is echoed are
    // checked, and the rubout after it is not.
    h.script->keys.push_back("x");
    h.door.MorePrompt(c.op);
    const std::string want = OutputHarness::Esc(c.want);
    const std::string got = h.Received();
    EXPECT_EQ(got.substr(0, want.size()), want) << c.op;
  }
}

// Whatever the key, the answer is the empty string, yet the key is still echoed. The rubout covers
// 25 blanks, 28 characters of text and that one key, 54 in all.
TEST(PressAnyKey, KeyNotExamined) {
  OutputHarness h(Mode::kRemote, 0);
  h.script->keys.push_back("q");
  EXPECT_EQ(h.door.MorePrompt("PRESS"), "");
  std::string prompt = std::string(25, ' ') + "Press [ANY KEY] to continue:";
  std::string rubout;
  for (size_t i = 0; i < prompt.size() + 1; ++i) rubout += "\b \b";
  EXPECT_EQ(h.Received(), prompt + "q" + rubout);
}

TEST(ErasePrompt, RubsOutToColumnOne) {
  OutputHarness h(Mode::kRemote, 0);
  h.door.PrintLine("abcd", 0);
  // Received hands over what has been sent so far and empties it, so the next check sees the
  // rubout alone.
  h.Received();
  h.door.Out().ErasePrompt();
  EXPECT_EQ(h.Received(), "\b \b\b \b\b \b\b \b");
  EXPECT_EQ(h.door.Screen().RowText(1).substr(0, 5), "     ");
  int r = 0, c = 0;
  h.door.Screen().WinGetCursor(1, r, c);
  EXPECT_EQ(c, 1);

  h.door.Out().ErasePrompt();  // in column 1: nothing at all
  EXPECT_EQ(h.Received(), "");
}

TEST(ErasePrompt, FromAColumn) {
  OutputHarness h(Mode::kRemote, 0);
  h.door.PrintLine("Day? 12", 0);  // cursor in column 8
  h.Received();
  // Columns 10 and 8 are not left of the cursor, so nothing is sent. From column 6 there are 8 - 6
  // = 2 characters to rub out, the 12, and the cursor stops in column 6 with the question still
  // standing.
  h.door.Out().ErasePromptFrom(10);
  h.door.Out().ErasePromptFrom(8);
  EXPECT_EQ(h.Received(), "");
  h.door.Out().ErasePromptFrom(6);
  EXPECT_EQ(h.Received(), "\b \b\b \b");
  EXPECT_EQ(h.door.Screen().RowText(1).substr(0, 8), "Day?    ");
  int r = 0, c = 0;
  h.door.Screen().WinGetCursor(1, r, c);
  EXPECT_EQ(c, 6);
}

TEST(ErasePrompt, LocalModeSendsNothing) {
  OutputHarness h(Mode::kRemote, 0);
  // The harness starts as remote and the line is switched before anything is printed. Nothing is
  // read in between, so the empty result covers both the printing and the rubout, while the local
  // screen is still blanked.
  h.door.Session().Line = door::LineMode::kLocal;
  h.door.PrintLine("abc", 0);
  h.door.Out().ErasePrompt();
  EXPECT_EQ(h.Received(), "");
  EXPECT_EQ(h.door.Screen().RowText(1).substr(0, 3), "   ");
}

}  // namespace
