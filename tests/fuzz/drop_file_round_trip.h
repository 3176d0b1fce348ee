// The round trip every line-file drop format must survive: the BBS's file
// read, written back, and the written file read and written back again.
// What the door writes it must read the same way, so the second write-back
// gives the same bytes as the first; every line ends in CR LF.
#pragma once

#include <string>
#include <string_view>

#include "door/door_session.h"
#include "door/drop_files.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzzing {

// The session as DoorStartup leaves it before the reader runs.
inline door::DoorSession StartedSession(const std::string& bbs_type) {
  door::DoorSession s;
  s.BbsType = bbs_type;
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
  const door::DropLines lines = platform::SplitTextLines(file);
  door::DoorSession s = StartedSession(bbs_type);
  parse(lines, s);
  const std::string first = build(lines, s, kMinutesLeft);
  FUZZ_CHECK(WellFormedLines(first, lines_written(lines)));

  const door::DropLines written = platform::SplitTextLines(first);
  door::DoorSession again = StartedSession(bbs_type);
  parse(written, again);
  const std::string second = build(written, again, kMinutesLeft);
  FUZZ_CHECK(second == first);
}

}  // namespace fuzzing
