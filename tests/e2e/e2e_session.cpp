// The end-to-end harness: a pty, a socketpair and libvterm around the built
// program.
#include "tests/e2e/e2e_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drivers/cp437.h"
#include "gtest/gtest.h"
#include "text/text_helpers.h"

namespace e2e {

namespace {

// Seconds on the steady clock, so a change of the wall clock moves no deadline. The starting point
// is arbitrary: only the difference between two calls means anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Pump reads a descriptor until nothing more comes, so one left blocking would hang the test
// there. The flags are read first so that the others stay as they are.
void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}
// The child gets its ends through dup2 in Start, which clears this flag on the copy. A harness end
// that leaked into the program would keep a line open after HangUp had closed it here.
void SetCloseOnExec(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// ANSI colour numbers (red before blue) to PC colours (blue before red).
int PcFromAnsi(int idx) {
  // The map swaps bit 0 and bit 2, and the bright bit (8) is added back unchanged: ANSI 1, red,
  // gives 4, and 9, light red, gives 12.
  static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[idx & 7] + (idx & 8);
}

// A TCP connection on the loopback address: `caller` the connecting end,
// `door` the accepted one. False, with a failure, when it cannot be made.
bool ConnectLoopback(int& caller, int& door) {
  caller = door = -1;
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `addr` is still 0, so bind picks a free one and getsockname writes it back for the
  // connect below.
  socklen_t len = sizeof addr;
  bool ok = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  if (ok) {
    caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // One thread can make both ends because the kernel completes the connection into the listen
    // backlog, before accept4 is called.
    ok = caller >= 0 && ::connect(caller, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  }
  if (ok) {
    door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ok = door >= 0;
  }
  if (!ok) {
    ADD_FAILURE() << "loopback connection: " << std::strerror(errno);
    // accept4 is the last step that can fail, so `door` is still -1 here and only `caller` may
    // need closing.
    if (caller >= 0) ::close(caller);
    caller = -1;
  }
  if (listener >= 0) ::close(listener);
  return ok;
}

// A connection to 127.0.0.1:`port`, made again until something accepts
// there (a listener still starting) or `seconds` have passed; -1 then.
int DialLoopback(int port, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // A fresh socket for each try, because the state of one whose connect has failed is
    // unspecified.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    // Looked at after the try, so that at least one is made even when `seconds` is 0.
    if (std::chrono::steady_clock::now() >= until) return -1;
    ::usleep(20000);
  }
}

// Telnet command bytes.
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

}  // namespace

// An unreadable file fails the test but still returns an empty text, so the caller runs on. The
// path is relative to the source tree the build was configured with.
std::string SourceFile(const std::string& relative_path) {
  std::ifstream in(std::string(CARDIX_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << relative_path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing file and an empty one both give "". Session::FileText tells the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes one shell word. Nothing can be escaped inside single quotes, so a quote closes the word,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the command through the shell and returns its standard output; standard error is not
// captured. `status` is the exit code, or -1 when the command could not be run or was ended by a
// signal.
std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  // Read to the end before pclose, which would otherwise close the pipe on a command that is still
  // writing.
  for (size_t n; (n = ::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int raw = ::pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// ---- Terminal ----

struct TerminalHooks {
  // libvterm calls this with what the terminal sends to the program: the bytes of a key pressed in
  // PressKey and the answers to queries. They gather in reply_ until TakeReply.
  static void Output(const char* s, size_t len, void* user) {
    static_cast<Terminal*>(user)->reply_.append(s, len);
  }
  static int TermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<Terminal*>(user)->cursor_visible_ = value->boolean;
    return 1;
  }
};

namespace {
// The callbacks are given by position. The unused ones are null because the screen is read back
// cell by cell in CellAt, not followed through change notices.
const VTermScreenCallbacks kScreenCallbacks = {nullptr, nullptr, nullptr, &TerminalHooks::TermProp,
                                               nullptr, nullptr, nullptr, nullptr};
}  // namespace

// `this` is handed to libvterm as the callbacks' user pointer, so a Terminal must stay at one
// address for its whole life. Session holds its terminals by unique_ptr.
Terminal::Terminal(Kind kind, bool telnet, int rows, int cols)
    : kind_(kind), telnet_(telnet), rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  // UTF-8 for all kinds, code page 437 included, because Translate has turned those bytes into
  // UTF-8 before libvterm sees them.
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalHooks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset below, so that the properties the reset establishes reach TermProp too.
  // libvterm wants a screen reset once before it is used.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Bold with one of the eight colours gives its light form, as on a PC.
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
}

// This frees the screen and the state as well; they belong to vt_ and must not be freed on their
// own.
Terminal::~Terminal() {
  vterm_free(vt_);
}

// The caller's side: what a BBS terminal does before it draws. Telnet
// commands go; FF clears the screen and homes the cursor; in code page 437
// every byte but the six controls a BBS terminal acts on is a glyph.
std::string Terminal::Translate(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (telnet_) {
      // In this switch `break` lets the byte through to be drawn and `continue` swallows it. The
      // state is a member, so a command cut between two reads goes on in the next. FF FB 01 41
      // goes through kIac and kOption back to kData, and only the 41, "A", is drawn.
      switch (telnet_state_) {
        case TelnetState::kData:
          if (b == kIac) {
            telnet_state_ = TelnetState::kIac;
            continue;
          }
          break;
        case TelnetState::kIac:
          if (b == kIac) {
            telnet_state_ = TelnetState::kData;
            break;  // a doubled 0xFF is one data byte
          }
          // WILL, WONT, DO and DONT (251 to 254) are followed by one option byte and SB by a whole
          // block. Any other command ends with this byte.
          telnet_state_ = b == kSb                     ? TelnetState::kSub
                          : (b >= kWill && b <= kDont) ? TelnetState::kOption
                                                       : TelnetState::kData;
          continue;
        case TelnetState::kOption:
          telnet_state_ = TelnetState::kData;
          continue;
        case TelnetState::kSub:
          if (b == kIac) telnet_state_ = TelnetState::kSubIac;
          continue;
        case TelnetState::kSubIac:
          // Only IAC SE ends the block. After IAC and anything else, a doubled 0xFF included, the
          // block goes on.
          telnet_state_ = b == kSe ? TelnetState::kData : TelnetState::kSub;
          continue;
      }
    }
    if (kind_ == Kind::kXterm) {
      out += static_cast<char>(b);
      continue;
    }
    if (b == 12) {
      // Both sequences are needed: clearing the screen leaves the cursor where it was.
      out += "\x1b[2J\x1b[H";
    } else if (b == 0) {
      // NUL is padding
    } else if (kind_ == Kind::kBbsUtf8 || b == 7 || b == 8 || b == 10 || b == 13 || b == 27 ||
               (b >= 32 && b < 127)) {
      out += static_cast<char>(b);
    } else {
      // One byte can grow to three here: 196, the horizontal line, is U+2500 and becomes E2 94 80.
      drivers::AppendUtf8(out, drivers::Cp437ToUnicode(b));
    }
  }
  return out;
}

void Terminal::Feed(const std::string& bytes) {
  // raw_ keeps the bytes as they came, Telnet commands and all, for WaitForOutput and
  // WaitForMoreOutput.
  raw_ += bytes;
  // The tail held back last time is already translated, so it goes in front of the new text and
  // not through Translate again.
  std::string text = utf8_tail_ + Translate(bytes);
  utf8_tail_.clear();
  // A sequence cut at the end of this read waits for the rest.
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    unsigned char b = static_cast<unsigned char>(text[text.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // The length the lead byte promises. With a text ending in E2 94, the first look finds the
    // continuation byte 94 and the second finds E2: three bytes promised, two present, so both are
    // held back. An unfinished sequence has at most three bytes, hence the loop's limit.
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length > back) {
      utf8_tail_ = text.substr(text.size() - back);
      text.resize(text.size() - back);
    }
    break;
  }
  vterm_input_write(vt_, text.data(), text.size());
  vterm_screen_flush_damage(screen_);
}

// Hands the gathered bytes over and leaves reply_ empty, so that no answer is sent twice.
std::string Terminal::TakeReply() {
  std::string r;
  r.swap(reply_);
  return r;
}

// Sends nothing itself. libvterm encodes the key for the modes the program has set, and the result
// lands in reply_, where Session::TypeKey fetches it.
void Terminal::PressKey(Key key) {
  switch (key) {
    case Key::kEnter:
      vterm_keyboard_key(vt_, VTERM_KEY_ENTER, VTERM_MOD_NONE);
      break;
    case Key::kBackspace:
      vterm_keyboard_key(vt_, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE);
      break;
    case Key::kEscape:
      vterm_keyboard_key(vt_, VTERM_KEY_ESCAPE, VTERM_MOD_NONE);
      break;
    case Key::kUp:
      vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
      break;
    case Key::kDown:
      vterm_keyboard_key(vt_, VTERM_KEY_DOWN, VTERM_MOD_NONE);
      break;
    case Key::kLeft:
      vterm_keyboard_key(vt_, VTERM_KEY_LEFT, VTERM_MOD_NONE);
      break;
    case Key::kRight:
      vterm_keyboard_key(vt_, VTERM_KEY_RIGHT, VTERM_MOD_NONE);
      break;
    default: {
      // Every key not named above is taken for a function key, numbered by its distance from kF1:
      // kF1 gives 1 and the second enumerator after it gives 3. The function keys must therefore
      // stay consecutive in the enum.
      int n = static_cast<int>(key) - static_cast<int>(Key::kF1) + 1;
      vterm_keyboard_key(vt_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), VTERM_MOD_NONE);
    }
  }
}

Cell Terminal::CellAt(int row, int col) const {
  Cell cell;
  VTermScreenCell c;
  // Rows and columns count from 1 here and from 0 in libvterm. A place outside the screen gives a
  // default cell holding a blank, not a failure.
  if (row < 1 || row > rows_ || col < 1 || col > cols_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) {
    cell.text = " ";
    return cell;
  }
  cell.text.clear();
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
    drivers::AppendUtf8(cell.text, c.chars[i]);
  // A cell never written to holds no characters. It must still yield a blank, or the texts of
  // TextAt and RowText would lose their columns.
  if (cell.text.empty()) cell.text = " ";
  cell.bold = c.attrs.bold;
  cell.blink = c.attrs.blink;
  cell.reverse = c.attrs.reverse;
  // A BBS terminal has definite default colours: 7 on 0, and 15 when bold, which is handled here
  // because the light form set in the constructor concerns the eight indexed colours. An xterm's
  // defaults are its user's choice, hence -1. A colour outside the first sixteen has no PC number
  // and gives -2.
  bool pc = kind_ != Kind::kXterm;
  if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg))
    cell.fg = pc ? (cell.bold ? 15 : 7) : -1;
  else if (VTERM_COLOR_IS_INDEXED(&c.fg) && c.fg.indexed.idx < 16)
    cell.fg = PcFromAnsi(c.fg.indexed.idx);
  else
    cell.fg = -2;
  if (VTERM_COLOR_IS_DEFAULT_BG(&c.bg))
    cell.bg = pc ? 0 : -1;
  else if (VTERM_COLOR_IS_INDEXED(&c.bg) && c.bg.indexed.idx < 16)
    cell.bg = PcFromAnsi(c.bg.indexed.idx);
  else
    cell.bg = -2;
  return cell;
}

