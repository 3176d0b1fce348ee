// The curses view and keyboard on a pseudo-terminal: what the sysop's
// terminal shows (read back through libvterm), the keys it decodes, resizing,
// the shell's hand-over, and the terminal left exactly as it was found.
//
// libvterm is loaded at run time, so the build needs no library beyond what
// the door links; without it the tests that read the picture are skipped.
#include "drivers/local_console.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/local_screen.h"

namespace {

using drivers::LocalScreen;

// The few libvterm calls the tests use.
struct VTermApi {
  // Each pointer takes its type from the declaration in vterm.h through decltype, which is
  // unevaluated, so naming the function here creates no link-time reference to the library.
  decltype(&vterm_new) new_term = nullptr;
  decltype(&vterm_free) free_term = nullptr;
  decltype(&vterm_set_utf8) set_utf8 = nullptr;
  decltype(&vterm_set_size) set_size = nullptr;
  decltype(&vterm_obtain_screen) obtain_screen = nullptr;
  decltype(&vterm_obtain_state) obtain_state = nullptr;
  decltype(&vterm_screen_reset) screen_reset = nullptr;
  decltype(&vterm_input_write) input_write = nullptr;
  decltype(&vterm_screen_get_cell) get_cell = nullptr;
  decltype(&vterm_state_get_cursorpos) get_cursorpos = nullptr;

  // The static locals load the library once per process, on the first call. A failed load is
  // remembered too, so later callers get null at once instead of a half-filled table.
  static const VTermApi* Get() {
    static VTermApi api;
    static bool loaded = api.Load();
    return loaded ? &api : nullptr;
  }

 private:
  bool Load() {
    void* lib = dlopen("libvterm.so.0", RTLD_NOW);
    if (!lib) return false;
    // The generic lambda takes each pointer by reference, so the untyped address from dlsym is
    // cast to that member's own type.
    auto sym = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    // The chain stops at the first symbol that is missing, and the whole table then counts as not
    // loaded.
    return sym(new_term, "vterm_new") && sym(free_term, "vterm_free") &&
           sym(set_utf8, "vterm_set_utf8") && sym(set_size, "vterm_set_size") &&
           sym(obtain_screen, "vterm_obtain_screen") && sym(obtain_state, "vterm_obtain_state") &&
           sym(screen_reset, "vterm_screen_reset") && sym(input_write, "vterm_input_write") &&
           sym(get_cell, "vterm_screen_get_cell") &&
           sym(get_cursorpos, "vterm_state_get_cursorpos");
  }
};

// A pty whose master side is read all the time by a thread, so that curses
// never blocks on a full buffer.
class Pty {
 public:
  Pty(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &ws) == 0;
    if (ok_) reader_ = std::thread([this] { Read(); });
  }
  ~Pty() {
    CloseMaster();
    if (ok_) close(slave_);
  }
  // The terminal goes away (its emulator closed): the slave hangs up.
  void CloseMaster() {
    PauseReading();
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  // Around a fork: a child made while the reader thread holds a lock (the
  // allocator's, taking in output) would wait for it for ever. What the
  // terminal receives meanwhile waits in the pty's buffer.
  void PauseReading() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  void GoOnReading() {
    stop_ = false;
    if (master_ >= 0 && !reader_.joinable()) reader_ = std::thread([this] { Read(); });
  }
  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  void Resize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Keys typed at the terminal.
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the terminal received since the last call, once output has settled.
  std::string Take() {
    std::string before;
    for (int quiet = 0; quiet < 3;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::lock_guard<std::mutex> lock(mutex_);
      if (output_.size() == before.size())
        ++quiet;
      else
        quiet = 0;
      before = output_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out.swap(output_);
    return out;
  }

 private:
  // Runs on the reader thread until the destructor sets stop_. The short poll timeout lets it look
  // at the flag even when the terminal is silent, and timeouts and failed reads simply go round
  // again.
  void Read() {
    while (!stop_) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      // Only the append is done under the lock, so a Take never waits for a poll or a read.
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buf, static_cast<size_t>(n));
    }
  }
  bool ok_ = false;
  int master_ = -1, slave_ = -1;
  std::thread reader_;
  // Set by the destroying thread and read by the reader without the mutex, so it has to be atomic.
  std::atomic<bool> stop_{false};
  // Guards output_, which the reader fills and Take empties.
  std::mutex mutex_;
  std::string output_;
};

