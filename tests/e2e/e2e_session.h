// End-to-end harness: runs the built cardix as a BBS would start it and reads
// both screens through libvterm.
//
// The program gets a pseudo-terminal of 80 x 25 (TERM=xterm-256color), a
// fresh working directory holding the files the test gives it, TZ=UTC and a
// date from libfaketime. Standard error goes to a pipe of its own, never to
// the pty, so that start-up messages can be read apart from the screens.
//
// Two sides can be watched:
//   kSysop   the local terminal: the ncurses view as an xterm renders it.
//            Default colours read as -1 there (the sysop's theme decides).
//   kCaller  the caller's line as a BBS terminal renders it: code page 437
//            (or UTF-8 with the UTF8 keyword), ANSI colour and cursor
//            sequences, FF clears and homes, bytes 1..31 other than BEL,
//            BS, LF, FF, CR and ESC are PC glyphs. Default colours read as
//            light grey (7) on black (0), as on a PC.
//
// Which side the pty is depends on the line:
//   kLocal   pty = sysop (LOCAL keyword); there is no caller side.
//   kStdio   pty = caller (the door's fds 0 and 1); there is no sysop side.
//   kSocket  pty = sysop; the caller is one end of a socketpair that the
//            program inherits as fd 3, with SOCKET=3 added to its
//            arguments (unless Options::socket_keyword is off, for a drop
//            file that names the socket itself). Telnet commands from the
//            door are taken out before the caller's terminal sees the
//            bytes; 0xFF typed is doubled.
//   kSerial  pty = sysop; a second pty stands in for the modem: the program
//            opens its slave as a serial device (SERIAL=<path> added to its
//            arguments) and the caller is its master. A pty has no DCD
//            line, so the carrier goes when the master is closed.
//
// Every wait polls with a real-time limit and returns false (or -1) when it
// runs out; nothing sleeps blindly. Colours are the 16 PC colours (0 black,
// 1 blue, ... 11 light cyan, 14 yellow, 15 white), whatever ANSI numbering
// the terminal was sent.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/card_rules_model.h"

typedef struct VTerm VTerm;
typedef struct VTermScreen VTermScreen;

namespace e2e {

enum class Side { kSysop, kCaller };
enum class Line { kLocal, kStdio, kSocket, kSerial };

// Keys as an xterm (or a BBS terminal) sends them; the terminal's current
// modes decide the bytes (for instance cursor keys in application mode).
enum class Key {
  kEnter,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10
};

// Added to Options::faketime, the program's clock runs ten times as fast as
// the real one, and so do its pauses (3 seconds at the title, 2 before the
// goodbye): for visits whose checks do not depend on the time that passes
// (no minutes left, no inactivity, no wait measured).
inline constexpr char kFastClock[] = " x10";

struct Options {
  Line line = Line::kLocal;
  // The program to run; empty is the built cardix.
  std::string program;
  // Files written into the working directory before the start: name -> bytes
  // (a name holding slashes is made with its directories).
  std::map<std::string, std::string> files;
  // Names among `files` that are made executable (a stand-in $SHELL).
  std::vector<std::string> executables;
  // libfaketime's start time; empty runs on the real clock.
  std::string faketime = "@2026-12-22 10:00:00";
  // The start time is kept in a file that libfaketime reads at every clock
  // call, so that SetFakeTime can move the clock while the program runs.
  bool movable_clock = false;
  // The caller's terminal decodes UTF-8 instead of code page 437.
  bool caller_utf8 = false;
  // With caller_utf8: the caller's terminal is a plain UTF-8 xterm (an SSH
  // client, tmux), not a BBS terminal: a form feed does not clear it, and
  // its default colours read as -1.
  bool caller_xterm = false;
  // Extra environment entries ("NAME=value"), added last; one whose name is
  // among the defaults (SHELL=, HOME=, ...) takes the default's place.
  std::vector<std::string> env;
  // The working directory to run in, created when missing and kept after
  // the end, so that several runs share their files (CARDIX.DAT, the
  // bulletins). Empty: a fresh temporary directory, removed at the end.
  std::string work_dir;
  // kSocket: SOCKET=3 is added to the arguments. Off, the socket is still
  // inherited as fd 3, for a DOOR32.SYS whose line 2 names it.
  bool socket_keyword = true;
  // kSocket: a TCP connection on the loopback address (the program gets the
  // accepted end) instead of a Unix socket pair.
  bool tcp = false;
  // kSocket: the program listens itself (systemd-socket-activate in front
  // of cardix, as a socket unit would). Nothing is handed over: once it has
  // started, the caller dials 127.0.0.1:dial_port (again until something
  // accepts, for up to 10 seconds) and sends `dial_first`; that connection
  // is the caller's side. The door is then a child of the program: Settle()
  // watches the program's children too.
  int dial_port = 0;
  std::string dial_first;
  // kSocket: the caller's stream carries Telnet (off for RLogin's raw bytes).
  bool caller_telnet = true;
};

// A TCP port on the loopback address that nothing listens on now.
int FreeLoopbackPort();

// A connection to 127.0.0.1:port (close-on-exec), or -1 when nothing
// accepts it.
int DialLoopback(int port);

// Whether something accepts connections on 127.0.0.1:port now.
bool LoopbackAccepts(int port);

// One screen cell, 1-based positions.
struct Cell {
  std::string text;  // UTF-8 of the glyph; " " for an empty cell
  int fg = -1;       // PC colour 0..15; -1 the terminal's default; -2 another colour
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// The contents of a file in the source tree (CARDIX_SOURCE_DIR), or a
// failed test when it cannot be read.
std::string SourceFile(const std::string& relative_path);

// ---- Files and commands around the program ----

// The bytes of a file; "" when it is not there or cannot be read.
std::string ReadFile(const std::string& path);
// `s` as one word for /bin/sh, in single quotes.
std::string Quoted(const std::string& s);
// Runs `command` with /bin/sh and gives its standard output (add " 2>&1"
// to take standard error too); `status` gets its exit code, -1 when it
// could not run or was killed.
std::string RunCommand(const std::string& command, int& status);

// A text of a screen at its place.
struct MenuLine {
  int row, col;
  std::string text;
};
// The main menu in its first form, drawn over the title in light cyan.
extern const MenuLine kMenu[5];

// A terminal that renders one side's byte stream: libvterm, 80 x 25, with
// the translation of a BBS terminal in front of it for the caller's side.
class Terminal {
 public:
  enum class Kind { kXterm, kBbsCp437, kBbsUtf8 };
  // `telnet`: the stream carries Telnet commands, which are taken out.
  explicit Terminal(Kind kind, bool telnet = false, int rows = 25, int cols = 80);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(const std::string& bytes);
  // What the terminal sends back (answers to queries, keys): taken once.
  std::string TakeReply();
  void PressKey(Key key);