// `length` counts columns and stops at the right edge. The result is UTF-8, so it can have more
// bytes than columns.
std::string Terminal::TextAt(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length && c <= cols_; ++c) text += CellAt(row, c).text;
  return text;
}

std::string Terminal::RowText(int row) const {
  return TextAt(row, 1, cols_);
}

// Looks at one row at a time: a text that wraps from one row to the next is not found.
bool Terminal::Contains(const std::string& text) const {
  for (int row = 1; row <= rows_; ++row)
    if (RowText(row).find(text) != std::string::npos) return true;
  return false;
}

std::pair<int, int> Terminal::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

std::string Terminal::Dump() const {
  std::string dump;
  for (int row = 1; row <= rows_; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", row);
    dump += label + RowText(row) + "|\n";
  }
  auto [r, c] = Cursor();
  dump += "cursor " + std::to_string(r) + "," + std::to_string(c) + "\n";
  return dump;
}

// ---- Session ----

int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Stays -1 unless both bind and getsockname succeed. Port 0 in `addr` asks the kernel to choose.
  int port = -1;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  // Closed so that the program can bind the number itself. The socket never listened or connected,
  // so no old connection keeps the port busy.
  if (fd >= 0) ::close(fd);
  if (port < 0) ADD_FAILURE() << "no free loopback port: " << std::strerror(errno);
  return port;
}

