// The sysop's terminal: the ncursesw view of the LocalScreen buffer and the
// local keyboard decoded into PC keys, and the null console used where there
// is no terminal.
#include "drivers/local_console.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <vector>

#include "drivers/cp437.h"
#include "drivers/local_keys.h"
#include "platform/terminal.h"

namespace drivers {

namespace {

class NullConsole : public LocalConsole {
 public:
  bool HasTerminal() const override { return false; }
  int KeyFd() const override { return -1; }
  std::string ReadKey() override { return ""; }
  void Show(const LocalScreen&) override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}
};

// ---- Glyphs where the locale has none ----

// The VT100 line-drawing letter (curses ACS) that stands for a code page 437
// byte, or 0. Double and mixed lines become the single line of the same
// shape; the three shades the checker board; the blocks the solid block.
char AcsLetter(unsigned char b) {
  // 0xB0 to 0xDF: shades, lines and blocks.
  static constexpr char kBoxes[] =
      "aaaxuuukkuxkjjjk"   // B0 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
      "mvwtqnttmlvwtqnv"   // C0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
      "vwwmmllnnjl00000";  // D0 ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
  if (b >= 0xB0 && b <= 0xDF) return kBoxes[b - 0xB0];
  switch (b) {
    case 0x04:
      return '`';  // ♦
    case 0x18:
      return '-';  // ↑
    case 0x19:
      return '.';  // ↓
    case 0x1A:
      return '+';  // →
    case 0x1B:
      return ',';  // ←
    case 0x9C:
      return '}';  // £
    case 0xE3:
      return '{';  // π
    case 0xF1:
      return 'g';  // ±
    case 0xF2:
      return 'z';  // ≥
    case 0xF3:
      return 'y';  // ≤
    case 0xF8:
      return 'f';  // °
    case 0xF9:
    case 0xFA:
      return '~';  // the middle dots
    case 0xFE:
      return '0';  // ■
    default:
      return 0;
  }
}

// What stands in when neither the locale nor ACS has the glyph: the suits
// as their letters, a blank for the blanks, '?' for the rest.
char AsciiStandIn(int b) {
  switch (b) {
    case 0x00:
    case 0xFF:
      return ' ';
    case 0x03:
      return 'H';
    case 0x05:
      return 'C';
    case 0x06:
      return 'S';
    default:
      return '?';
  }
}

// In the status line's place on a terminal of 24 rows.
constexpr const char* kShortNote =
    " Cardix: this terminal has 24 rows; the status line needs 25 (80 x 25).";

// ---- The curses view ----

// True when the terminal type (or $TERM) has a description that can place
// the cursor.
bool Describes(const std::string& term) {
  int status = 0;
  if (::setupterm(term.empty() ? nullptr : term.c_str(), -1, &status) != OK) return false;
  const char* move = ::tigetstr("cup");
  bool ok = move != nullptr && move != reinterpret_cast<char*>(-1);
  TERMINAL* loaded = ::set_curterm(nullptr);
  ::del_curterm(loaded);
  return ok;
}

// PC colour order to curses colour numbers: PC 1 is blue, 4 red.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Signals the door handles itself; whatever handler is there before curses
// starts is put back after it, so that curses never takes them over.
constexpr int kDoorSignals[] = {SIGHUP, SIGTERM, SIGWINCH};

// A SIGTSTP asks the view to stop the door; it is acted on outside the
// handler, at the next Show or TakeKeys. Curses finds the handler in place
// and leaves SIGTSTP alone (it would otherwise swap its own handler out and
// in again around every update).
volatile sig_atomic_t g_stop_asked = 0;
void AskToStop(int) {
  g_stop_asked = 1;
}

class CursesConsole : public LocalConsole {
 public:
  CursesConsole(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd), in_mode_(in_fd) {
    if (out_fd != in_fd) out_mode_.emplace(out_fd);
  }
  ~CursesConsole() override { Shutdown(); }

  bool Open(const std::string& term);