  Cell CellAt(int row, int col) const;
  std::string RowText(int row) const;
  std::string TextAt(int row, int col, int length) const;
  bool Contains(const std::string& text) const;
  std::pair<int, int> Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }
  std::string Dump() const;
  const std::string& Raw() const { return raw_; }
  int Rows() const { return rows_; }

 private:
  friend struct TerminalHooks;  // libvterm's callbacks
  std::string Translate(const std::string& bytes);

  Kind kind_;
  bool telnet_;
  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string raw_;
  // The start of a UTF-8 sequence that a read cut short, kept for the next
  // Feed: libvterm decodes each write by itself and would draw U+FFFD.
  std::string utf8_tail_;
  std::string reply_;
  bool cursor_visible_ = true;
  enum class TelnetState { kData, kIac, kOption, kSub, kSubIac } telnet_state_ = TelnetState::kData;
};

class Session {
 public:
  static constexpr double kTimeout = 10.0;  // generous, for sanitizer builds
  static constexpr int kSocketFd = 3;

  // Starts the program with `args` (the words after its name). Check
  // Started() before use.
  static std::unique_ptr<Session> Start(const std::vector<std::string>& args,
                                        const Options& options = {});
  ~Session();  // kills the program if it still runs, removes a temporary directory
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& WorkDir() const { return dir_; }
  // kSocket: the program's end of the caller's connection, the very socket
  // the program has as fd 3 (for getsockopt); -1 on other lines.
  int DoorSocket() const { return door_socket_; }
  bool HasSide(Side side) const;
  // The side where the player types: the caller when there is one.
  Side PlayerSide() const;

  // ---- Input ----
  void Type(const std::string& bytes);  // to the player's side
  void Type(Side side, const std::string& bytes);
  void TypeKey(Key key);  // to the player's side
  void TypeKey(Side side, Key key);
  // Closes the caller's connection (the pty for kStdio, the socket for
  // kSocket, the modem pty's master for kSerial).
  void HangUp();
  // Closes the pty's master, as a terminal emulator, tmux or sshd does when
  // it goes: the sysop's terminal on kLocal, kSocket and kSerial (the
  // caller's on kStdio, as HangUp). Its screen keeps what it last showed.
  void CloseTerminal();
  // Sends a signal to the program, as a BBS does (SIGTERM to end the door,
  // SIGHUP when the caller has gone). False when it could not be sent.
  bool Signal(int sig);
  // With Options::movable_clock: sets the program's clock, in libfaketime's
  // form ("@2026-12-22 10:04:20"); it runs on from there.
  void SetFakeTime(const std::string& when);