// A single try, unlike the overload with a time limit, and no test failure when it is refused:
// LoopbackAccepts uses it to ask whether anybody listens.
int DialLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Makes a real connection and drops it at once, so the listener sees a caller who hangs up without
// a word.
bool LoopbackAccepts(int port) {
  int fd = DialLoopback(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Goes in a fixed order: directory and files, the pty and the other lines, arguments and
// environment, fork, dialling, terminals. When a step fails it records a test failure and returns
// the session as far as it got, never null; the destructor releases what was opened.
std::unique_ptr<Session> Session::Start(const std::vector<std::string>& args,
                                        const Options& options) {
  std::unique_ptr<Session> s(new Session());
  s->line_ = options.line;

  if (!options.work_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.work_dir, ec);
    if (ec) {
      ADD_FAILURE() << "cannot make " << options.work_dir << ": " << ec.message();
      return s;
    }
    s->dir_ = options.work_dir;
    // A directory given by the caller outlives the session, so that several sessions can work on
    // the same files one after another.
    s->keep_dir_ = true;
  } else {
    // An array and not a pointer to a literal: mkdtemp writes the real name over the X's.
    char dir[] = "/tmp/cardix-e2e-XXXXXX";
    if (!::mkdtemp(dir)) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return s;
    }
    s->dir_ = dir;
  }
  for (const auto& [name, bytes] : options.files) {
    // A name with a slash is made in its sub-directory.
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(s->dir_ + "/" + name).parent_path(),
                                        made);
    std::ofstream out(s->dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }
  for (const std::string& name : options.executables) {
    std::error_code ec;
    // Replaces the mode with 0750, since a file written through ofstream is not executable.
    std::filesystem::permissions(s->dir_ + "/" + name,
                                 std::filesystem::perms::owner_all |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec,
                                 ec);
    if (ec) ADD_FAILURE() << "chmod " << name << ": " << ec.message();
  }

  struct winsize size {};
  // The same size as LINES and COLUMNS below, so that a program gets one answer whether it asks
  // the pty or the environment.
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&s->master_, &s->slave_, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return s;
  }
  // The harness keeps the slave end open as well as the master: InputDrained and ModesNow ask it,
  // and it keeps the pty readable after the program has gone.
  SetCloseOnExec(s->master_);
  SetCloseOnExec(s->slave_);
  SetNonBlocking(s->master_);
  ::tcgetattr(s->slave_, &s->modes_before_);

  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return s;
  }
  s->stderr_ = err_pipe[0];
  SetNonBlocking(s->stderr_);

  std::vector<std::string> argv_text = {options.program.empty() ? CARDIX_PROGRAM : options.program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // With a dial port the program does the listening, so there is no socket to hand over and the
  // connection is made after the fork.
  if (options.line == Line::kSocket && options.dial_port <= 0) {
    int pair[2];
    if (options.tcp) {
      if (!ConnectLoopback(pair[0], pair[1])) return s;
    } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      ADD_FAILURE() << "socketpair: " << std::strerror(errno);
      return s;
    }
    s->socket_ = pair[0];
    s->door_socket_ = pair[1];
    SetNonBlocking(s->socket_);
    // The number is the one the descriptor has in the child after dup2, not door_socket_'s number
    // in this process.
    if (options.socket_keyword) argv_text.push_back("SOCKET=" + std::to_string(kSocketFd));
  }
  if (options.line == Line::kSerial) {
    char path[128] = {};
    // The program opens this line itself by the path openpty fills in. The slave end stays open
    // here so that its modes and unread input can be looked at.
    if (::openpty(&s->modem_, &s->modem_slave_, path, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty (modem): " << std::strerror(errno);
      return s;
    }
    SetCloseOnExec(s->modem_);
    SetCloseOnExec(s->modem_slave_);
    SetNonBlocking(s->modem_);
    ::tcgetattr(s->modem_slave_, &s->modem_modes_before_);
    s->modem_path_ = path;
    argv_text.push_back("SERIAL=" + s->modem_path_);
  }

  // The whole environment is built here and execve passes nothing else, so the settings of the
  // shell that runs the tests do not leak in, apart from the sanitizer options fetched below.
  std::vector<std::string> env_text = {
      "TERM=xterm-256color", "LINES=25",     "COLUMNS=80", "HOME=" + s->dir_,
      "PATH=/usr/bin:/bin",  "LANG=C.UTF-8", "TZ=UTC",     "SHELL=/bin/sh",
  };
  if (!options.faketime.empty()) {
    env_text.push_back(std::string("LD_PRELOAD=") + CARDIX_FAKETIME_LIB);
    if (options.movable_clock) {
      s->clock_file_ = s->dir_ + "/.faketime";
      // The file has to be there before the program's first clock call, and clock_file_ has to be
      // set before SetFakeTime will write it.
      s->SetFakeTime(options.faketime);
      env_text.push_back("FAKETIME_TIMESTAMP_FILE=" + s->clock_file_);
    } else {
      env_text.push_back("FAKETIME=" + options.faketime);
    }
    // The monotonic clock stays real, so that waits measured on it last their true time. Without
    // the cache libfaketime looks at the time file on each clock call, and SetFakeTime takes
    // effect at once.
    env_text.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    env_text.push_back("FAKETIME_NO_CACHE=1");
  }
  // A sanitizer build runs its runtime after the preloaded libfaketime.
  std::string asan = "verify_asan_link_order=0";
  // Ours goes last because the later of two equal options wins.
  if (const char* outer = std::getenv("ASAN_OPTIONS")) asan = std::string(outer) + ":" + asan;
  env_text.push_back("ASAN_OPTIONS=" + asan);
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
    env_text.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  for (const std::string& entry : options.env) {
    // The name is taken with its "=", so that "LINES=" cannot match a longer name that begins the
    // same way. "TZ=EST5" replaces "TZ=UTC" and does not join it, as a second entry of the same
    // name might never be seen.
    std::string name = entry.substr(0, entry.find('=') + 1);
    auto same = std::find_if(env_text.begin(), env_text.end(), [&](const std::string& e) {
      return e.compare(0, name.size(), name) == 0;
    });
    if (same != env_text.end())
      *same = entry;
    else
      env_text.push_back(entry);
  }

  // These point into the strings of argv_text and env_text, which must not change from here on.
  // They are made before the fork because the child must not allocate memory.
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return s;
  }
  // setsid has to come first: only a session leader without a terminal can take the pty as its
  // controlling one, and that is what brings the program a SIGHUP when the master closes.
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::setsid();
    ::ioctl(s->slave_, TIOCSCTTY, 0);
    ::dup2(s->slave_, 0);
    ::dup2(s->slave_, 1);
    ::dup2(err_pipe[1], 2);
    if (s->door_socket_ >= 0) ::dup2(s->door_socket_, kSocketFd);
    if (::chdir(s->dir_.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    // Reached only when chdir or execve failed. The message goes down the standard error pipe and
    // shows up in Stderr(); 127 is the shell's code for a command that cannot be run.
    const char msg[] = "e2e: cannot start the program\n";
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  s->pid_ = pid;
  // Counts the quiet time of Settle from the start, so that a program that has not written yet is
  // not taken for a finished screen.
  s->last_output_ = Now();
  if (options.line == Line::kSocket && options.dial_port > 0) {
    s->dialled_ = true;
    s->socket_ = DialLoopback(options.dial_port, 10.0);
    if (s->socket_ < 0) {
      ADD_FAILURE() << "nothing accepts on 127.0.0.1:" << options.dial_port;
      return s;
    }
    // Sent while the socket is still blocking, so a short write is a real failure and not just a
    // full buffer. It becomes non-blocking only afterwards, for Pump.
    if (!options.dial_first.empty() &&
        ::write(s->socket_, options.dial_first.data(), options.dial_first.size()) !=
            static_cast<ssize_t>(options.dial_first.size()))
      ADD_FAILURE() << "the first bytes did not go: " << std::strerror(errno);
    SetNonBlocking(s->socket_);
  }

  // On a stdio line the pty is the caller's and there is no sysop side. On the others the pty is
  // the sysop's console, and a local line has no caller at all.
  bool pty_is_caller = options.line == Line::kStdio;
  // Without caller_utf8 the caller is a code page 437 terminal, whatever caller_xterm says.
  Terminal::Kind caller_kind = !options.caller_utf8   ? Terminal::Kind::kBbsCp437
                               : options.caller_xterm ? Terminal::Kind::kXterm
                                                      : Terminal::Kind::kBbsUtf8;
  if (pty_is_caller) {
    s->caller_ = std::make_unique<Terminal>(caller_kind);
  } else {
    s->sysop_ = std::make_unique<Terminal>(Terminal::Kind::kXterm);
    if (options.line == Line::kSocket)
      s->caller_ = std::make_unique<Terminal>(caller_kind, options.caller_telnet);
    if (options.line == Line::kSerial) s->caller_ = std::make_unique<Terminal>(caller_kind);
  }
  return s;
}

Session::~Session() {
  // The program is killed and waited for before the directory goes, so that it leaves no zombie
  // and writes no file while the tree is being removed.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  for (int fd : {master_, slave_, socket_, door_socket_, stderr_, modem_, modem_slave_})
    if (fd >= 0) ::close(fd);
  if (!dir_.empty() && !keep_dir_ && !std::getenv("CARDIX_E2E_KEEP")) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool Session::HasSide(Side side) const {
  return (side == Side::kSysop ? sysop_ : caller_) != nullptr;
}

// The player is the caller where there is one, and otherwise the sysop at the local console.
Side Session::PlayerSide() const {
  return caller_ ? Side::kCaller : Side::kSysop;
}

// Asking for a side the line lacks fails the test. Code for which a missing side is normal, such
// as Pump, looks at the pointers directly.
Terminal* Session::TerminalOf(Side side) {
  Terminal* t = side == Side::kSysop ? sysop_.get() : caller_.get();
  if (!t)
    ADD_FAILURE() << "this line has no " << (side == Side::kSysop ? "sysop" : "caller") << " side";
  return t;
}

// The master serves the sysop and also the caller of a stdio line. The result is -1 once that line
// has been closed.
int Session::InputFdOf(Side side) const {
  if (side == Side::kCaller && line_ == Line::kSocket) return socket_;
  if (side == Side::kCaller && line_ == Line::kSerial) return modem_;
  return master_;
}

// Pump sends the terminals' answers through Write, and Write calls Pump when the line is full, so
// the two can nest. Bytes for a line already closed are dropped without a failure.
void Session::Write(Side side, const std::string& bytes) {
  int fd = InputFdOf(side);
  if (fd < 0) return;
  std::string data;
  if (side == Side::kCaller && line_ == Line::kSocket) {
    for (char c : bytes) {
      data += c;
      if (static_cast<unsigned char>(c) == kIac) data += c;  // Telnet doubles 0xFF
    }
  } else {
    data = bytes;
  }
  double deadline = Now() + kTimeout;
  size_t done = 0;
  while (done < data.size() && Now() < deadline) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      Pump(20);  // the program reads as we read what it wrote
    }
  }
  if (done < data.size()) ADD_FAILURE() << "could not type " << data.size() - done << " bytes";
}

