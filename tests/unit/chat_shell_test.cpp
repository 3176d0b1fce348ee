// The sysop's chat (start, word wrap, end with the time given back) and the
// sysop's shell with the screen file GL40.BSV; the command interpreter run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/shell.h"
#include "tests/support/door_parts.h"
#include "tests/support/output_harness.h"
#include "tests/support/test_files.h"

namespace {

using testing_support::OutputHarness;
using Mode = OutputHarness::Mode;
namespace fs = std::filesystem;

// RowText gives a full row of 80 columns, so expected text is filled up to that width. The text
// may have at most 80 characters: with more, 80 - s.size() wraps round to a huge count and the
// string constructor throws.
std::string Padded(const std::string& s) {
  return s + std::string(80 - s.size(), ' ');
}

// Runs each test in a directory of its own, with $SHELL set by the test and
// put back afterwards.
class InTempDir : public ::testing::Test {
 protected:
  // The old $SHELL is saved before the test body can set its own. If it was unset, old_shell_
  // stays empty, which TearDown must tell apart from a variable set to "".
  void SetUp() override {
    dir_.emplace("cardix-chat");
    if (const char* s = std::getenv("SHELL")) old_shell_ = s;
  }
  void TearDown() override {
    dir_.reset();
    if (old_shell_)
      setenv("SHELL", old_shell_->c_str(), 1);
    else
      unsetenv("SHELL");
  }
  // A shell script for $SHELL.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = *dir_ / name;
    // The unnamed stream is closed at the end of this statement, so the script is complete on
    // disk, and no longer open for writing, before anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  static std::optional<std::string> Read(const std::string& path) {
    return platform::ReadWholeFile(path);
  }

  std::optional<testing_support::WorkInTempDir> dir_;
  std::optional<std::string> old_shell_;
};

// ---- Chat ----

class ChatTest : public InTempDir {
 protected:
  // Fixed names make the greeting's length known, and a zero credit with expiry 700 lets the
  // minutes given back be read off directly, as 704 after four minutes.
  void Prepare(OutputHarness& h) {
    door::DoorSession& s = h.door.Session();
    s.UserName = "JOHN DOE";
    s.SysopName = "JANE SYSOP";
    s.ExpiryMinute = 700;
    s.CreditedMinutes = 0;
  }
  // The chat line as InputField holds it: written at column 1 of a fresh
  // row, in the sysop's green.
  void TypeChatLine(OutputHarness& h, const std::string& line) {
    h.door.PrintColor(line, 0, 0, 10);
    // The wrap works on the screen and on the field's line together, so both must hold the same
    // text before it is called.
    line_ = line;
  }
  static int CursorCol(OutputHarness& h) {
    int row = 0, col = 0;
    // Window 1 is the main window; row and column count from 1.
    h.door.Screen().WinGetCursor(1, row, col);
    return col;
  }
  static int CursorRow(OutputHarness& h) {
    int row = 0, col = 0;
    h.door.Screen().WinGetCursor(1, row, col);
    return row;
  }
  std::string line_;  // the field's line, as InputField hands it to the chat
};