  // ---- Waiting ----
  // Polls until some row of the side's screen holds `text` (UTF-8).
  bool WaitForText(Side side, const std::string& text, double timeout = kTimeout);
  bool WaitForText(const std::string& text, double timeout = kTimeout) {
    return WaitForText(PlayerSide(), text, timeout);
  }
  // Polls until the raw bytes received on the side contain `bytes`.
  bool WaitForOutput(Side side, const std::string& bytes, double timeout = kTimeout);
  // Polls until the side has received more than `size` bytes in all (the
  // size of Output(side) at some earlier moment).
  bool WaitForMoreOutput(Side side, size_t size, double timeout = kTimeout);
  // Polls until the program sits in a wait with all typed input read and no
  // output for `quiet` seconds. Use it before asserting that a key changed
  // nothing.
  bool Settle(double quiet = 0.3, double timeout = kTimeout);
  // Waits for the program to end: its exit code, 128 + the signal for a
  // killed program, or -1 when it still runs after `timeout` (it is then
  // killed). Reads all output left on the way.
  int WaitExit(double timeout = kTimeout);
  bool Exited() const { return exited_; }

  // ---- Reading ----
  Cell CellAt(Side side, int row, int col);
  // The row's 80 cells as UTF-8, trailing blanks kept.
  std::string RowText(Side side, int row);
  // RowText from `col` for `length` cells.
  std::string TextAt(Side side, int row, int col, int length);
  // True when every cell of the span has this foreground and background.
  bool SpanHasColours(Side side, int row, int col, int length, int fg, int bg);
  std::pair<int, int> Cursor(Side side);  // row, column
  bool CursorVisible(Side side);
  std::string ScreenDump(Side side);  // all rows, for failure messages
  // Every byte the side's terminal was sent so far (before translation).
  const std::string& Output(Side side);
  // What the program wrote to standard error so far.
  const std::string& Stderr();
  // A file of the working directory as it is now; nullopt when it is not
  // there or cannot be read.
  std::optional<std::string> FileText(const std::string& name) const;
  // The names in the working directory, sorted.
  std::vector<std::string> FileNames() const;

  // ---- The pty's terminal modes ----
  // As found before the program started, and as they are now (the pty
  // stays open after the program ends), in the form of stty -g.
  std::string ModesBefore() const { return ModeText(modes_before_); }
  std::string ModesNow() const;
  static std::string ModeText(const struct termios& t);
  // kSerial: the modem pty's slave as the program was told it
  // (/dev/pts/N), and its modes before the start and now.
  const std::string& ModemPath() const { return modem_path_; }
  std::string ModemModesBefore() const { return ModeText(modem_modes_before_); }
  std::string ModemModesNow() const;