void Session::Type(const std::string& bytes) {
  Type(PlayerSide(), bytes);
}

void Session::Type(Side side, const std::string& bytes) {
  if (TerminalOf(side)) Write(side, bytes);
}

void Session::TypeKey(Key key) {
  TypeKey(PlayerSide(), key);
}

void Session::TypeKey(Side side, Key key) {
  Terminal* t = TerminalOf(side);
  if (!t) return;
  t->PressKey(key);
  // Goes through the terminal so that the program gets what its current modes call for: an arrow
  // key is sent differently in application cursor mode.
  Write(side, t->TakeReply());
}

void Session::HangUp() {
  // A reference, so that the -1 below lands in the member itself, and Pump, InputFdOf and the
  // destructor then pass over the closed line.
  int& fd = line_ == Line::kSocket ? socket_ : line_ == Line::kSerial ? modem_ : master_;
  if (line_ == Line::kLocal || fd < 0) return;
  // Takes in what the program had sent before the line is cut; after the close it could no longer
  // be read.
  Pump(0);
  ::close(fd);
  fd = -1;
}

// Closes the pty on any kind of line, where HangUp cuts the caller's. On a stdio line the two come
// to the same descriptor.
void Session::CloseTerminal() {
  if (master_ < 0) return;
  Pump(0);
  ::close(master_);
  master_ = -1;
}

