// A log file that several processes append to at once, rotated by size, and
// the question whether standard error is where the caller reads.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Appends `line` (which ends in its own line feed) to `path` in one write
// with O_APPEND, so that lines of several nodes never mix. When the file has
// reached `rotate_at` bytes it is first renamed to `path` + ".1" (replacing
// an older one) under an fcntl lock on the file, tried without waiting: a
// node that finds the lock taken appends to the file as it is and another
// node rotates it. False when the line could not be written.
bool AppendLogLine(const std::string& path, const std::string& line, int64_t rotate_at);

// The name the rotated file gets.
std::string RotatedLogPath(const std::string& path);

// True when standard error is the same open file as standard output (a BBS
// that runs a door on a pty gives it the caller's terminal on both).
bool StandardErrorIsOutput();

// Writes `text` to standard error as it is, in one write.
void WriteStandardError(const std::string& text);

}  // namespace platform