  bool HasTerminal() const override { return screen_ != nullptr; }
  int KeyFd() const override { return screen_ && !suspended_ ? in_fd_ : -1; }
  std::string ReadKey() override;
  void TakeKeys() override;
  bool KeyWaiting() const override { return !pending_.empty(); }
  void KeysArrived() override { keys_may_wait_ = true; }
  void Show(const LocalScreen& screen) override;
  void SizeChanged() override { size_unknown_ = true; }
  void Bell() override;
  void Suspend() override;
  void Resume() override;
  void Shutdown() override;
  bool Gone() override;

 private:
  // Layout of the 25 rows on a terminal of the current size.
  struct Layout {
    int rows = 0, cols = 0;
    int main_shown = 0;  // rows of the main window that fit
    int main_first = 1;  // first screen row of the main window shown
    int status_shown = 0;
    // 24 rows (xterm's default): the main window whole, and in the status
    // line's place a note that the terminal is one row short.
    bool short_note = false;
    bool operator==(const Layout&) const = default;
  };
  Layout MakeLayout(const LocalScreen& screen) const;
  // The terminal row a screen row (1-based) is shown on, or -1.
  static int TerminalRow(const Layout& l, int screen_row);
  void CheckSize();
  void InitColours();
  void Draw(int y, int x, const Cell& cell);
  void Decode(const std::vector<KeyEvent>& events);
  // Curses' first endwin(), sent nowhere (see Open).
  void QuietEndwin();
  // Acts on a SIGTSTP: the terminal given back, the door stopped, and the
  // terminal taken again when it continues.
  void StopIfAsked();
  // Gives back whatever Open took: curses, the copies of the descriptors,
  // the terminal's mode and the locale.
  void Release();

  int in_fd_, out_fd_;
  platform::TerminalMode in_mode_;
  std::optional<platform::TerminalMode> out_mode_;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::string saved_locale_;
  bool locale_changed_ = false;
  bool utf8_ = false;
  bool suspended_ = false;
  bool gone_ = false;
  int colour_mode_ = 0;  // 16, 8 or 0 (none)
  std::array<wchar_t, 256> glyphs_{};
  std::array<char, 256> acs_{};  // the ACS letter drawn instead, or 0
  std::deque<std::string> pending_;
  bool keys_may_wait_ = true;  // the keyboard may have sent something unread
  bool size_unknown_ = true;   // the terminal's size is to be asked
  struct sigaction tstp_before_ {};
  bool tstp_installed_ = false;

