// Password hashes as crypt(3) makes them (libxcrypt): yescrypt for new ones,
// any hash libxcrypt knows when checking. No password is ever kept: only
// the hash is stored, and a check compares hashes in constant time.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A new yescrypt hash ("$y$...") of `password` with a fresh random salt, or
// "" when the system cannot make one.
std::string HashPassword(std::string_view password);

// True when `password` gives `hash`. A hash that is empty, malformed or of
// a method libxcrypt refuses matches nothing.
bool PasswordMatches(std::string_view password, const std::string& hash);

// A line read from standard input without its line end, with the
// terminal's echo off while it is typed when standard input is a terminal.
// False at end of file before anything was read.
bool ReadSecretLine(std::string& line);

}  // namespace platform
