// The game server's login: the terminal's character set, then a name and a
// password from the accounts file, or a new player enrolled there.
#include "game/login.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "door/door.h"
#include "door/drop_files.h"
#include "text/text_helpers.h"

namespace game {

// ---- The field ----

std::string LoginField::Type(char c) {
  if (done_) return "";
  auto b = static_cast<unsigned char>(c);
  // A cursor or function key: ESC, then '[' or 'O' and the sequence up to
  // its final byte, or ESC and one more byte (Alt and a key).
  if (escape_ == Escape::kStart) {
    escape_ = (c == '[' || c == 'O') ? Escape::kSequence : Escape::kNone;
    return "";
  }
  if (escape_ == Escape::kSequence) {
    if (b >= 0x40 && b <= 0x7E) escape_ = Escape::kNone;
    return "";
  }
  if (c == '\x1b') {
    escape_ = Escape::kStart;
    return "";
  }
  if (c == '\r' || c == '\n') {
    done_ = true;
    return "";
  }
  if (c == '\b' || b == 127) {
    if (text_.empty()) return "";
    text_.pop_back();
    return "\b \b";
  }
  if (b < 32 || b == 255 || text_.size() >= maximum_) return "";
  text_ += c;
  return secret_ ? std::string("*") : std::string(1, c);
}

void LoginField::Wipe() {
  std::fill(text_.begin(), text_.end(), '\0');
  text_.clear();
}

// ---- The cursor-position reports ----

std::vector<std::pair<int, int>> CursorReports(std::string_view bytes, std::string& partial,
                                               std::string& rest) {
  std::vector<std::pair<int, int>> reports;
  for (char c : bytes) {
    if (partial.empty()) {
      if (c == '\x1b')
        partial = c;
      else
        rest += c;
      continue;
    }
    partial += c;
    // ESC, '[', digits, ';', digits, 'R': anything else is no report, and
    // its bytes are keys.
    bool fits = partial.size() == 2 ? c == '[' : (c >= '0' && c <= '9') || c == ';' || c == 'R';
    if (fits && partial.size() > 16) fits = false;  // no terminal has that many rows
    if (!fits) {
      rest += partial;
      partial.clear();
      continue;
    }
    if (c != 'R') continue;
    std::string_view body(partial);
    body = body.substr(2, body.size() - 3);
    size_t semi = body.find(';');
    if (semi != std::string_view::npos && semi > 0 && semi + 1 < body.size() &&
        body.find(';', semi + 1) == std::string_view::npos)
      reports.emplace_back(text::WholeWithin<int>(text::NumberValue(body.substr(0, semi))),
                           text::WholeWithin<int>(text::NumberValue(body.substr(semi + 1))));
    else
      rest += partial;
    partial.clear();
  }
  return reports;
}

LineCharset CharsetFromColumns(int before, int after) {
  if (after == before + 1) return LineCharset::kUtf8;
  if (after >= before + 2) return LineCharset::kCp437;
  return LineCharset::kUnknown;
}

// ---- The dialogue ----

namespace {

// The longest an enrolment waits for another node's lock on the accounts.
constexpr double kEnrolLockSeconds = 10;

// The most bytes typed during the probe that are kept for the name.
constexpr size_t kTypedAhead = 80;

// One line one column wide in UTF-8 (U+2500), three glyphs in code page 437.
constexpr char kTestGlyph[] = "\xe2\x94\x80";

class Dialogue {
 public:
  Dialogue(LoginTerminal& t, Accounts& accounts, const LoginLog& log, double limit)
      : t_(t), accounts_(accounts), log_(log), deadline_(t.Seconds() + limit), limit_(limit) {}

  LoginResult Run(const std::string& board);

 private:
  struct TimedOut {};
  struct NoAccounts {};

  // The next key, the LF of a CR LF left out (Enter is one key).
  char Key() {
    for (;;) {
      std::optional<char> k;
      if (!typed_.empty()) {
        k = typed_.front();
        typed_.erase(0, 1);
      } else {
        k = t_.Key(deadline_);
      }
      if (!k) throw TimedOut{};
      bool lf_of_enter = *k == '\n' && after_cr_;
      after_cr_ = *k == '\r';
      if (!lf_of_enter) return *k;
    }
  }
  std::string Field(const std::string& prompt, size_t maximum, bool secret) {
    t_.Send(prompt);
    LoginField field(maximum, secret);
    while (!field.Done()) {
      std::string echo = field.Type(Key());
      if (!echo.empty()) t_.Send(echo);
    }
    t_.Send("\r\n");
    std::string text = field.Text();
    field.Wipe();
    return text;
  }
  bool Yes(const std::string& question) {
    t_.Send(question);
    for (;;) {
      char k = Key();
      if (static_cast<unsigned char>(k) < 32) continue;
      bool yes = k == 'Y' || k == 'y';
      t_.Send(std::string(yes ? "Yes" : "No") + "\r\n");
      return yes;
    }
  }
  void Say(const std::string& text) { t_.Send(text); }
  void Log(const std::string& line, bool problem = false) {
    if (log_) log_(line, problem);
  }