  // What the terminal shows now.
  std::array<Cell, kScreenCells> shown_{};
  uint64_t shown_generation_ = 0;
  Layout shown_layout_;
  bool full_redraw_ = true;
  int cursor_visibility_ = -1;
};

bool CursesConsole::Open(const std::string& term) {
  if (!platform::IsTerminal(in_fd_) || !platform::IsTerminal(out_fd_)) return false;

  // The sysop's locale says what the terminal shows: the glyphs of code
  // page 437 in UTF-8, and otherwise the terminal's own line drawing (a
  // door started with LANG=C, or on a terminal that is not UTF-8).
  if (const char* old = std::setlocale(LC_CTYPE, nullptr)) saved_locale_ = old;
  locale_changed_ = true;
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  // Curses gets copies of the descriptors, closed again at the end.
  auto open_copy = [](int fd, const char* mode) -> FILE* {
    int copy = ::dup(fd);
    if (copy < 0) return nullptr;
    FILE* f = ::fdopen(copy, mode);
    if (!f) ::close(copy);
    return f;
  };
  // The terminal's description first: an unknown type or one that cannot
  // place its cursor gets no view (asking curses itself to start on an
  // unknown type leaks what it set up).
  if (!Describes(term)) {
    Release();
    return false;
  }
  in_ = open_copy(in_fd_, "r");
  out_ = open_copy(out_fd_, "w");
  if (!in_ || !out_) {
    Release();
    return false;
  }

  struct sigaction before[std::size(kDoorSignals)];
  for (size_t i = 0; i < std::size(kDoorSignals); ++i)
    ::sigaction(kDoorSignals[i], nullptr, &before[i]);
  // SIGTSTP left to its default is handled here (AskToStop); one that the
  // door was started with ignored, or handled, stays as it is.
  ::sigaction(SIGTSTP, nullptr, &tstp_before_);
  if (tstp_before_.sa_handler == SIG_DFL && !(tstp_before_.sa_flags & SA_SIGINFO)) {
    struct sigaction ask {};
    ask.sa_handler = AskToStop;
    sigemptyset(&ask.sa_mask);
    ask.sa_flags = SA_RESTART;
    tstp_installed_ = ::sigaction(SIGTSTP, &ask, nullptr) == 0;
  }
  screen_ = ::newterm(term.empty() ? nullptr : term.c_str(), out_, in_);
  for (size_t i = 0; i < std::size(kDoorSignals); ++i)
    ::sigaction(kDoorSignals[i], &before[i], nullptr);
  if (!screen_) {
    Release();
    return false;
  }
  ::set_term(screen_);
  QuietEndwin();
  ::raw();  // the sysop's ^C and ^Z are keys, not signals
  ::noecho();
  ::nonl();
  ::set_escdelay(25);
  ::typeahead(-1);  // never leave a redraw half done because a key came
  ::nodelay(stdscr, TRUE);
  ::keypad(stdscr, TRUE);
  ::intrflush(stdscr, FALSE);
  ::scrollok(stdscr, FALSE);
  ::idlok(stdscr, TRUE);
  ::leaveok(stdscr, FALSE);
  InitColours();

  // Each byte as its Unicode glyph where the locale can show it in one
  // column; else as the terminal's own line drawing (ACS: single lines for
  // the double ones, shades, blocks and the few signs it has); else as a
  // letter (the suits) or '?'.
  for (int b = 0; b < 256; ++b) {
    char32_t u = Cp437ToUnicode(static_cast<unsigned char>(b));
    wchar_t w = static_cast<wchar_t>(u);
    char encoded[MB_LEN_MAX];
    std::mbstate_t state{};
    bool shown = (u >= 0x20 && u < 0x7F) ||
                 (::wcwidth(w) == 1 && std::wcrtomb(encoded, w, &state) != static_cast<size_t>(-1));
    acs_[b] = shown ? 0 : AcsLetter(static_cast<unsigned char>(b));
    glyphs_[b] = shown ? w : acs_[b] ? L' ' : static_cast<wchar_t>(AsciiStandIn(b));
  }
  full_redraw_ = true;
  return true;
}

// Pair n is background * 16 + foreground (or * 8 with eight colours), and
// pair 0, which curses keeps for itself, is made black on black to match.
void CursesConsole::InitColours() {
  colour_mode_ = 0;
  if (!::has_colors() || ::start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 8 * 16) {
    colour_mode_ = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    colour_mode_ = 8;
  } else {
    return;
  }
  ::assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < colour_mode_; ++fg)
      if (bg != 0 || fg != 0)
        ::init_pair(static_cast<short>(bg * colour_mode_ + fg),
                    static_cast<short>(kPcToCurses[fg & 7] + (fg & 8)), kPcToCurses[bg]);
}

// Until curses has been through endwin() and back, it flushes its output at
// every cursor movement: an update of three cells went out in four writes.
// So right after newterm() what it has queued for the terminal (the start
// of the alternate screen and its modes) is sent, and one endwin() and
// refresh are made with their output sent to /dev/null (the terminal's mode
// is not touched either: curses sets it through the same descriptor). The
// terminal gets the same bytes as it would have, and every later update
// goes out in one write.
void CursesConsole::QuietEndwin() {
  ::delay_output(0);  // flushes what newterm queued
  const int fd = ::fileno(out_);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int saved = ::dup(fd);
  if (null >= 0 && saved >= 0 && ::dup2(null, fd) == fd) {
    ::endwin();
    ::doupdate();
    ::dup2(saved, fd);
  }
  if (saved >= 0) ::close(saved);
  if (null >= 0) ::close(null);
  ::clearok(curscr, TRUE);  // the terminal has not been cleared yet
}

void CursesConsole::StopIfAsked() {
  if (!g_stop_asked || !tstp_installed_) return;
  g_stop_asked = 0;
  Suspend();
  struct sigaction stop {
  }, ask{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &ask);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  ::sigaction(SIGTSTP, &ask, nullptr);
  Resume();
}

