// The sysop's log: one timestamped line per event of the visit (start, day
// saved, errors, refused files, the end), appended to a file that every node
// of the board shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/host.h"

namespace door {

class SysopLog {
 public:
  // The file every node shares by default: in the door's directory, beside
  // the player file CARDIX.DAT.
  static constexpr const char* kDefaultPath = "CARDIX.LOG";
  // A file that has reached this size is renamed to NAME.1 (one old file).
  static constexpr int64_t kRotateAt = 1 << 20;

  explicit SysopLog(drivers::Clock& clock) : clock_(clock) {}

  // Where the lines go: a path (found as on a DOS file system), or "NONE"
  // (any letter case) or "" for no file. Until this is called nothing is
  // written to a file.
  void SetPath(const std::string& path);
  const std::string& Path() const { return path_; }
  // The node shown on every line from now on (0: not yet known).
  void SetNode(int node) { node_ = node; }
  // Whether errors may also go to standard error: off while standard error
  // is the caller's terminal (a BBS's pty on the standard-I/O line) or the
  // sysop's view is on it.
  void SetErrorsToStandardError(bool on) { errors_to_stderr_ = on; }

  // One line: "MM-DD-YYYY HH:MM:SS node N  " and the event.
  void Log(std::string_view event);
  // An error: the same line with "error: " before the event; the event is
  // also written to standard error as a line of its own (the BBS's log).
  void Error(std::string_view event);

  // The text of a name as the log shows it: control bytes become blanks, so
  // a caller's name cannot break a line or send terminal commands to the
  // sysop reading the log.
  static std::string Printable(std::string_view text);

 private:
  std::string Line(std::string_view event);

  drivers::Clock& clock_;
  std::string path_;
  int node_ = 0;
  bool errors_to_stderr_ = true;
  bool told_unwritable_ = false;
};

}  // namespace door