bool Session::Signal(int sig) {
  // Pump also notices a program that has ended, so no signal goes to a pid that has already been
  // collected.
  Pump(0);
  if (pid_ <= 0 || exited_) return false;
  return ::kill(pid_, sig) == 0;
}

void Session::SetFakeTime(const std::string& when) {
  if (clock_file_.empty()) {
    ADD_FAILURE() << "SetFakeTime needs Options::movable_clock";
    return;
  }
  // Written beside and renamed, so that no clock call reads half a line.
  std::string part = clock_file_ + ".new";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << when << "\n";
  }
  if (::rename(part.c_str(), clock_file_.c_str()) != 0)
    ADD_FAILURE() << "cannot set the clock: " << std::strerror(errno);
}

// A child can be waited for only once: exited_ guards against a second time, and status_ keeps the
// result for WaitExit. Without `block`, waitpid returns 0 for a running program and nothing
// changes.
void Session::Reap(bool block) {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exited_ = true;
    status_ = status;
  }
}

// One turn of the harness: wait up to timeout_ms for output, read all there is, feed the
// terminals, send their answers, and look whether the program has ended. Nothing runs in the
// background, so the program's output is taken in only while a method here is pumping.
void Session::Pump(int timeout_ms) {
  struct Source {
    int fd;
    Terminal* terminal;  // null: standard error
  };
  std::vector<Source> sources;
  if (master_ >= 0)
    sources.push_back({master_, line_ == Line::kStdio ? caller_.get() : sysop_.get()});
  if (socket_ >= 0) sources.push_back({socket_, caller_.get()});
  if (modem_ >= 0) sources.push_back({modem_, caller_.get()});
  if (stderr_ >= 0) sources.push_back({stderr_, nullptr});
  std::vector<pollfd> fds;
  // Built in the order of `sources`, so that fds[i] and sources[i] belong together below.
  for (const Source& s : sources) fds.push_back({s.fd, POLLIN, 0});
  int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  if (ready > 0) {
    for (size_t i = 0; i < sources.size(); ++i) {
      // A hang-up is read too, because the last output may still be waiting behind it.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(sources[i].fd, buf, sizeof buf);
        // 0 is the end of the line and -1 mostly an empty one; either way this source is done for
        // the turn.
        if (n <= 0) break;
        if (sources[i].terminal) {
          sources[i].terminal->Feed(std::string(buf, static_cast<size_t>(n)));
          // Only what reaches a terminal counts as output for Settle and DrainBurst; standard
          // error does not.
          last_output_ = Now();
        } else {
          stderr_text_.append(buf, static_cast<size_t>(n));
        }
      }
    }
    // Answers the terminals owe the program (cursor reports and the like).
    for (Side side : {Side::kSysop, Side::kCaller}) {
      Terminal* t = side == Side::kSysop ? sysop_.get() : caller_.get();
      if (!t) continue;
      std::string reply = t->TakeReply();
      if (!reply.empty()) Write(side, reply);
    }
  }
  // Comes after the reading, so the program may have written its last bytes in between. That is
  // why the waiting methods pump once more after they see exited_.
  Reap(false);
}

// The rest of the burst a text came in: a screen reaches the terminal in
// several pieces (a curses refresh, a row at a time), and what a test looks
// at next may be in the piece after the one that held the text.
void Session::DrainBurst() {
  double until = Now() + 0.5;
  while (Now() < until && !exited_) {
    double before = last_output_;
    Pump(30);
    // A look of 30 ms that brought nothing ends the burst. The half second above is the limit for
    // a program that never pauses.
    if (last_output_ == before) return;
  }
}

bool Session::WaitForText(Side side, const std::string& text, double timeout) {
  Terminal* t = TerminalOf(side);
  if (!t) return false;
  double deadline = Now() + timeout;
  for (;;) {
    // Comes before the deadline is checked, so even a timeout of 0 pumps and looks once.
    Pump(0);
    if (t->Contains(text)) {
      DrainBurst();
      return true;
    }
    if (Now() >= deadline) return false;
    if (exited_) {
      Pump(0);
      return t->Contains(text);
    }
    Pump(50);
  }
}