void CursesConsole::TakeKeys() {
  if (!screen_ || suspended_) return;
  StopIfAsked();
  if (!keys_may_wait_ || suspended_) return;
  keys_may_wait_ = false;
  // Take everything that has come, so that an ESC and what follows it in
  // the same burst are seen together (Alt + letter, unknown sequences).
  std::vector<KeyEvent> events;
  wint_t code = 0;
  for (int rc; (rc = ::wget_wch(stdscr, &code)) != ERR;) {
    if (rc == KEY_CODE_YES && code == KEY_RESIZE) {
      full_redraw_ = true;
      continue;
    }
    events.push_back({rc == KEY_CODE_YES, code});
  }
  Decode(events);
}

std::string CursesConsole::ReadKey() {
  if (pending_.empty()) TakeKeys();
  if (pending_.empty()) return "";
  std::string key = std::move(pending_.front());
  pending_.pop_front();
  return key;
}

void CursesConsole::Decode(const std::vector<KeyEvent>& events) {
  for (std::string& key : DecodeLocalKeys(events, utf8_)) pending_.push_back(std::move(key));
}

void CursesConsole::CheckSize() {
  struct winsize ws {};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row != LINES || ws.ws_col != COLS) {
    ::resizeterm(ws.ws_row, ws.ws_col);
    full_redraw_ = true;
  }
}

CursesConsole::Layout CursesConsole::MakeLayout(const LocalScreen& screen) const {
  Layout l;
  l.rows = LINES;
  l.cols = COLS;
  if (l.rows == kScreenRows - 1) {
    l.main_shown = 23;
    l.short_note = true;
    return l;
  }
  l.status_shown = std::min(2, l.rows);
  l.main_shown = std::clamp(l.rows - 2, 0, 23);
  if (l.main_shown < 23 && l.main_shown > 0) {
    // Too few rows: the status line keeps the last two, the main window
    // shows what fits above, following the cursor when it is further down.
    int r = screen.CursorRow();
    if (r >= 1 && r <= 23 && r >= l.main_shown + 1) l.main_first = r - l.main_shown + 1;
  }
  return l;
}

int CursesConsole::TerminalRow(const Layout& l, int screen_row) {
  if (screen_row >= 24) {
    int y = l.rows >= 25 ? screen_row - 1 : l.rows - l.status_shown + (screen_row - 24);
    return (y >= 0 && y < l.rows && screen_row - 24 < l.status_shown) ? y : -1;
  }
  int y = screen_row - l.main_first;
  return (y >= 0 && y < l.main_shown) ? y : -1;
}

void CursesConsole::Draw(int y, int x, const Cell& cell) {
  int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  attr_t a = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  wchar_t glyph = glyphs_[cell.ch];
  if (colour_mode_ == 16) {
    pair = static_cast<short>(bg * 16 + fg);
  } else {
    if (fg & 8) a |= A_BOLD;
    if (colour_mode_ == 8) {
      pair = static_cast<short>(bg * 8 + (fg & 7));
    } else {
      if (bg != 0) a |= A_REVERSE;
      if ((cell.attr & 0x7F) == 0) glyph = L' ';  // black on black
    }
  }
  if (char dec = acs_[cell.ch]) {
    ::mvwaddch(stdscr, y, x, NCURSES_ACS(dec) | a | static_cast<chtype>(::COLOR_PAIR(pair)));
    return;
  }
  wchar_t text[2] = {glyph, 0};
  cchar_t cc;
  ::setcchar(&cc, text, a, pair, nullptr);
  ::mvwadd_wch(stdscr, y, x, &cc);  // ERR in the corner cell, which is still drawn
}