// The sysop's terminal picture, as libvterm understands the bytes.
class Picture {
 public:
  // The size must match the pty's, or wrapping and cursor moves land elsewhere than the console
  // meant. UTF-8 is switched on before any input, and the hard reset gives the screen a defined
  // blank state.
  Picture(const VTermApi* api, int rows, int cols) : api_(api) {
    vt_ = api_->new_term(rows, cols);
    api_->set_utf8(vt_, 1);
    screen_ = api_->obtain_screen(vt_);
    api_->screen_reset(screen_, 1);
  }
  ~Picture() { api_->free_term(vt_); }
  // State carries over between calls, so feeding a later Take applies it as an update on top of
  // the earlier picture, as a real terminal would.
  void Feed(const std::string& bytes) { api_->input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(int rows, int cols) { api_->set_size(vt_, rows, cols); }
  VTermScreenCell Cell(int row, int col) const {  // 0-based terminal position
    VTermScreenCell cell{};
    api_->get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  uint32_t Char(int row, int col) const { return Cell(row, col).chars[0]; }
  // Reads n cells as plain ASCII for comparing: a cell never written (0) becomes a space and
  // anything from 128 up becomes a question mark, so glyphs have to be checked with Char.
  std::string Text(int row, int col, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) {
      uint32_t c = Char(row, col + i);
      s += c == 0 ? ' ' : static_cast<char>(c < 128 ? c : '?');
    }
    return s;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    api_->get_cursorpos(api_->obtain_state(vt_), &pos);
    return pos;
  }

 private:
  const VTermApi* api_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// The palette index of the foreground, or -1 for a colour held as RGB. The test comes first
// because the colour is a union, and reading the index of an RGB colour would give a meaningless
// number.
int Fg(const VTermScreenCell& c) {
  return VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
}
int Bg(const VTermScreenCell& c) {
  return VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1;
}

// Compares field by field, since a memcmp of the whole struct would also cover padding. The speeds
// are read through their accessors because their storage differs between systems.
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The door's two windows with a little of everything on them.
LocalScreen SampleScreen() {
  LocalScreen s;
  s.WinDefine(1, 0, 1, 1, 23, 80);
  s.WinSetAnsi(1);
  s.WinDefine(2, 0, 24, 1, 25, 80);
  s.WinSetAnsi(2);
  s.WinSetAttribute(2, 0x70);
  s.WinWrite(2, "STATUS ONE\r\nSTATUS TWO");
  s.WinSetAttribute(1, 0x1E);  // yellow on blue
  s.WinWrite(1, "A");
  s.WinSetAttribute(1, 0x0C);  // light red
  s.WinWrite(1, "\x03");       // the heart
  s.WinSetAttribute(1, 0x87);  // blinking light grey
  s.WinWrite(1, "B\r\n");
  s.WinSetAttribute(1, 0x07);
  s.WinWrite(1, "\xC9\xCD\xBB  row two\r\nrow three");
  s.WinSetCursor(1, 5, 10);
  return s;
}

class LocalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sysop's locale decides between Unicode glyphs and line drawing.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    api_ = VTermApi::Get();
    ASSERT_NE(api_, nullptr) << "libvterm.so.0 could not be loaded";
    ASSERT_TRUE(pty_.ok());
    ASSERT_EQ(tcgetattr(pty_.slave(), &found_), 0);
  }
  std::unique_ptr<drivers::LocalConsole> Open() {
    return drivers::MakeCursesConsoleOn(pty_.slave(), pty_.slave(), "xterm-256color");
  }
  // The keys the console reports for what was typed, waiting for the bytes.
  std::vector<std::string> KeysFor(drivers::LocalConsole& console, const std::string& typed) {
    pty_.Type(typed);
    std::vector<std::string> keys;
    for (int tries = 0; tries < 20; ++tries) {
      struct pollfd p = {console.KeyFd(), POLLIN, 0};
      poll(&p, 1, 20);
      if (p.revents & POLLIN) console.KeysArrived();  // as the door's wait does
      for (std::string k; !(k = console.ReadKey()).empty();) keys.push_back(k);
      if (!keys.empty() && p.revents == 0) break;
    }
    return keys;
  }

