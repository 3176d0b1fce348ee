// The sysop's log lines and where they go.
#include "door/sysop_log.h"

#include <utility>

#include "drivers/cp437.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "text/text_helpers.h"

namespace door {

using text::UpperCase;

void SysopLog::SetPath(const std::string& path) {
  file_.Close();
  // An empty path_ is what Log tests: lines are then dropped, though errors still reach Echo.
  if (path.empty() || UpperCase(path) == "NONE") {
    path_.clear();
    return;
  }
  path_ = platform::ResolvePath(path);
}

std::string SysopLog::Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
      out += ' ';
    else if (u < 0x80)
      out += c;
    else
      drivers::AppendUtf8(out, drivers::Cp437ToUnicode(u));
  }
  return out;
}

// Printable runs before the newline is added, since it would turn that into a blank.
std::string SysopLog::Line(std::string_view event) {
  platform::Timestamp now = clock_.Now();
  std::string line = now.Date() + " " + now.TimeOfDay() + " node ";
  line += node_ > 0 ? std::to_string(node_) : std::string("-");
  line += "  ";
  line += Printable(event);
  line += '\n';
  return line;
}

void SysopLog::Log(std::string_view event) {
  if (path_.empty()) return;
  if (holding_) {
    // Built now, not in Release, so a held line keeps the time and node of its event.
    held_ += Line(event);
    return;
  }
  Append(Line(event));
}

void SysopLog::Release() {
  holding_ = false;
  if (!held_.empty()) Append(std::exchange(held_, std::string()));
}

void SysopLog::Append(const std::string& lines) {
  // The append comes first in the test, so later lines are still tried after a failure has been
  // told.
  if (!file_.Append(path_, lines, kRotateAt) && !told_unwritable_) {
    told_unwritable_ = true;  // once: a full disk must not flood the BBS's log
    // Echo, not Error, which would log to the same file again.
    Echo(Printable("Could not write the log ( " + path_ + " )!") + "\n");
  }
}

void SysopLog::Error(std::string_view event) {
  Log("error: " + std::string(event));
  Echo(Printable(event) + "\n");
}

// With kNever neither test holds and the text is dropped.
void SysopLog::Echo(const std::string& text) {
  if (echo_ == ErrorEcho::kNow) platform::WriteStandardError(text);
  if (echo_ == ErrorEcho::kAfterView) deferred_ += text;
}

void SysopLog::FlushDeferred() {
  if (!deferred_.empty()) platform::WriteStandardError(deferred_);
  deferred_.clear();
}

}  // namespace door