 private:
  Session() = default;
  // Moves every byte waiting on the descriptors into the screens; waits at
  // most `timeout_ms` for the first. Reaps the program when it ends.
  void Pump(int timeout_ms);
  void Reap(bool block);
  // Pumps until the output has been quiet for 30 ms (at most half a second).
  void DrainBurst();
  Terminal* TerminalOf(Side side);
  int InputFdOf(Side side) const;
  void Write(Side side, const std::string& bytes);
  bool InputDrained() const;
  bool Sleeping() const;
  bool dialled_ = false;  // Options::dial_port: the door is a child of pid_

  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string dir_;
  bool keep_dir_ = false;   // a directory the test named: never removed
  std::string clock_file_;  // libfaketime's timestamp file, with movable_clock
  Line line_ = Line::kLocal;
  int master_ = -1;       // the pty, parent's side
  int slave_ = -1;        // kept open so modes and queued input can be read
  int socket_ = -1;       // the caller's end of the socketpair
  int door_socket_ = -1;  // the program's end, kept to see what it has not read
  int stderr_ = -1;
  int modem_ = -1;        // kSerial: the modem pty, the caller's side
  int modem_slave_ = -1;  // kept open so the modem pty stays up
  std::string modem_path_;
  struct termios modem_modes_before_ {};
  std::string stderr_text_;
  struct termios modes_before_ {};
  std::unique_ptr<Terminal> sysop_, caller_;
  double last_output_ = 0;  // monotonic seconds of the last byte received
};

// Reads what the door sends on `connection` (a socket the door dialled, as
// with CONNECT=) into `caller` until `done()` or 10 seconds, pumping the
// sysop's side meanwhile so the local view never waits on a full pty. True
// when done() holds, or when the door closed the connection.
bool ReadConnection(Session& session, int connection, Terminal& caller,
                    const std::function<bool()>& done);

// ---- The game's files ----

// DOOR.SYS as a Linux BBS writes it for a caller on standard I/O (COM1:,
// LF line ends, ANSI, an hour left), with the caller's name on line 10.
std::string DoorSysFor(const std::string& name);
// The name the game stores for a DOOR.SYS name: the first name keeps the
// space after it, the last name the space before it, and the game puts one
// more between them ("ALICE ADAMS" is stored as "ALICE   ADAMS").
std::string StoredName(const std::string& door_sys_name);
// `text` blank-filled to 25 characters, as names are stored.
std::string Padded25(const std::string& text);

// One record of CARDIX.DAT, the 84 bytes at offset 84 * k - 1.
struct DataRecord {
  std::string name, last_on;  // 25 and 10 characters
  float total = 0, best = 0;
  std::string start, marks;  // 10 and 31 characters
};
// Records 1..50 of the file's bytes (index 0 unused). A failure when the
// file is not 4,283 bytes long; records beyond its end read as blanks.
std::vector<DataRecord> ParseDataFile(const std::string& bytes);
// The file of records 1..50 (`records[1]` to `records[50]`), bytes 0 to 82
// zero.
std::string DataFileBytes(const std::vector<DataRecord>& records);
// The marks of a month of `days` days: '0' open, '1' beyond the month's
// end, '2' for the days in `played`.
std::string DayMarks(int days, std::initializer_list<int> played = {});

// A working directory that several runs share (Options::work_dir): empty
// at the start, removed at the end unless CARDIX_E2E_KEEP is set.
class SharedDir {
 public:
  explicit SharedDir(const std::string& name);  // /tmp/cardix-e2e-<name>-<pid>
  ~SharedDir();
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  const std::string& path() const { return path_; }
  // The contents of a file in it ("" when it cannot be read).
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// ---- A player of the card game ----
//
// Plays a visit on the player's side as a caller would: waits for a text,
// lets the program settle into its key wait, then types. The decks are
// known: they depend only on today's day x month and on the games begun
// before in the same run, so the player follows the board and finds valid
// groups on it. It works the decks, the groups, their points and the
// cursor's paths out with the rules' own model (tests/support/
// card_rules_model.h), never with the game's code, so that a wrong rule in
// the game shows as a board or a score the player did not expect.
//
// The game's own key wait throws away keys typed before it starts, so every
// key of the menu, of a move and of the scores question is typed only after
// Settle(); a test scripts the visit with Expect() and Key() and tells the
// player when a game has been dealt.
class Player {
 public:
  // `day`, `month`: the date the program runs at; `settle`: the quiet time
  // of Settle() before each key, in real seconds.
  Player(Session& session, int day, int month, double settle = 0.15);

  // Waits until the player's screen shows `text`, then until the program
  // sits in a wait. False (with a failure showing the screen) when it does
  // not come within `timeout`.
  bool Expect(const std::string& text, double timeout = Session::kTimeout);
  // Waits until the bytes sent to the player's side hold `text`: for a
  // message that stands on the screen only for a moment.
  bool Sent(const std::string& text, double timeout = Session::kTimeout);
  // Types `keys`, waits for the program's answer on the screen (every key
  // typed here draws something: an echo, a marker, a new prompt), then
  // until it has settled. Settle() alone could come too early: the pty
  // hands typed bytes to the program a moment after they are written, and
  // until then the program still sleeps with nothing to read.
  bool Key(const std::string& keys);

  // After the program began a game (the menu's "3", "Y" to another game or
  // another day): waits for the deal, follows it in the model of the deck
  // and checks the board on the screen against it.
  bool Dealt();
  // Finds a valid group on the board (two to five cards of one suit
  // totalling 15, or four jacks, queens or kings), moves the cursor to each
  // card, marks it and checks (a fifth mark checks by itself). Its points, 0 when the board holds
  // no such group; -1 when the program did not score what the model says.
  int ScoreGroup();
  // The game put the cursor on `position` by itself (the quit prompt's C).
  void CursorAt(int position) { cursor_ = position; }

  // This game's points so far (the model's), and the games dealt in this run.
  int GameScore() const { return game_score_; }
  int GamesDealt() const { return games_; }

 private:
  bool MoveTo(int position);

  Session& s_;
  int day_, month_;
  double settle_;
  model::Generator random_;  // one per run of the program, as in the game
  std::array<int, 53> deck_{};
  int pointer_ = 53;
  std::array<int, 17> board_{};  // card numbers at positions 1..16
  int cursor_ = 1;
  int game_score_ = 0;
  int games_ = 0;
};

class Session;
// Checks that the side's screen shows the main menu's first form in its
// colours (light cyan on black); the screen is dumped on a failure.
void ExpectMenu(Session& s, Side side);

}  // namespace e2e