// Searches the raw bytes since the session began, so it finds text that has been wiped from the
// screen, and also text sent long before the call.
bool Session::WaitForOutput(Side side, const std::string& bytes, double timeout) {
  Terminal* t = TerminalOf(side);
  if (!t) return false;
  double deadline = Now() + timeout;
  for (;;) {
    Pump(0);
    if (t->Raw().find(bytes) != std::string::npos) return true;
    if (Now() >= deadline || exited_) return t->Raw().find(bytes) != std::string::npos;
    Pump(50);
  }
}

// `size` is the length of Output taken before the step in question. Any byte beyond it counts,
// even a redraw that leaves the screen looking the same.
bool Session::WaitForMoreOutput(Side side, size_t size, double timeout) {
  Terminal* t = TerminalOf(side);
  if (!t) return false;
  double deadline = Now() + timeout;
  for (;;) {
    Pump(0);
    if (t->Raw().size() > size) return true;
    if (Now() >= deadline || exited_) return t->Raw().size() > size;
    Pump(50);
  }
}

// Asks the program's own ends how much typed input it has yet to read, through the copies the
// harness kept. A dialled connection has no such end here and is not looked at.
bool Session::InputDrained() const {
  int n = 0;
  if (slave_ >= 0 && ::ioctl(slave_, FIONREAD, &n) == 0 && n > 0) return false;
  if (door_socket_ >= 0 && ::ioctl(door_socket_, FIONREAD, &n) == 0 && n > 0) return false;
  if (modem_slave_ >= 0 && ::ioctl(modem_slave_, FIONREAD, &n) == 0 && n > 0) return false;
  return true;
}

namespace {

bool ProcessSleeps(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state letter stands two places after the parenthesis that closes the program's name. The
  // last one is sought because the name may contain one itself. In "123 (cardix) S 1" it is at 11
  // and the S at 13. A process that has gone gives an empty line and so false.
  size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
}

}  // namespace

bool Session::Sleeping() const {
  if (!ProcessSleeps(std::to_string(pid_))) return false;
  if (!dialled_) return true;
  // The door is the listener's child: it must sleep too.
  std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                         "/children");
  for (std::string child; children >> child;)
    if (!ProcessSleeps(child)) return false;
  return true;
}

bool Session::Settle(double quiet, double timeout) {
  double deadline = Now() + timeout;
  int calm = 0;  // consecutive looks that found the program waiting
  while (Now() < deadline) {
    Pump(20);
    if (exited_) return true;
    // All three must hold: the typed input is read, the process sleeps, and nothing has come for
    // `quiet` seconds. Sleep alone could also be a short pause while drawing.
    bool waiting = InputDrained() && Sleeping() && Now() - last_output_ >= quiet;
    calm = waiting ? calm + 1 : 0;
    // Three looks in a row, and a busy one starts the count again: waiting, waiting, busy, then
    // three waiting count 1, 2, 0, 1, 2, 3.
    if (calm >= 3) return true;
  }
  return false;
}

int Session::WaitExit(double timeout) {
  double deadline = Now() + timeout;
  while (!exited_ && Now() < deadline) Pump(50);
  if (!exited_) {
    ::kill(pid_, SIGKILL);
    // Waits for the killed program, so that no process outlives the call. The -1 tells this case
    // from an exit of the program's own.
    Reap(true);
    Pump(0);
    return -1;
  }
  Pump(0);  // what is left in the pipes
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // The shell's convention: ended by SIGHUP, signal 1, gives 129.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

Cell Session::CellAt(Side side, int row, int col) {
  Pump(0);
  Terminal* t = TerminalOf(side);
  return t ? t->CellAt(row, col) : Cell{};
}

std::string Session::RowText(Side side, int row) {
  Pump(0);
  Terminal* t = TerminalOf(side);
  return t ? t->RowText(row) : "";
}

std::string Session::TextAt(Side side, int row, int col, int length) {
  Pump(0);
  Terminal* t = TerminalOf(side);
  return t ? t->TextAt(row, col, length) : "";
}

// Colours are PC numbers as CellAt gives them, with its -1 and -2 for those without one. A length
// of 0 is true.
bool Session::SpanHasColours(Side side, int row, int col, int length, int fg, int bg) {
  for (int c = col; c < col + length; ++c) {
    Cell cell = CellAt(side, row, c);
    if (cell.fg != fg || cell.bg != bg) return false;
  }
  return true;
}

std::pair<int, int> Session::Cursor(Side side) {
  Pump(0);
  Terminal* t = TerminalOf(side);
  return t ? t->Cursor() : std::pair<int, int>{0, 0};
}

bool Session::CursorVisible(Side side) {
  Terminal* t = TerminalOf(side);
  return t && t->CursorVisible();
}

std::string Session::ScreenDump(Side side) {
  // Looks past TerminalOf, because a dump is mostly asked for inside a failure message and must
  // not add a failure of its own.
  Terminal* t = side == Side::kSysop ? sysop_.get() : caller_.get();
  if (!t) return "(no such side)\n";
  Pump(0);
  return std::string(side == Side::kSysop ? "sysop screen:\n" : "caller screen:\n") + t->Dump() +
         "stderr: " + stderr_text_ + "\n";
}

const std::string& Session::Output(Side side) {
  // Something lasting to refer to when the side is missing. The reference returned otherwise is to
  // the live buffer, which grows with every Pump, so a length to compare against has to be noted
  // at once.
  static const std::string kNone;
  Pump(0);
  Terminal* t = TerminalOf(side);
  return t ? t->Raw() : kNone;
}

const std::string& Session::Stderr() {
  Pump(0);
  return stderr_text_;
}

std::optional<std::string> Session::FileText(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Session::FileNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir_, ec))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order; sorting lets a test compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

