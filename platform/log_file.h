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

// The same, for a process that logs many lines: the file stays open between
// appends. Before each one the name is looked at again (one stat): when
// another node has rotated the file away, or removed it, the name is opened
// anew, so that no line goes to the old file.
class LogAppender {
 public:
  LogAppender() = default;
  ~LogAppender();
  LogAppender(const LogAppender&) = delete;
  LogAppender& operator=(const LogAppender&) = delete;

  bool Append(const std::string& path, const std::string& line, int64_t rotate_at);
  // Closes the file (the next append opens it again).
  void Close();

 private:
  bool Open(const std::string& path);

  int fd_ = -1;
  std::string path_;  // the name fd_ was opened by
  unsigned long dev_ = 0, ino_ = 0;
};

// The name the rotated file gets.
std::string RotatedLogPath(const std::string& path);

// True when standard error is the same open file as standard output (a BBS
// that runs a door on a pty gives it the caller's terminal on both).
bool StandardErrorIsOutput();

// Writes `text` to standard error as it is, in one write.
void WriteStandardError(const std::string& text);

}  // namespace platform