  bool DetectUtf8();
  std::optional<LoginResult> Attempt();
  std::optional<LoginResult> Enrol(const std::string& name);
  void Failed(const std::string& why) {
    ++failures_;
    Log("login failed: " + why);
  }

  LoginTerminal& t_;
  Accounts& accounts_;
  const LoginLog& log_;
  double deadline_, limit_;
  std::string typed_;  // keys typed before the field that reads them
  bool after_cr_ = false;
  int failures_ = 0;
  std::string last_name_;
};

// Two cursor-position requests around the test glyph: the column moves one
// on a UTF-8 terminal and three on a code page 437 one. A terminal that
// does not answer in time (or a client with no terminal) is asked.
bool Dialogue::DetectUtf8() {
  t_.Send(std::string("\r\x1b[6n") + kTestGlyph + "\x1b[6n");
  std::string partial;
  std::vector<std::pair<int, int>> reports;
  double until = std::min(deadline_, t_.Seconds() + kCursorReportSeconds);
  while (reports.size() < 2) {
    std::optional<char> k = t_.Key(until);
    if (!k) break;
    std::string rest;
    for (auto& r : CursorReports(std::string_view(&*k, 1), partial, rest)) reports.push_back(r);
    // Keys typed ahead of the name: a line's worth is plenty (a flood is
    // not kept).
    if (typed_.size() < kTypedAhead) typed_ += rest;
  }
  typed_ += partial;
  t_.Send("\r\x1b[K");
  if (reports.size() == 2 && reports[0].first == reports[1].first) {
    LineCharset found = CharsetFromColumns(reports[0].second, reports[1].second);
    if (found != LineCharset::kUnknown) {
      Log(std::string("login: the terminal reports ") +
          (found == LineCharset::kUtf8 ? "UTF-8" : "code page 437"));
      return found == LineCharset::kUtf8;
    }
  }
  typed_.clear();  // typed before the question was there to answer
  bool utf8 = Yes(std::string("Is there one straight line between these brackets: [") + kTestGlyph +
                  "] (Y/N)? ");
  Log(std::string("login: the caller answers ") + (utf8 ? "UTF-8" : "code page 437"));
  return utf8;
}

LoginResult Dialogue::Run(const std::string& board) {
  LoginResult result;
  try {
    result.utf8 = DetectUtf8();
    t_.SetUtf8(result.utf8);
    Say("\r\nWelcome to " + (board.empty() ? std::string("Cardix") : board) + ".\r\n");
    Say("Log in with your name and password, or type a new name to join.\r\n");
    while (failures_ < kLoginAttempts) {
      if (std::optional<LoginResult> done = Attempt()) {
        done->utf8 = result.utf8;
        return *done;
      }
    }
    Say("\r\nToo many failed attempts. Goodbye.\r\n");
    Log("login: " + std::to_string(kLoginAttempts) + " failures, the call ends");
    result.kind = LoginResult::Kind::kFailed;
  } catch (const TimedOut&) {
    Say("\r\n\r\nThe time to log in is up. Goodbye.\r\n");
    Log("login: not finished within " + text::TrimText(text::NumberText(limit_)) +
        " seconds, the call ends");
    result.kind = LoginResult::Kind::kTimedOut;
  } catch (const NoAccounts&) {
    Say("\r\n\r\nThe players' accounts cannot be used just now. Please try again later.\r\n");
    result.kind = LoginResult::Kind::kNoAccounts;
  }
  result.name = last_name_;
  return result;
}

std::optional<LoginResult> Dialogue::Attempt() {
  std::string name = AccountName(Field("\r\nName: ", kAccountNameWidth, false));
  if (name.empty()) return std::nullopt;
  last_name_ = name;
  const std::string shown = text::BlankControlBytes(name);
  if (std::string problem = NameProblem(name); !problem.empty()) {
    Say(problem + "\r\n");
    Failed("the name \"" + shown + "\" cannot be taken (" + problem + ")");
    return std::nullopt;
  }
  if (!accounts_.Exists(name)) {
    // Exists is false also for a file that cannot be read: Verify tells.
    if (accounts_.Verify(name, "") == Accounts::Check::kFailed) {
      Log("login: the accounts file " + accounts_.Path() + " cannot be read", true);
      throw NoAccounts{};
    }
    if (!Yes("There is no player called " + name + ". Join as a new player (Y/N)? "))
      return std::nullopt;
    return Enrol(name);
  }
  std::string password = Field("Password: ", kMaxPasswordLength, true);
  Accounts::Check check = accounts_.Verify(name, password);
  std::fill(password.begin(), password.end(), '\0');
  switch (check) {
    case Accounts::Check::kGood:
      Say("\r\nWelcome back, " + name + ".\r\n");
      Log("login: " + name + " logged in");
      return LoginResult{LoginResult::Kind::kLoggedIn, name, false};
    case Accounts::Check::kWrong:
      Say("That name and password do not match.\r\n");
      Failed("wrong password for " + name);
      return std::nullopt;
    case Accounts::Check::kUnknown:  // removed by the sysop a moment ago
      Say("That name and password do not match.\r\n");
      Failed("no account " + name);
      return std::nullopt;
    case Accounts::Check::kFailed:
      break;
  }
  Log("login: the accounts file " + accounts_.Path() + " cannot be read", true);
  throw NoAccounts{};
}

std::optional<LoginResult> Dialogue::Enrol(const std::string& name) {
  std::string first = Field("Choose a password (" + std::to_string(kMinPasswordLength) + " to " +
                                std::to_string(kMaxPasswordLength) + " characters): ",
                            kMaxPasswordLength, true);
  if (std::string problem = PasswordProblem(first); !problem.empty()) {
    Say(problem + "\r\n");
    Failed("new player " + name + ": the password is too short or too long");
    return std::nullopt;
  }
  std::string again = Field("Type the password again: ", kMaxPasswordLength, true);
  bool same = again == first;
  std::fill(again.begin(), again.end(), '\0');
  if (!same) {
    std::fill(first.begin(), first.end(), '\0');
    Say("The two passwords are not the same.\r\n");
    Failed("new player " + name + ": the two passwords differ");
    return std::nullopt;
  }
  Accounts::Enrolment made = accounts_.Enrol(name, first);
  std::fill(first.begin(), first.end(), '\0');
  switch (made) {
    case Accounts::Enrolment::kDone:
      Say("\r\nWelcome, " + name + "! You are a player here now.\r\n");
      Log("login: " + name + " enrolled as a new player");
      return LoginResult{LoginResult::Kind::kEnrolled, name, false};
    case Accounts::Enrolment::kTaken:
      Say("That name was taken a moment ago. Please choose another.\r\n");
      Failed("new player " + name + ": the name was taken meanwhile");
      return std::nullopt;
    case Accounts::Enrolment::kFailed:
      break;
  }
  Log("login: the accounts file " + accounts_.Path() + " cannot be written", true);
  throw NoAccounts{};
}

// The door's line as the login's terminal: the door's output (also on the
// local screen), its one wait, the caller's keys.
class DoorTerminal : public LoginTerminal {
 public:
  explicit DoorTerminal(door::Door& door) : door_(door) {}
  void Send(const std::string& door_bytes) override {
    door_.ShowLiteral(door_bytes);
    door_.AtWait();  // flushes, and acts on a hang-up or SIGTERM
  }
  std::optional<char> Key(double deadline) override {
    for (;;) {
      std::string k = door_.RemoteKey();
      if (!k.empty()) return k[0];
      double now = Seconds();
      if (now >= deadline) return std::nullopt;
      door_.AtWait();
      door_.Idle(std::min(deadline - now, 1.0), true);
      door_.AtWait();
    }
  }
  double Seconds() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  void SetUtf8(bool on) override { door_.SetLineUtf8(on); }

