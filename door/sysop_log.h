// The sysop's log: one timestamped line per event of the visit (start, day
// saved, errors, refused files, the end), appended to a file that every node
// of the board shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/log_file.h"

namespace door {

class SysopLog {
 public:
  // The file every node shares by default: in the door's directory, beside
  // the player file CARDIX.DAT.
  static constexpr const char* kDefaultPath = "CARDIX.LOG";
  // A file that has reached this size is renamed to NAME.1 (one old file).
  static constexpr int64_t kRotateAt = 1 << 20;

  explicit SysopLog(platform::Clock& clock) : clock_(clock) {}

  // Where the lines go: a path (found as on a DOS file system), or "NONE"
  // (any letter case) or "" for no file. Until this is called nothing is
  // written to a file.
  void SetPath(const std::string& path);
  const std::string& Path() const { return path_; }
  // The node shown on every line from now on (0: not yet known).
  void SetNode(int node) { node_ = node; }
  // Where errors go besides the file: standard error at once (the BBS's
  // log), standard error once the sysop's view has given the terminal back
  // (FlushDeferred), or nowhere else because standard error is the caller's
  // terminal (a BBS's pty on the standard-I/O line).
  enum class ErrorEcho { kNow, kAfterView, kNever };
  void SetErrorEcho(ErrorEcho echo) { echo_ = echo; }
  // Writes the errors kept for after the view to standard error.
  void FlushDeferred();
  // Lines logged from Hold on wait in memory, in order, until Release
  // writes them in one append: the caller's first screen leaves before the
  // log's first line costs a write to the disk. Errors still reach
  // standard error at once.
  void Hold() { holding_ = true; }
  void Release();

  // One line: "MM-DD-YYYY HH:MM:SS node N  " and the event.
  void Log(std::string_view event);
  // An error: the same line with "error: " before the event; the event is
  // also written to standard error as a line of its own (the BBS's log).
  void Error(std::string_view event);

  // A text as the log shows it, in UTF-8 (the log is a Linux text file, read
  // with tail -f in a UTF-8 terminal): control bytes become blanks, so a
  // caller's name cannot break a line or send terminal commands to the sysop
  // reading the log, and every byte from 0x80 up is taken as code page 437,
  // the door's character set (names from drop files, CARDIX.DAT and league
  // packets), and written as the UTF-8 of its glyph. So no byte of the log
  // is a C1 control (0x9B is an 8-bit CSI to terminals that honour it).
  static std::string Printable(std::string_view text);

 private:
  std::string Line(std::string_view event);
  void Append(const std::string& lines);
  void Echo(const std::string& text);

  platform::Clock& clock_;
  std::string path_;
  int node_ = 0;
  ErrorEcho echo_ = ErrorEcho::kNow;
  std::string deferred_;
  bool holding_ = false;
  std::string held_;
  bool told_unwritable_ = false;
  platform::LogAppender file_;  // open from the first line on
};

}  // namespace door