void CursesConsole::Show(const LocalScreen& screen) {
  if (!screen_ || suspended_) return;
  StopIfAsked();
  if (size_unknown_) {
    size_unknown_ = false;
    CheckSize();
  }
  Layout layout = MakeLayout(screen);
  if (!(layout == shown_layout_)) full_redraw_ = true;
  if (!full_redraw_ && screen.Generation() == shown_generation_) return;

  if (full_redraw_) ::werase(stdscr);  // the terminal is cleared only when the layout changed
  const auto& cells = screen.Cells();
  const int cols = std::min(kScreenCols, layout.cols);
  for (int row = 1; row <= kScreenRows; ++row) {
    int y = TerminalRow(layout, row);
    if (y < 0) continue;
    for (int col = 0; col < cols; ++col) {
      const int i = (row - 1) * kScreenCols + col;
      if (full_redraw_ || !(cells[i] == shown_[i])) Draw(y, col, cells[i]);
    }
  }
  if (full_redraw_ && layout.short_note) {
    std::string note(kShortNote);
    note.resize(static_cast<size_t>(std::min(kScreenCols, layout.cols) - 1), ' ');
    for (size_t x = 0; x < note.size(); ++x)
      Draw(layout.rows - 1, static_cast<int>(x),
           {static_cast<unsigned char>(note[x]), static_cast<unsigned char>(0x70)});
  }
  shown_ = cells;
  shown_generation_ = screen.Generation();
  shown_layout_ = layout;
  full_redraw_ = false;

  int y = TerminalRow(layout, screen.CursorRow());
  int x = screen.CursorCol() - 1;
  bool visible = screen.CursorVisible() && y >= 0 && x >= 0 && x < layout.cols;
  if (visible) ::wmove(stdscr, y, x);
  if (cursor_visibility_ != (visible ? 1 : 0)) {
    ::curs_set(visible ? 1 : 0);
    cursor_visibility_ = visible ? 1 : 0;
  }
  ::wnoutrefresh(stdscr);
  ::doupdate();
}

void CursesConsole::Bell() {
  if (screen_ && !suspended_) ::beep();
}

void CursesConsole::Suspend() {
  if (!screen_ || suspended_) return;
  ::def_prog_mode();
  ::curs_set(1);
  ::endwin();
  suspended_ = true;
}

void CursesConsole::Resume() {
  if (!screen_ || !suspended_) return;
  ::reset_prog_mode();
  suspended_ = false;
  // The shell has written over the terminal: paint everything again.
  ::clearok(curscr, TRUE);
  cursor_visibility_ = -1;
  full_redraw_ = true;
  keys_may_wait_ = size_unknown_ = true;
  ::wrefresh(stdscr);
}

void CursesConsole::Shutdown() {
  if (screen_) Release();
}

bool CursesConsole::Gone() {
  if (gone_ || !screen_) return gone_;
  if (!platform::TerminalHungUp(in_fd_) &&
      (out_fd_ == in_fd_ || !platform::TerminalHungUp(out_fd_)))
    return false;
  gone_ = true;
  // Curses is let go without a word to the terminal (no endwin, no mode
  // put back), and what its output buffer still holds is dropped.
  in_mode_.Forget();
  if (out_mode_) out_mode_->Forget();
  if (out_) ::__fpurge(out_);
  Release();
  return true;
}

void CursesConsole::Release() {
  if (screen_) {
    ::set_term(screen_);
    if (!suspended_ && !gone_) {
      ::curs_set(1);
      ::endwin();
    }
    ::delscreen(screen_);
    screen_ = nullptr;
    // Exactly the mode the terminal had before curses began.
    in_mode_.Restore();
    if (out_mode_) out_mode_->Restore();
  }
  if (in_) std::fclose(in_);
  if (out_) std::fclose(out_);
  in_ = out_ = nullptr;
  if (locale_changed_) std::setlocale(LC_CTYPE, saved_locale_.c_str());
  locale_changed_ = false;
  if (tstp_installed_) ::sigaction(SIGTSTP, &tstp_before_, nullptr);
  tstp_installed_ = false;
  pending_.clear();
}

}  // namespace

std::unique_ptr<LocalConsole> MakeNullConsole() {
  return std::make_unique<NullConsole>();
}

std::unique_ptr<LocalConsole> MakeCursesConsoleOn(int in_fd, int out_fd, const std::string& term) {
  auto console = std::make_unique<CursesConsole>(in_fd, out_fd);
  if (!console->Open(term)) return nullptr;
  return console;
}

std::unique_ptr<LocalConsole> MakeCursesConsole() {
  return MakeCursesConsoleOn(0, 1);
}

}  // namespace drivers