// Four flag words and then the control characters, in hex with colons between, so that the modes
// before and after a run can be compared as text.
std::string Session::ModeText(const struct termios& t) {
  std::string text;
  char part[16];
  for (tcflag_t flag : {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag}) {
    std::snprintf(part, sizeof part, "%x:", static_cast<unsigned>(flag));
    text += part;
  }
  for (size_t i = 0; i < NCCS; ++i) {
    std::snprintf(part, sizeof part, i + 1 < NCCS ? "%x:" : "%x", static_cast<unsigned>(t.c_cc[i]));
    text += part;
  }
  return text;
}

// Modes belong to the pty and not to a descriptor, so this end shows what the program has set,
// even after it has exited.
std::string Session::ModemModesNow() const {
  struct termios t {};
  if (modem_slave_ < 0 || ::tcgetattr(modem_slave_, &t) != 0) return "(no pty)";
  return ModeText(t);
}

std::string Session::ModesNow() const {
  struct termios t {};
  if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return "(no pty)";
  return ModeText(t);
}

// ---- The game's files ----

std::string DoorSysFor(const std::string& name) {
  return "COM1:\n38400\n8\n1\nN\nY\nN\nY\nY\n" + name +
         "\nSpringfield, IL\n555-123-4567\n555-765-4321\nSECRET\n100\n12\n12/20/26\n3600\n60\nGR\n"
         "24\nN\n1,2,3\n1\n12/31/99\n7\nZ\n0\n0\n0\n9999\n";
}

std::string StoredName(const std::string& door_sys_name) {
  const size_t sp = door_sys_name.find(' ');
  if (sp == std::string::npos) return door_sys_name + " " + door_sys_name;
  // The first space is kept in both halves and one more is put between them, so "ALICE ADAMS" is
  // stored with three spaces. A name of one word is doubled: "ALICE ALICE".
  return door_sys_name.substr(0, sp + 1) + " " + door_sys_name.substr(sp);
}

std::string Padded25(const std::string& text) {
  std::string out = text.substr(0, 25);
  out.resize(25, ' ');
  return out;
}

