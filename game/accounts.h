// The accounts file of the callers who come without a BBS (TELNET, SSH):
// one line a player, "NAME:HASH", the name as the door stores it in
// CARDIX.DAT (blanks trimmed and run together, a..z upper-cased, at most 25
// characters) and a yescrypt hash of the password from libcrypt. The
// password itself is never written anywhere.
//
// An enrolment holds an exclusive lock on a lock file beside the accounts
// file (the accounts file's name with ".LCK" added), reads the file again
// under it and replaces it atomically (temporary file, fsync, rename), so
// two enrolments at once both survive and a crash leaves the old file or
// the new one. A check only reads: a reader always sees a whole file.
// Lines that are not accounts (comments, blank lines) are kept as they are.
// A sysop locks an account by putting "!" before its hash.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace game {

// Without ACCOUNTS=path: beside CARDIX.DAT, in the current directory.
constexpr char kDefaultAccountsFile[] = "CARDIX.ACC";
constexpr size_t kAccountNameWidth = 25;  // a CARDIX.DAT row's name
constexpr size_t kMinPasswordLength = 8;
constexpr size_t kMaxPasswordLength = 72;

// The name as the accounts and CARDIX.DAT keep it: leading and trailing
// blanks off, runs of blanks made one, a..z upper-cased. Not cut.
std::string AccountName(std::string_view typed);
// Why `name` (in AccountName's form) cannot be a player's, or "" when it
// can: empty, longer than 25 characters, a control byte, "[" or "]" (a BBS
// caller is stored as "NAME [TAG]", and no direct player may take a name of
// that form), ":" (the accounts file's separator), or the "No One" of an
// empty CARDIX.DAT row.
std::string NameProblem(std::string_view name);
// Why `password` cannot be taken, or "" when it can (its length).
std::string PasswordProblem(std::string_view password);

class Accounts {
 public:
  // `path` is found as on a DOS file system; `pause` waits between tries of
  // the lock (the door passes its own wait).
  explicit Accounts(std::string path, platform::LockPause pause = platform::SleepingLockPause);

  enum class Check {
    kGood,     // the name has an account, and the password is its own
    kWrong,    // the name has an account, the password is not its own
    kUnknown,  // no such account (also when there is no file yet)
    kFailed,   // the file is there but cannot be read
  };
  // `name` in AccountName's form.
  Check Verify(const std::string& name, std::string_view password) const;
  // True when the name has an account (false also when the file cannot be
  // read; Verify tells the two apart).
  bool Exists(const std::string& name) const;

  enum class Enrolment {
    kDone,
    kTaken,   // the name has an account (perhaps made a moment ago elsewhere)
    kFailed,  // the file or its lock could not be read or written; nothing changed
  };
  // A new account; `name` in AccountName's form and free of NameProblem,
  // `password` free of PasswordProblem. A file made anew is readable and
  // writable by its owner and group only.
  Enrolment Enrol(const std::string& name, std::string_view password);

  const std::string& Path() const { return path_; }

 private:
  // The file's bytes; "" when there is no file. False when it cannot be read.
  bool Read(std::string& bytes) const;

  std::string path_;
  platform::LockPause pause_;
};

}  // namespace game
