// The login of a caller who comes straight to the game server (TELNET on a
// socket, SSH on standard I/O) with no BBS to say who they are: which
// character set the terminal speaks, then a name and a password from the
// accounts file, or a new player enrolled there. Three failures end the
// call, and so does a login not finished within its time (60 seconds of
// real time, whatever the date says).
//
// The dialogue runs over LoginTerminal, so that tests can play it with a
// scripted caller; RunLogin plays it on the door's line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/accounts.h"

namespace door {
class Door;
}

namespace game {

constexpr double kLoginSeconds = 60;  // from the first byte sent to the last key
constexpr int kLoginAttempts = 3;
// How long a terminal has to answer the cursor-position requests before
// the caller is asked which characters they see.
constexpr double kCursorReportSeconds = 1.5;

// One field of the login typed by the caller: bytes 32 and above (but 127
// and 255) up to `maximum`, Backspace or Delete taking the last one back,
// Enter (CR, or LF) ending it. Other control bytes and the escape sequences
// of cursor and function keys are dropped. A secret field echoes a star for
// each character.
class LoginField {
 public:
  LoginField(size_t maximum, bool secret) : maximum_(maximum), secret_(secret) {}
  // The echo of one typed byte ("" when it shows nothing).
  std::string Type(char c);
  bool Done() const { return done_; }
  const std::string& Text() const { return text_; }
  void Wipe();  // a password leaves nothing behind

 private:
  enum class Escape { kNone, kStart, kSequence };
  size_t maximum_;
  bool secret_;
  bool done_ = false;
  Escape escape_ = Escape::kNone;
  std::string text_;
};

// The cursor-position reports (ESC [ row ; column R) in what a terminal
// sent, in order; every other byte goes to `rest` (keys typed meanwhile).
// An unfinished report at the end is kept in `partial` for the next call.
std::vector<std::pair<int, int>> CursorReports(std::string_view bytes, std::string& partial,
                                               std::string& rest);

enum class LineCharset { kUnknown, kUtf8, kCp437 };
// What the column before and after a character that is one column in
// UTF-8 and three bytes says: one column on is UTF-8, more is a terminal
// that drew each byte as a glyph of its own.
LineCharset CharsetFromColumns(int before, int after);

// The caller's side as the login sees it.
class LoginTerminal {
 public:
  virtual ~LoginTerminal() = default;
  // Sent at once.
  virtual void Send(const std::string& door_bytes) = 0;
  // The next byte typed, or nothing once `deadline` (in Seconds()) passes.
  virtual std::optional<char> Key(double deadline) = 0;
  // Real seconds from some fixed start (never the faked date).
  virtual double Seconds() = 0;
  // The line speaks UTF-8 (or code page 437) from now on.
  virtual void SetUtf8(bool on) = 0;
};

struct LoginResult {
  enum class Kind {
    kLoggedIn,   // `name` gave its password
    kEnrolled,   // `name` is a new player
    kFailed,     // three failures
    kTimedOut,   // the time ran out
    kNoAccounts  // the accounts file cannot be read or written
  } kind = Kind::kFailed;
  std::string name;  // AccountName form; the last name tried when it failed
  bool utf8 = false;
};

// The sysop's lines: what happened (`problem` false), or a fault the sysop
// must hear of (the accounts file cannot be used).
using LoginLog = std::function<void(const std::string& line, bool problem)>;

// The dialogue: the character set, then name and password (or enrolment).
// `board` names the board in the greeting; `log` gets the sysop's lines
// (never a password). What ends the call is said to the caller before it
// returns; the caller of LoginDialogue ends it.
LoginResult LoginDialogue(LoginTerminal& terminal, Accounts& accounts, const std::string& board,
                          const LoginLog& log, double limit_seconds = kLoginSeconds);

// The login on the door's line, for a TELNET or SSH caller: the Telnet
// options offered (on a socket), the dialogue, the log's lines, and the
// session's caller name set (UserName, first and last name) from the
// account. A login that fails ends the call before the visit begins
// (RefuseCall: nothing of the game's files is touched); this returns only
// for a player who has logged in.
LoginResult RunLogin(door::Door& door, const std::string& accounts_path);

}  // namespace game