namespace {

// Puts the bytes together lowest first, whatever the host's own order: 00 00 80 3F is 0x3F800000,
// or 1.0. The cast to unsigned char keeps a byte above 127 from spreading its sign over the higher
// bits.
float SingleAt(const std::string& b, size_t at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return std::bit_cast<float>(bits);
}

void PutSingle(std::string& out, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

std::string Field(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::vector<DataRecord> ParseDataFile(const std::string& bytes) {
  EXPECT_EQ(bytes.size(), 4283u) << "CARDIX.DAT";
  std::string file = bytes;
  // A file of the wrong size has already failed the test; the blanks only keep the substr calls
  // below within bounds.
  if (file.size() < 4283) file.resize(4283, ' ');
  std::vector<DataRecord> records(51);
  for (size_t k = 1; k <= 50; ++k) {
    // Record k starts at 84k - 1: the first at 83, the fiftieth at 4199, ending at 4283, the size
    // checked above. Element 0 stays unused, so that the index is the record's number.
    const std::string b = file.substr(84 * k - 1, 84);
    records[k] = {b.substr(0, 25), b.substr(25, 10), SingleAt(b, 35),
                  SingleAt(b, 39), b.substr(43, 10), b.substr(53, 31)};
  }
  return records;
}

std::string DataFileBytes(const std::vector<DataRecord>& records) {
  // The 83 bytes ahead of record 1; with 50 records of 84 they make 4283. Records the caller did
  // not give are written as default ones, so the size never varies.
  std::string out(83, '\0');
  for (size_t k = 1; k <= 50; ++k) {
    const DataRecord r = k < records.size() ? records[k] : DataRecord{};
    out += Field(r.name, 25) + Field(r.last_on, 10);
    PutSingle(out, r.total);
    PutSingle(out, r.best);
    out += Field(r.start, 10) + Field(r.marks, 31);
  }
  return out;
}

// One character per day of a 31-day row: '0' for a day of the month, '1' beyond its end, '2' for a
// day played. DayMarks(30, {1, 3}) gives "202", 27 zeros and a '1'. `days` must be 0 to 31 and
// each day played 1 to 31.
std::string DayMarks(int days, std::initializer_list<int> played) {
  std::string m = std::string(static_cast<size_t>(days), '0') +
                  std::string(static_cast<size_t>(31 - days), '1');
  for (int d : played) m[static_cast<size_t>(d - 1)] = '2';
  return m;
}

// ---- SharedDir ----

SharedDir::SharedDir(const std::string& name)
    : path_("/tmp/cardix-e2e-" + name + "-" + std::to_string(::getpid())) {
  std::error_code ec;
  // The process id in the name keeps test programs running side by side apart. Something left by
  // an earlier process with the same id is cleared first.
  std::filesystem::remove_all(path_, ec);
  std::filesystem::create_directories(path_, ec);
  if (ec) ADD_FAILURE() << "cannot make " << path_ << ": " << ec.message();
}

SharedDir::~SharedDir() {
  if (std::getenv("CARDIX_E2E_KEEP")) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string SharedDir::Read(const std::string& name) const {
  return ReadFile(path_ + "/" + name);
}

// ---- Player ----

namespace {

// Where the game draws board position p (1..16): the first line of the card
// at this row, its margin blank at this column, the face from the next.
constexpr int kBoardRow[5] = {0, 3, 8, 13, 18};
constexpr int kBoardCol[5] = {0, 4, 13, 22, 31};

}  // namespace

Player::Player(Session& session, int day, int month, double settle)
    : s_(session), day_(day), month_(month), settle_(settle) {}

bool Player::Expect(const std::string& text, double timeout) {
  if (!s_.WaitForText(text, timeout)) {
    ADD_FAILURE() << "no \"" << text << "\" on the screen\n" << s_.ScreenDump(s_.PlayerSide());
    return false;
  }
  // Waits until the program is ready for input again, so that the next key is not typed into a
  // half-drawn screen.
  if (!s_.Settle(settle_)) {
    ADD_FAILURE() << "the program did not settle after \"" << text << "\"\n"
                  << s_.ScreenDump(s_.PlayerSide());
    return false;
  }
  return true;
}

// For text that may be overwritten before a look at the screen could catch it: it searches what
// was sent and does not wait for the program to settle.
bool Player::Sent(const std::string& text, double timeout) {
  if (s_.WaitForOutput(s_.PlayerSide(), text, timeout)) return true;
  ADD_FAILURE() << "\"" << text << "\" was never sent\n" << s_.ScreenDump(s_.PlayerSide());
  return false;
}

bool Player::Key(const std::string& keys) {
  const Side side = s_.PlayerSide();
  // Noted before typing. Taken afterwards, it could already include a quick answer, and the wait
  // would then be for a second one.
  const size_t before = s_.Output(side).size();
  s_.Type(keys);
  if (!s_.WaitForMoreOutput(side, before)) {
    ADD_FAILURE() << "no answer to the keys \"" << keys << "\"\n" << s_.ScreenDump(side);
    return false;
  }
  if (!s_.Settle(settle_)) {
    ADD_FAILURE() << "the program did not settle after the keys \"" << keys << "\"\n"
                  << s_.ScreenDump(s_.PlayerSide());
    return false;
  }
  return true;
}

bool Player::Dealt() {
  if (!Expect("Waiting For Your Move")) return false;
  // random_ carries on from game to game, so Dealt must be called once for each game of a run, in
  // order, or the model's deck no longer matches the program's.
  deck_ = model::Shuffle(random_, day_, month_);
  // One past the last of 52 cards, as cards are taken from the top down. The deal's 16 bring it to
  // 37, which leaves cards 36 to 1: the " 36" looked for on the screen.
  pointer_ = 53;
  board_ = model::Deal(deck_);
  pointer_ -= 16;
  cursor_ = 1;
  game_score_ = 0;
  ++games_;
  const Side side = s_.PlayerSide();
  // A card's face begins with its value: A, 2 .. 9, 1 (of 10), J, Q, K.
  static const char kFirst[] = "?A234567891JQK";
  bool same = s_.TextAt(side, 6, 58, 3) == " 36";
  for (int p = 1; p <= 16 && same; ++p) {
    const char first = kFirst[model::ValueOf(board_[p])];
    // Position 6 gives index 2 for both row and column: row 8, column 13, with the face at column
    // 14.
    same = s_.TextAt(side, kBoardRow[(p - 1) / 4 + 1], kBoardCol[(p - 1) % 4 + 1] + 1, 1) ==
           std::string(1, first);
  }
  if (!same) {
    ADD_FAILURE() << "game " << games_ << " of this run is not the deck the date gives\n"
                  << s_.ScreenDump(side);
  }
  return same;
}

bool Player::MoveTo(int position) {
  // One key at a time, each waited for. cursor_ follows only when the whole path has been walked.
  for (char k : model::Path(cursor_, position))
    if (!Key(std::string(1, k))) return false;
  cursor_ = position;
  return true;
}

// Plays one scoring group and returns its points, 0 when the board has none left, or -1 after a
// failure has been reported. The model's board and score move along with the program's, so the
// next call starts from the new cards.
int Player::ScoreGroup() {
  const model::Group group = model::FindGroup(board_);
  if (group.points == 0) return 0;
  for (int position : group.positions) {
    if (!MoveTo(position)) return -1;
    if (!Key("5")) return -1;
  }
  // A group of five is complete with its last card; a smaller one has to be closed with "0".
  if (group.positions.size() < 5 && !Key("0")) return -1;
  // The marked cards are covered from the last marked down to the first.
  for (auto it = group.positions.rbegin(); it != group.positions.rend(); ++it) {
    // Counts down before taking, so from 37 the next card is deck_[36]. A group at 2, 5 and 9 puts
    // deck_[36] on 9, deck_[35] on 5 and deck_[34] on 2. At 0 the stock is spent and no more cards
    // are laid.
    if (--pointer_ <= 0) break;
    board_[*it] = deck_[pointer_];
  }
  game_score_ += group.points;
  const std::string shown = " " + std::to_string(game_score_);
  const Side side = s_.PlayerSide();
  if (s_.TextAt(side, 18, 60, static_cast<int>(shown.size())) != shown) {
    ADD_FAILURE() << "the group at " << testing::PrintToString(group.positions) << " should bring "
                  << group.points << " points\n"
                  << s_.ScreenDump(side);
    return -1;
  }
  return group.points;
}

// The blanks around the words belong to the entries: ExpectMenu checks text and colours over the
// full width.
const MenuLine kMenu[5] = {
    {15, 14, "    1 -  View Instructions    "},
    {16, 14, "    2 -  View Scores         "},
    {15, 44, "    3 -  Play Game           "},
    {16, 44, "    4 -  Quit to BBS         "},
    {17, 34, "  Your Choice ?  "},
};

void ExpectMenu(Session& s, Side side) {
  for (const MenuLine& m : kMenu) {
    SCOPED_TRACE(m.text);
    EXPECT_EQ(s.TextAt(side, m.row, m.col, m.text.size()), m.text);
    EXPECT_TRUE(s.SpanHasColours(side, m.row, m.col, m.text.size(), 11, 0));
  }
  // One dump after all the lines, not one for each that differs.
  if (testing::Test::HasFailure()) ADD_FAILURE() << s.ScreenDump(side);
}

// Serves a connection that Session does not know of, feeding it to a terminal of the caller's own.
// True once done() holds or the door has closed the connection, false after ten seconds.
bool ReadConnection(Session& session, int connection, Terminal& caller,
                    const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {connection, POLLIN, 0};
    if (::poll(&p, 1, 20) == 1) {
      char buffer[4096];
      ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return true;  // the door closed the connection
      caller.Feed(std::string(buffer, static_cast<size_t>(n)));
    }
    session.WaitForText(Side::kSysop, "\x01", 0.0);  // pumps the sysop's side
  }
  // Asked once more, as the last bytes may have arrived just before the deadline.
  return done();
}

}  // namespace e2e