  const VTermApi* api_ = nullptr;
  Pty pty_{25, 80};
  termios found_{};
};

// An extended PC key is a NUL followed by its scan code, so F1 is the bytes 0 and 59. The NUL is
// built by count because a string made from a literal would end at it.
std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

TEST_F(LocalConsoleTest, ShowsCellsWithGlyphsAndPcColours) {
  auto console = Open();
  ASSERT_NE(console, nullptr);
  EXPECT_TRUE(console->HasTerminal());
  LocalScreen s = SampleScreen();
  console->Show(s);
  Picture pic(api_, 25, 80);
  pic.Feed(pty_.Take());

  EXPECT_EQ(pic.Char(0, 0), U'A');
  // The PC counts blue as 1 and red as 4, the terminal the other way round. PC 14 is 8 + 4 + 2,
  // which becomes 8 + 1 + 2 = 11; in the same way blue goes from 1 to 4 and bright red from 12 to
  // 9.
  EXPECT_EQ(Fg(pic.Cell(0, 0)), 11) << "PC 14 is bright yellow";
  EXPECT_EQ(Bg(pic.Cell(0, 0)), 4) << "PC 1 is blue";
  EXPECT_EQ(pic.Char(0, 1), 0x2665u) << "code page 437 byte 3 is the heart";
  EXPECT_EQ(Fg(pic.Cell(0, 1)), 9) << "PC 12 is bright red";
  EXPECT_EQ(pic.Char(0, 2), U'B');
  EXPECT_TRUE(pic.Cell(0, 2).attrs.blink);
  EXPECT_EQ(Fg(pic.Cell(0, 2)), 7);
  EXPECT_EQ(pic.Char(1, 0), 0x2554u);  // the box corner
  EXPECT_EQ(pic.Char(1, 1), 0x2550u);
  EXPECT_EQ(pic.Text(1, 5, 7), "row two");
  EXPECT_EQ(pic.Text(23, 0, 10), "STATUS ONE");
  EXPECT_EQ(pic.Text(24, 0, 10), "STATUS TWO");
  EXPECT_EQ(Fg(pic.Cell(24, 0)), 0);
  EXPECT_EQ(Bg(pic.Cell(24, 0)), 7);
  // The sample cursor at row 5, column 10 is row 4, column 9 when counted from 0.
  EXPECT_EQ(pic.Cursor().row, 4);
  EXPECT_EQ(pic.Cursor().col, 9);
  console->Shutdown();
}