TEST_F(ChatTest, StartShowsTheTimeAndTheGreetingAndPutsTheLineAside) {
  OutputHarness h(Mode::kLocal);
  Prepare(h);
  testing_support::TestDoor& d = h.door;
  line_ = "ab";
  door::Input::ChatState chat;
  chat.field_maximum = 2;
  d.In().StartChat(chat, line_);

  const std::string greeting = "Hello, JOHN DOE. This is JANE SYSOP. ";
  drivers::LocalScreen& screen = d.Screen();
  // Starting on row 1, three line ends put the notice on row 4, and two more leave row 5 blank and
  // the greeting on row 6.
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(screen.RowText(row), Padded("")) << row;
  EXPECT_EQ(screen.RowText(4), Padded("Sysop started chat at 10:00"));
  EXPECT_EQ(screen.At(4, 1).attr, 0x0F) << "white";
  EXPECT_EQ(screen.RowText(5), Padded(""));
  EXPECT_EQ(screen.RowText(6), Padded(greeting));
  EXPECT_EQ(screen.At(6, 1).attr, 0x0A) << "light green";
  EXPECT_EQ(CursorRow(h), 6) << "the typing goes on on the greeting's line";
  // The greeting has 37 characters, so the cursor stands in column 38.
  EXPECT_EQ(CursorCol(h), static_cast<int>(greeting.size()) + 1);

  EXPECT_TRUE(chat.active);
  // The greeting becomes the field's line because the typing goes on behind it on the same row; a
  // later word wrap then finds the line and the row in agreement.
  EXPECT_EQ(line_, greeting);
  EXPECT_EQ(chat.field_maximum, 0) << "no limit in a chat";
  EXPECT_EQ(chat.saved_line, "ab");
  EXPECT_EQ(chat.saved_maximum, 2);
  // Seconds since midnight: the harness clock starts at 10:00:30, which is 36030.
  EXPECT_EQ(chat.start_mark, 10 * 3600 + 30);
}

TEST_F(ChatTest, StartAndEndReachTheCaller) {
  OutputHarness h(Mode::kRemote);
  Prepare(h);
  door::Input::ChatState chat;
  h.door.In().StartChat(chat, line_);
  std::string got = h.Received();
  EXPECT_NE(got.find("\r\n\r\n\r\n"), std::string::npos);
  EXPECT_NE(got.find("Sysop started chat at 10:00"), std::string::npos);
  EXPECT_NE(got.find("Hello, JOHN DOE. This is JANE SYSOP. "), std::string::npos);
  h.door.In().EndChat(chat, line_);
  EXPECT_NE(h.Received().find("Sysop ended chat at 10:00"), std::string::npos);
}

// A chat holds the caller's time still: no warning while it runs, and the
// warning is given again once it has ended.
TEST_F(ChatTest, NoTimeWarningWhileAChatRuns) {
  OutputHarness h(Mode::kLocal);
  Prepare(h);
  door::Input::ChatState chat;
  h.door.In().StartChat(chat, line_);
  h.door.TimeWarnings(5);
  EXPECT_EQ(h.door.Screen().RowText(7), Padded("")) << "nothing after the greeting";
  h.door.In().EndChat(chat, line_);
  // The same call with the same argument as during the chat, so the silence before can be put down
  // to the chat and not to the number of minutes.
  h.door.TimeWarnings(5);
  bool warned = false;
  for (int row = 1; row <= 23; ++row)
    warned = warned || h.door.Screen().RowText(row).find("You have 5 minutes remaining.") !=
                           std::string::npos;
  EXPECT_TRUE(warned);
}

