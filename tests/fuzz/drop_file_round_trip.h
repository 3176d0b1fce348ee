// The round trip every line-file drop format must survive: the BBS's file
// read, written back, and the written file read and written back again.
// What the door writes it must read the same way, so the second write-back
// gives the same bytes as the first, or, where a number had to be rounded,
// the third the same as the second; every line ends in CR LF.
#pragma once

#include <string>
#include <string_view>

#include "door/door_session.h"
#include "door/drop_files.h"
#include "door/status_line.h"
#include "drivers/local_screen.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bbs_types.h"

namespace fuzzing {

// The session as DoorStartup leaves it before the reader runs.
inline door::DoorSession StartedSession(const std::string& bbs_type) {
  door::DoorSession s;
  testing_support::SetBbsType(s, bbs_type);
  s.SysopFirstName = "PAT";
  s.SysopLastName = "SYSOP";
  s.DoorStartTime = "10:00";
  return s;
}

// Lines written back: the count, and CR LF after each.
inline bool WellFormedLines(const std::string& bytes, size_t lines) {
  size_t count = 0;
  for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
    if (at == 0 || bytes[at - 1] != '\r') return false;
    ++count;
  }
  return count == lines && !bytes.empty() && bytes.back() == '\n';
}

// `parse(lines, session)` and `build(old_lines, session, minutes_left)`;
// `lines_written(old_lines)` is how many lines the write-back has.
template <typename Parse, typename Build, typename LinesWritten>
void LineFileRoundTrip(std::string_view file, const std::string& bbs_type, Parse parse, Build build,
                       LinesWritten lines_written) {
  constexpr float kMinutesLeft = 42;
  auto write_back = [&](const door::DropLines& lines) {
    door::DoorSession s = StartedSession(bbs_type);
    parse(lines, s);
    // The sysop's status line shows the file's node and minutes as read.
    s.MinutesLeft = s.MinutesAtStart;
    drivers::LocalScreen screen;
    door::DrawStatusLine(screen, s, 0, platform::Timestamp{});
    return build(lines, s, kMinutesLeft);
  };
  const door::DropLines lines = platform::SplitTextLines(file);
  const std::string first = write_back(lines);
  FUZZ_CHECK(WellFormedLines(first, lines_written(lines)));
  // A file of the format stays one when the door has written it back: the
  // next visit of the same call must not refuse it.
  const door::BbsType type = StartedSession(bbs_type).BbsType;
  if (door::PlausibleDropFile(type, file)) FUZZ_CHECK(door::PlausibleDropFile(type, first));

  const door::DropLines first_lines = platform::SplitTextLines(first);
  const std::string second = write_back(first_lines);
  if (second == first) return;
  // A number that is not quite whole or has more digits than the door
  // writes reads back rounded, and a line the door derives from it may
  // follow (DOOR.SYS's "7E" for seven data bits). That settles in one pass.
  const door::DropLines second_lines = platform::SplitTextLines(second);
  FUZZ_CHECK(second_lines.size() == first_lines.size());
  FUZZ_CHECK(write_back(second_lines) == second);
}

}  // namespace fuzzing