TEST_F(LocalConsoleTest, EightColourTerminalShowsBrightAsBold) {
  // The terminfo entry "linux" has eight colours, so index 11 is out of reach: bright yellow has
  // to come out as 3 with the bold attribute, while PC 7, which is not bright, must stay without
  // bold.
  auto console = drivers::MakeCursesConsoleOn(pty_.slave(), pty_.slave(), "linux");
  ASSERT_NE(console, nullptr);
  LocalScreen s = SampleScreen();
  console->Show(s);
  Picture pic(api_, 25, 80);
  pic.Feed(pty_.Take());
  EXPECT_EQ(pic.Char(0, 0), U'A');
  EXPECT_EQ(Fg(pic.Cell(0, 0)), 3) << "PC 14 is yellow, bold";
  EXPECT_TRUE(pic.Cell(0, 0).attrs.bold);
  EXPECT_EQ(Bg(pic.Cell(0, 0)), 4);
  EXPECT_EQ(Fg(pic.Cell(0, 2)), 7);
  EXPECT_FALSE(pic.Cell(0, 2).attrs.bold);
  EXPECT_EQ(Fg(pic.Cell(24, 0)), 0) << "black on light grey";
  EXPECT_EQ(Bg(pic.Cell(24, 0)), 7);
  console->Shutdown();
}

TEST_F(LocalConsoleTest, RedrawsOnlyWhatChanged) {
  auto console = Open();
  ASSERT_NE(console, nullptr);
  LocalScreen s = SampleScreen();
  console->Show(s);
  Picture pic(api_, 25, 80);
  std::string first = pty_.Take();
  pic.Feed(first);

  console->Show(s);
  EXPECT_EQ(pty_.Take(), "") << "nothing changed, nothing sent";

  s.WinWrite(1, "\x1b[10;20HZ");
  console->Show(s);
  std::string update = pty_.Take();
  EXPECT_LT(update.size(), 64u) << "one cell and the cursor: " << testing::PrintToString(update);
  pic.Feed(update);
  EXPECT_EQ(pic.Char(9, 19), U'Z');
  EXPECT_EQ(pic.Char(0, 0), U'A');
  EXPECT_EQ(update.find("\x1b[2J"), std::string::npos) << "never a full clear";
  console->Shutdown();
}

TEST_F(LocalConsoleTest, SmallTerminalKeepsTheStatusRowsAtTheBottom) {
  auto console = Open();
  ASSERT_NE(console, nullptr);
  LocalScreen s = SampleScreen();
  console->Show(s);
  Picture pic(api_, 25, 80);
  pic.Feed(pty_.Take());

  pty_.Resize(23, 80);
  pic.Resize(23, 80);
  console->Show(s);
  EXPECT_EQ(pty_.Take(), "") << "the size is asked again only after SIGWINCH";
  console->SizeChanged();  // the door's SIGWINCH
  console->Show(s);
  pic.Feed(pty_.Take());
  EXPECT_EQ(pic.Text(21, 0, 10), "STATUS ONE");
  EXPECT_EQ(pic.Text(22, 0, 10), "STATUS TWO");
  EXPECT_EQ(pic.Char(0, 0), U'A');
  EXPECT_EQ(pic.Text(2, 0, 9), "row three");

  // With the cursor on row 23 the main window follows it.
  s.WinWrite(1, "\x1b[23;1Hbottom");
  console->Show(s);
  pic.Feed(pty_.Take());
  EXPECT_EQ(pic.Text(20, 0, 6), "bottom");
  EXPECT_EQ(pic.Text(0, 0, 9), "row three");
  EXPECT_EQ(pic.Text(21, 0, 10), "STATUS ONE");
  EXPECT_EQ(pic.Cursor().row, 20);
  console->Shutdown();
}