TEST_F(ChatTest, EndGivesBackTheWholeMinutesAndTheLine) {
  // Minutes are counted from the seconds elapsed, not from the change of the clock's minute. From
  // 10:00:30, 59 seconds lead to 10:01:29: the notice says 10:01, yet no minute is given back. 290
  // seconds lead to 10:05:20 and give back 4.
  struct {
    double seconds;
    float minutes_back;
    const char* ended_at;
  } cases[] = {{4 * 60 + 50, 4, "10:05"}, {59, 0, "10:01"}, {60, 1, "10:01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    OutputHarness h(Mode::kLocal);
    Prepare(h);
    testing_support::TestDoor& d = h.door;
    line_ = "ab";
    door::Input::ChatState chat;
    chat.field_maximum = 2;
    d.In().StartChat(chat, line_);
    // The clock moves after StartChat, which takes the start mark, so the whole advance counts as
    // chat time.
    h.clock.Advance(c.seconds);
    d.In().EndChat(chat, line_);
    EXPECT_FALSE(chat.active);
    EXPECT_EQ(line_, "ab") << "the line typed before the chat";
    EXPECT_EQ(chat.field_maximum, 2);
    // Credit and expiry rise by the same amount; raising one without the other would leave the
    // session's time at odds with itself.
    EXPECT_EQ(d.Session().CreditedMinutes, c.minutes_back);
    EXPECT_EQ(d.Session().ExpiryMinute, 700 + c.minutes_back);
    // From the greeting's row 6: three line ends, the end line, two more.
    EXPECT_EQ(d.Screen().RowText(9), Padded(std::string("Sysop ended chat at ") + c.ended_at));
    EXPECT_EQ(CursorRow(h), 12);
    EXPECT_EQ(CursorCol(h), 1);
  }
}

TEST_F(ChatTest, WordWrapCarriesThePartialWordToANewLine) {
  // 78 characters: the cursor stands in column 79.
  const std::string line = std::string(70, 'a') + " word" + " xy";
  ASSERT_EQ(line.size(), 78u);
  // The line breaks at its last space, and that space goes to neither part. With the space in
  // column 78 nothing is left to carry; with no space at all the whole text stays on its row and
  // the new line starts empty.
  struct {
    const char* name;
    std::string line;
    std::string old_row;  // what stays on the row
    std::string new_row;  // the new line
    std::string carried;  // the line afterwards
  } cases[] = {
      {"a partial word", line, std::string(70, 'a') + " word", "xy", "xy"},
      {"a space in column 78", std::string(77, 'b') + " ", std::string(77, 'b'), "", ""},
      {"no space: the line ends and the chat goes on", std::string(78, 'c'), std::string(78, 'c'),
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputHarness h(Mode::kLocal);
    Prepare(h);
    TypeChatLine(h, c.line);
    // The cases describe a wrap with the cursor in column 79, so a wrong start position stops the
    // test here instead of showing up as a wrong wrap.
    ASSERT_EQ(CursorCol(h), 79);
    h.door.In().ChatWordWrap(line_);
    EXPECT_EQ(h.door.Screen().RowText(1), Padded(c.old_row));
    EXPECT_EQ(h.door.Screen().RowText(2), Padded(c.new_row));
    EXPECT_EQ(line_, c.carried);
    EXPECT_EQ(CursorRow(h), 2);
    EXPECT_EQ(CursorCol(h), static_cast<int>(c.carried.size()) + 1);
  }
}

TEST_F(ChatTest, WordWrapOnTheCallersScreen) {
  OutputHarness h(Mode::kRemote);
  Prepare(h);
  TypeChatLine(h, std::string(70, 'a') + " word" + " xy");
  // Received hands over what has come in since the last call. Dropping the typed line here lets
  // the check below expect the rubbing out at position 0.
  h.Received();
  h.door.In().ChatWordWrap(line_);
  std::string got = h.Received();
  // The space and "xy" rubbed out, a new line, "xy" again.
  EXPECT_EQ(got.find("\b \b\b \b\b \b\r\n"), 0u) << testing::PrintToString(got);
  // Checked apart from the beginning, so the test leaves open what is sent between the line end
  // and the carried word.
  EXPECT_EQ(got.substr(got.size() - 2), "xy");
}

TEST_F(ChatTest, WordWrapAfterAGreetingThatRanPastTheEdge) {
  // Long names: the greeting filled more than a row, so the row on screen
  // holds only the end of the chat line.
  OutputHarness h(Mode::kLocal);
  Prepare(h);
  // 60 + 1 + 19 characters fill the 80 columns of row 1, and the 78 of the second part leave the
  // cursor in column 79 of row 2. The line is then 158 characters long, so its length cannot stand
  // for the cursor's column.
  const std::string first = std::string(60, 'g') + " " + std::string(19, 'g');  // one full row
  const std::string second = std::string(74, 'h') + " xyz";                     // 78 more
  TypeChatLine(h, first + second);
  ASSERT_EQ(CursorRow(h), 2);
  ASSERT_EQ(CursorCol(h), 79);
  h.door.In().ChatWordWrap(line_);
  EXPECT_EQ(h.door.Screen().RowText(2), Padded(std::string(74, 'h')));
  EXPECT_EQ(h.door.Screen().RowText(3), Padded("xyz"));
  EXPECT_EQ(line_, "xyz");
}

// ---- The shell ----

class ShellTest : public InTempDir {
 protected:
  void Prepare(OutputHarness& h, bool shell_keyword, bool terminal = true) {
    door::CommandLine options;
    options.shell = shell_keyword;
    h.door.SetOptions(options);
    h.script->terminal = terminal;
    // The escape sequence puts the cursor at row 1, column 1. The 16 characters then leave it in
    // column 17, which the tests below expect to find again.
    h.door.Screen().WinWrite(1, "\x1b[1;1Hbefore the shell");
  }
};

TEST_F(ShellTest, RunsWithTheScreenKeptInGl40Bsv) {
  // The script copies the screen file because the door removes the original before DosShell
  // returns.
  setenv("SHELL", Script("shell.sh", "cp GL40.BSV seen.bsv").c_str(), 1);
  OutputHarness h(Mode::kLocal);
  Prepare(h, true);
  drivers::LocalScreen& screen = h.door.Screen();
  double deadline = 5;
  // Moves the clock to 10:00:30.75, so the deadline shows that the fraction is dropped: 36030 +
  // 300 = 36330, where rounding would give 36331.
  h.clock.Advance(0.75);
  h.door.Sysop().DosShell(deadline);

  EXPECT_EQ(h.script->suspends, 1);
  EXPECT_EQ(h.script->resumes, 1);
  EXPECT_EQ(deadline, 10 * 3600 + 30 + 300) << "whole seconds of the clock + 300";
  EXPECT_FALSE(fs::exists("GL40.BSV")) << "the screen file is gone afterwards";

  std::optional<std::string> seen = Read("seen.bsv");
  ASSERT_TRUE(seen) << "the shell saw GL40.BSV";
  // Seven bytes of header, then 25 rows of 80 cells with two bytes each: 7 + 4000.
  ASSERT_EQ(seen->size(), 4007u);
  // Where char is signed, the byte 0xFD would compare as -3 without the cast.
  EXPECT_EQ(static_cast<unsigned char>((*seen)[0]), 0xFD);
  // The length is given because the text starts with a zero byte, which would end a plain C string
  // at once.
  EXPECT_EQ(seen->substr(1, 2), std::string("\x00\xB8", 2)) << "segment 0xB800, low byte first";
  EXPECT_EQ(seen->substr(3, 2), std::string("\x00\x00", 2)) << "offset 0";
  EXPECT_EQ(seen->substr(5, 2), std::string("\xA0\x0F", 2)) << "4000 bytes";
  // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
  // and the "e" is one.
  EXPECT_EQ(seen->substr(7, 4), std::string("b\x07"
                                            "e\x07",
                                            4))
      << "character, then attribute";
  // The screen as it was before the shell's messages, cursor and all.
  EXPECT_EQ(screen.RowText(1), Padded("before the shell"));
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(screen.RowText(row), Padded("")) << row;
  int r = 0, c = 0;
  screen.WinGetCursor(1, r, c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 17);
}

TEST_F(ShellTest, TheScreenComesBackFromTheFile) {
  // The shell changes the first character in the file: the restored screen
  // is what the file holds.
  setenv(
      "SHELL",
      Script("shell.sh", "printf Z | dd of=GL40.BSV bs=1 seek=7 conv=notrunc 2>/dev/null").c_str(),
      1);
  OutputHarness h(Mode::kLocal);
  Prepare(h, true);
  double deadline = 0;
  // The script writes at offset 7, the first byte after the header and so the character of the top
  // left cell. Its conv=notrunc matters: without it dd would cut the file to 8 bytes, and the case
  // would be a spoiled file.
  h.door.Sysop().DosShell(deadline);
  EXPECT_EQ(h.door.Screen().RowText(1), Padded("Zefore the shell"));
  EXPECT_FALSE(fs::exists("GL40.BSV"));
}

TEST_F(ShellTest, AScreenFileLostOrSpoiledKeepsTheScreen) {
  struct {
    const char* name;
    std::string shell;
  } cases[] = {
      {"deleted", "rm GL40.BSV"},
      {"cut short", "head -c 100 GL40.BSV > cut && mv cut GL40.BSV"},
      {"another layout", "printf '\\001' | dd of=GL40.BSV bs=1 seek=0 conv=notrunc 2>/dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each script spoils one thing: the file's presence, its length, or its first byte with the
    // length kept at 4007.
    setenv("SHELL", Script("shell.sh", c.shell).c_str(), 1);
    OutputHarness h(Mode::kLocal);
    Prepare(h, true);
    double deadline = 0;
    h.door.Sysop().DosShell(deadline);
    EXPECT_EQ(h.door.Screen().RowText(1), Padded("before the shell"));
    EXPECT_FALSE(fs::exists("GL40.BSV"));
    // The deadline is set even when the screen file cannot be used.
    EXPECT_GT(deadline, 0);
  }
}

TEST_F(ShellTest, AScreenFileThatCannotBeWrittenKeepsTheScreen) {
  // A directory in the way makes the write fail for root too, which permission bits would not.
  fs::create_directory("GL40.BSV");  // nothing can be written under that name
  setenv("SHELL", Script("shell.sh", "touch ran").c_str(), 1);
  OutputHarness h(Mode::kLocal);
  Prepare(h, true);
  double deadline = 0;
  h.door.Sysop().DosShell(deadline);
  EXPECT_TRUE(fs::exists("ran")) << "the shell still runs";
  EXPECT_EQ(h.door.Screen().RowText(1), Padded("before the shell"));
  // The directory is empty, so a plain remove by name could delete it; it has to survive.
  EXPECT_TRUE(fs::is_directory("GL40.BSV")) << "not the door's to remove";
}

TEST_F(ShellTest, RefusedWithoutTheShellKeyword) {
  // The script leaves the file "ran" as its trace, so its absence shows that no shell was started.
  setenv("SHELL", Script("shell.sh", "touch ran").c_str(), 1);
  struct {
    const char* name;
    bool keyword, terminal;
    const char* notice;
  } cases[] = {
      {"no SHELL keyword", false, true,
       "Shell is off: start Cardix with the keyword SHELL to allow it."},
      {"no local terminal", true, false, "No shell: there is no local terminal."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputHarness h(Mode::kLocal);
    Prepare(h, c.keyword, c.terminal);
    drivers::LocalScreen& screen = h.door.Screen();
    const auto main_before = std::as_const(screen).Cells();
    // An arbitrary value that must come back unchanged: a refused shell grants no new deadline.
    double deadline = 1234;
    h.door.Sysop().DosShell(deadline);
    EXPECT_FALSE(fs::exists("ran"));
    EXPECT_FALSE(fs::exists("GL40.BSV"));
    EXPECT_EQ(h.script->suspends, 0);
    EXPECT_EQ(deadline, 1234);
    EXPECT_EQ(screen.RowText(25), Padded(std::string(" ") + c.notice)) << "the sysop is told";
    // The 23 rows of the main window are compared cell by cell; row 25 is left out because the
    // notice is written there.
    for (int i = 0; i < 23 * 80; ++i) ASSERT_EQ(screen.Cells()[i], main_before[i]) << "cell " << i;
    EXPECT_EQ(screen.CursorRow(), 1) << "the cursor is back in the main window";
    EXPECT_EQ(screen.CursorCol(), 17);
  }
}

TEST_F(ShellTest, TheCallerIsToldAndTheLineParked) {
  setenv("SHELL", Script("shell.sh", "true").c_str(), 1);
  OutputHarness h(Mode::kRemote);
  Prepare(h, true);
  double deadline = 0;
  h.door.Sysop().DosShell(deadline);
  std::string got = h.Received();
  EXPECT_NE(got.find("Sysop has exited to DOS, please wait..."), std::string::npos);
  EXPECT_NE(got.find("Thank you for waiting!"), std::string::npos);
}

TEST_F(ShellTest, TheCallerSeesNothingOfARefusal) {
  OutputHarness h(Mode::kRemote);
  Prepare(h, false);
  // Drops what came in earlier, so the empty result below speaks for the refusal alone.
  h.Received();
  double deadline = 0;
  h.door.Sysop().DosShell(deadline);
  EXPECT_EQ(h.Received(), "");
}

// ---- The command interpreter ----

class RunShellTest : public InTempDir {};

TEST_F(RunShellTest, RunsShellAndReturnsItsStatus) {
  setenv("SHELL", "/bin/true", 1);
  EXPECT_EQ(platform::RunShell(), 0);
  setenv("SHELL", Script("three.sh", "exit 3").c_str(), 1);
  EXPECT_EQ(platform::RunShell(), 3);
  // Shells commonly use 127 for a command not found. Taking it for a failed start would bring in
  // the fallback to /bin/sh and lose the status.
  setenv("SHELL", Script("missing.sh", "exit 127").c_str(), 1);
  EXPECT_EQ(platform::RunShell(), 127) << "a shell that ran is no failure to start";
  // $$ is the script's own process, so it dies by the signal instead of exiting; SIGTERM is 15,
  // which makes the status 143.
  setenv("SHELL", Script("killed.sh", "kill -TERM $$").c_str(), 1);
  EXPECT_EQ(platform::RunShell(), 128 + SIGTERM);
}

TEST_F(RunShellTest, NoShellNamedFallsBackToBinSh) {
  // /bin/sh reads its commands from standard input here.
  int saved = dup(0);
  int in = open(Script("commands", "touch fallback").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  // Descriptor 0 now reads the script, and /bin/sh started without arguments inherits it as its
  // input. The copy stays open when the first descriptor is closed.
  dup2(in, 0);
  close(in);
  struct {
    const char* name;
    const char* shell;  // null: unset
  } cases[] = {{"unset", nullptr}, {"empty", ""}, {"cannot be run", "/nonexistent/shell"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The shell shares the file position with this process and leaves it at the end. Without the
    // rewind the next case would read no commands and return 0 without creating the file.
    lseek(0, 0, SEEK_SET);
    // Removed each round, so a file left by the case before cannot pass for this one's.
    fs::remove("fallback");
    // Null and "" are different cases: null removes the variable, while "" sets it to an empty
    // value.
    if (c.shell)
      setenv("SHELL", c.shell, 1);
    else
      unsetenv("SHELL");
    EXPECT_EQ(platform::RunShell(), 0);
    EXPECT_TRUE(fs::exists("fallback"));
  }
  // Later tests in the same process need the real standard input back.
  dup2(saved, 0);
  close(saved);
}

TEST_F(RunShellTest, TheShellGetsNoOtherDescriptorAndDefaultSignals) {
  int open_fd = open("/dev/null", O_RDONLY);  // not close-on-exec
  // Descriptors 0 to 2 are meant to reach the shell, so the probe has to lie above them.
  ASSERT_GE(open_fd, 3);
  // An ignored signal stays ignored across exec, unlike one with a handler, so RunShell must reset
  // it for the shell.
  signal(SIGPIPE, SIG_IGN);  // as the door has it
  setenv("SHELL",
         Script("look.sh", "if [ -e /proc/$$/fd/" + std::to_string(open_fd) +
                               " ]; then echo open > fd; else echo closed > fd; fi\n"
                               "grep SigIgn /proc/$$/status > sig")
             .c_str(),
         1);
  EXPECT_EQ(platform::RunShell(), 0);
  EXPECT_EQ(Read("fd"), "closed\n");
  std::optional<std::string> sig = Read("sig");
  ASSERT_TRUE(sig);
  // SIGPIPE is signal 13: bit 12 of the ignored mask.
  unsigned long long ignored = std::stoull(sig->substr(sig->find(':') + 1), nullptr, 16);
  // With SIGPIPE at 13 the mask is 1 << 12, or 0x1000.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE is not ignored in the shell";
  signal(SIGPIPE, SIG_DFL);
  close(open_fd);
}

}  // namespace