 private:
  door::Door& door_;
};

}  // namespace

LoginResult LoginDialogue(LoginTerminal& terminal, Accounts& accounts, const std::string& board,
                          const LoginLog& log, double limit_seconds) {
  return Dialogue(terminal, accounts, log, limit_seconds).Run(board);
}

LoginResult RunLogin(door::Door& door, const std::string& accounts_path) {
  door.OfferTelnetOptions();
  DoorTerminal terminal(door);
  // An enrolment waits for another's lock in the door's own wait, so that
  // a hang-up or SIGTERM is not kept waiting; a lock held longer than a
  // few seconds (a stopped process) fails the enrolment.
  double lock_since = 0;  // when the enrolment found the lock held
  Accounts accounts(accounts_path,
                    [&door, &terminal, &lock_since](const platform::LockWaitState& w) {
                      if (w.tries <= 1) lock_since = terminal.Seconds();
                      if (door.PendingEnd() != door::EndReason::kNone ||
                          terminal.Seconds() - lock_since >= kEnrolLockSeconds)
                        return false;
                      door.Idle(platform::LockPauseSeconds(w.step), false, w.wake_fd);
                      return door.PendingEnd() == door::EndReason::kNone;
                    });
  LoginLog log = [&door](const std::string& line, bool problem) {
    if (problem)
      door.Log().Error(line);
    else
      door.Log().Log(line);
  };
  LoginResult result = LoginDialogue(terminal, accounts, door.Session().BoardName, log);
  switch (result.kind) {
    case LoginResult::Kind::kLoggedIn:
    case LoginResult::Kind::kEnrolled: {
      door::DoorSession& s = door.Session();
      s.UserName = result.name;
      door::SplitNameAtSpace(s);
      return result;
    }
    case LoginResult::Kind::kFailed:
      // A pause before the line goes, as after a refused board: a guesser
      // gets a few tries a connection and waits for each new one.
      door.RefuseCall("", "login failed " + std::to_string(kLoginAttempts) + " times", 2);
    case LoginResult::Kind::kTimedOut:
      door.RefuseCall("", "login not finished in time", 0);
    case LoginResult::Kind::kNoAccounts:
      break;
  }
  door.RefuseCall("", "the accounts file cannot be used", 0);
}

}  // namespace game