// xterm's default of 24 rows: the caller's 23 rows whole, and in the status
// line's place the note that one row is missing; at 25 rows again the status
// line is back as it was.
TEST_F(LocalConsoleTest, TerminalOfTwentyFourRowsSaysItIsShort) {
  auto console = Open();
  ASSERT_NE(console, nullptr);
  LocalScreen s = SampleScreen();
  s.WinWrite(1, "\x1b[23;1Hbottom");
  pty_.Resize(24, 80);
  Picture pic(api_, 24, 80);
  console->Show(s);
  pic.Feed(pty_.Take());
  EXPECT_EQ(pic.Char(0, 0), U'A');
  EXPECT_EQ(pic.Text(2, 0, 9), "row three");
  EXPECT_EQ(pic.Text(22, 0, 6), "bottom");
  EXPECT_EQ(pic.Text(23, 0, 71),
            " Cardix: this terminal has 24 rows; the status line needs 25 (80 x 25).");
  EXPECT_EQ(Fg(pic.Cell(23, 1)), 0);
  EXPECT_EQ(Bg(pic.Cell(23, 1)), 7);
  EXPECT_EQ(pic.Cursor().row, 22);

  pty_.Resize(25, 80);
  pic.Resize(25, 80);
  console->SizeChanged();
  console->Show(s);
  pic.Feed(pty_.Take());
  EXPECT_EQ(pic.Text(23, 0, 10), "STATUS ONE");
  EXPECT_EQ(pic.Text(24, 0, 10), "STATUS TWO");
  EXPECT_EQ(pic.Text(22, 0, 6), "bottom");
  console->Shutdown();
}

// Under LANG=C (or any locale that is not UTF-8) no UTF-8 is sent: the
// lines are the terminal's own line drawing, the suits letters.
TEST_F(LocalConsoleTest, WithoutAUtf8LocaleDrawsLinesWithTheTerminalsOwnCharacters) {
  ::setenv("LC_ALL", "C", 1);
  // Opened only after LC_ALL has changed, because SetUp had already chosen UTF-8.
  auto console = Open();
  ASSERT_NE(console, nullptr);
  LocalScreen s = SampleScreen();
  console->Show(s);
  std::string bytes = pty_.Take();
  // Read as unsigned char, since a signed high byte would be negative and pass the comparison.
  for (unsigned char b : bytes) ASSERT_LT(b, 0x80) << "a byte of UTF-8 or another code page";
  Picture pic(api_, 25, 80);
  pic.Feed(bytes);
  EXPECT_EQ(pic.Char(0, 1), U'H') << "the heart";
  EXPECT_EQ(Fg(pic.Cell(0, 1)), 9);
  // Only ASCII was sent, yet the picture holds Unicode lines: libvterm itself translates the
  // terminal's line-drawing character set.
  EXPECT_EQ(pic.Char(1, 0), 0x250Cu) << "the double corner as the single one";
  EXPECT_EQ(pic.Char(1, 1), 0x2500u);
  EXPECT_EQ(pic.Char(1, 2), 0x2510u);
  EXPECT_EQ(pic.Text(1, 5, 7), "row two");
  console->Shutdown();
}

TEST_F(LocalConsoleTest, DecodesKeysAsPcKeys) {
  auto console = Open();
  ASSERT_NE(console, nullptr);
  // The byte sequences go through the real terminal input. The left arrow U+2190 has code page 437
  // byte 0x1B, which would read as ESC, so it must give no key. After the unknown sequence the "q"
  // must still arrive, which shows that exactly the sequence was dropped.
  struct {
    const char* name;
    std::string typed;
    std::vector<std::string> keys;
  } cases[] = {
      {"letters", "ab", {"a", "b"}},
      {"Enter", "\r", {"\r"}},
      {"Backspace as DEL", "\x7f", {"\b"}},
      {"Backspace as ^H", "\x08", {"\b"}},
      {"F1", "\x1bOP", {Ext(59)}},
      {"F5", "\x1b[15~", {Ext(63)}},
      {"F10", "\x1b[21~", {Ext(68)}},
      {"arrows", "\x1bOA\x1bOB\x1bOD\x1bOC", {Ext(72), Ext(80), Ext(75), Ext(77)}},
      {"arrows in the other cursor mode", "\x1b[A\x1b[D", {Ext(72), Ext(75)}},
      {"Alt-X", "\x1bx", {Ext(45)}},
      {"Alt-N", "\x1bn", {Ext(49)}},
      {"Alt-Q and Alt-M", "\x1bq\x1bM", {Ext(16), Ext(50)}},
      {"a Latin letter typed in UTF-8", "\xc3\xa9", {"\x82"}},
      {"a glyph of the control range is no control", "\xe2\x86\x90", {}},
      {"an unknown sequence is dropped", "\x1b[99;9zq", {"q"}},
      {"ESC alone", "\x1b", {"\x1b"}},
  };
  // All cases share one console, so a key left over from one case would show up in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeysFor(*console, c.typed), c.keys);
  }
  console->Shutdown();
}

TEST_F(LocalConsoleTest, GivesTheTerminalToTheShellAndTakesItBack) {
  auto console = Open();
  ASSERT_NE(console, nullptr);
  termios during{};
  tcgetattr(pty_.slave(), &during);
  EXPECT_FALSE(SameMode(during, found_)) << "curses runs the terminal raw";
  LocalScreen s = SampleScreen();
  console->Show(s);
  // Thrown away so that the later picture is built only from what is sent after Resume.
  pty_.Take();

  console->Suspend();
  tcgetattr(pty_.slave(), &during);
  EXPECT_TRUE(SameMode(during, found_)) << "the shell gets the terminal as found";
  // poll ignores a negative descriptor, so a caller can keep the entry in its poll set while the
  // shell has the keyboard.
  EXPECT_EQ(console->KeyFd(), -1);
  pty_.Take();
  console->Resume();
  tcgetattr(pty_.slave(), &during);
  EXPECT_FALSE(SameMode(during, found_));
  EXPECT_EQ(console->KeyFd(), pty_.slave());
  if (api_) {
    // The shell wrote over the terminal; everything is painted again.
    Picture pic(api_, 25, 80);
    // What Resume sent is fed first, in the order the terminal got it. The screen content has not
    // changed since the first Show and this picture starts blank, so the text can appear only
    // through a full repaint.
    pic.Feed(pty_.Take());
    console->Show(s);
    pic.Feed(pty_.Take());
    EXPECT_EQ(pic.Char(0, 0), U'A');
    EXPECT_EQ(pic.Text(24, 0, 10), "STATUS TWO");
  }
  console->Shutdown();
  termios after{};
  tcgetattr(pty_.slave(), &after);
  EXPECT_TRUE(SameMode(after, found_));
}

// A SIGTSTP is acted on at the next Show: the terminal given back as
// found, the door stopped, the terminal taken again once it continues.
TEST_F(LocalConsoleTest, ASigtstpGivesTheTerminalBackStopsAndTakesItAgain) {
  pty_.PauseReading();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);  // a stop signal is dropped in an orphaned group
    auto console = Open();
    if (!console) _exit(2);
    console->Show(SampleScreen());
    ::kill(::getpid(), SIGTSTP);
    termios t{};
    ::tcgetattr(pty_.slave(), &t);
    if (SameMode(t, found_)) _exit(3);  // nothing happens in the handler itself
    console->Show(SampleScreen());      // stops here until SIGCONT
    ::tcgetattr(pty_.slave(), &t);
    if (SameMode(t, found_)) _exit(4);  // raw again
    console->Shutdown();
    _exit(0);
  }
  pty_.GoOnReading();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  termios during{};
  tcgetattr(pty_.slave(), &during);
  EXPECT_TRUE(SameMode(during, found_)) << "the terminal is given back while the door is stopped";
  EXPECT_NE(pty_.Take().find("\x1b[?1049l"), std::string::npos) << "the sysop's screen is back";
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LocalConsoleTest, LeavesTheTerminalAsFound) {
  auto console = Open();
  ASSERT_NE(console, nullptr);
  LocalScreen s = SampleScreen();
  s.SetCursorVisible(false);
  console->Show(s);
  EXPECT_NE(pty_.Take().find("\x1b[?25l"), std::string::npos) << "the cursor is hidden";

  console->Shutdown();
  termios after{};
  tcgetattr(pty_.slave(), &after);
  EXPECT_TRUE(SameMode(after, found_));
  // The Take above emptied the buffer, so this holds only what came after it, the output of
  // Shutdown.
  std::string goodbye = pty_.Take();
  EXPECT_NE(goodbye.find("\x1b[?25h"), std::string::npos)
      << "the cursor is shown again: " << testing::PrintToString(goodbye);
  EXPECT_NE(goodbye.find("\x1b[?1049l"), std::string::npos) << "the sysop's screen is back";
  console->Shutdown();  // a second time does nothing
  EXPECT_FALSE(console->HasTerminal());
}

// A terminal whose other end has closed is let go: keys, view and mode
// all end there, and nothing is put back on it.
TEST_F(LocalConsoleTest, ATerminalThatHangsUpIsGone) {
  std::string locale = std::setlocale(LC_CTYPE, nullptr);
  auto console = Open();
  ASSERT_NE(console, nullptr);
  console->Show(SampleScreen());
  pty_.Type("k");  // a key waiting is no hang-up
  EXPECT_FALSE(console->Gone());
  EXPECT_TRUE(console->HasTerminal());

  pty_.CloseMaster();
  EXPECT_TRUE(console->Gone());
  EXPECT_FALSE(console->HasTerminal());
  EXPECT_EQ(console->KeyFd(), -1);
  EXPECT_EQ(console->ReadKey(), "");
  console->Show(SampleScreen());
  console->Bell();
  console->Suspend();
  console->Resume();
  console->Shutdown();
  EXPECT_TRUE(console->Gone());
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), locale);
}

TEST_F(LocalConsoleTest, KeepsTheSignalHandlersAndTheLocale) {
  // ncurses installs signal handlers of its own when it opens a screen, so the test puts
  // recognisable ones in first and compares the addresses afterwards.
  struct sigaction mine {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  struct sigaction old_winch {
  }, old_term{};
  sigaction(SIGWINCH, &mine, &old_winch);
  sigaction(SIGTERM, &mine, &old_term);
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  std::string locale = std::setlocale(LC_CTYPE, nullptr);

  auto console = Open();
  ASSERT_NE(console, nullptr);
  struct sigaction now {};
  sigaction(SIGWINCH, nullptr, &now);
  EXPECT_EQ(now.sa_handler, mine.sa_handler);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, mine.sa_handler);
  console->Shutdown();
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), locale);

  // Signal handlers belong to the whole process, so the previous ones go back for the tests that
  // follow.
  sigaction(SIGWINCH, &old_winch, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
}

TEST(NullConsoleTest, HasNothing) {
  auto console = drivers::MakeNullConsole();
  EXPECT_FALSE(console->HasTerminal());
  EXPECT_EQ(console->KeyFd(), -1);
  EXPECT_EQ(console->ReadKey(), "");
  // The remaining calls have nothing to compare; the test is that they return.
  LocalScreen s;
  console->Show(s);
  console->Suspend();
  console->Resume();
  console->Shutdown();
}

TEST_F(LocalConsoleTest, ATerminalThatCannotPlaceItsCursorGivesNoConsole) {
  // The terminfo entry "dumb" has no cursor addressing, and the second name has no entry at all.
  // Both must end in a null result with the terminal mode untouched.
  EXPECT_EQ(drivers::MakeCursesConsoleOn(pty_.slave(), pty_.slave(), "dumb"), nullptr);
  EXPECT_EQ(drivers::MakeCursesConsoleOn(pty_.slave(), pty_.slave(), "no-such-terminal"), nullptr);
  termios after{};
  tcgetattr(pty_.slave(), &after);
  EXPECT_TRUE(SameMode(after, found_));
}

TEST(CursesConsoleTest, NoTerminalGivesNoConsole) {
  // A pipe is not a terminal. The type "xterm" is an ordinary one, so the refusal has to come from
  // the descriptors.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(drivers::MakeCursesConsoleOn(fds[0], fds[1], "xterm"), nullptr);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
