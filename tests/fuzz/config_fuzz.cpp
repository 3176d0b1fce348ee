// The command line and the door configuration file. The input's first line
// is the command line (words split at blanks), the rest the configuration
// file. The keywords are read as the door reads them; the drop-file type
// follows the file's first line; the start-up then runs on the file (its
// first line replaced by a local sysop's drop file of that type, so that no
// caller's line is opened) and leaves lines 5 on, as they were, for the game.
#include <fstream>
#include <sstream>

#include "door/command_line.h"
#include "door/door.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/door_parts.h"
#include "text/text_helpers.h"

namespace {

std::vector<std::string> WordsOf(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A name of each type's drop file, and its contents marking the caller as
// the sysop at the keyboard.
std::string DropFileName(const std::string& type) {
  if (type == "DOORSYS") return "door.sys";
  if (type == "RBBS") return "DORINFO1.DEF";
  if (type == "WILDCAT") return "callinfo.bbs";
  return "PCBOARD.SYS";
}

std::string LocalDropFile(const std::string& type) {
  if (type == "DOORSYS") return "COM0:\r\n0\r\n8\r\n1\r\n";
  if (type == "RBBS") return "BBS\r\nPAT\r\nSYSOP\r\nCOM0\r\n0 BAUD,N,8,1\r\n";
  if (type == "WILDCAT") {
    std::string lines;
    for (int n = 1; n <= 29; ++n) lines += n == 28 ? "LOCAL\r\n" : "\r\n";
    return lines;
  }
  // PCBOARD.SYS: "Local" as the connect speed; DOOR32.SYS is never local
  // and stays out of this (its line would be standard I/O).
  std::string record(128, ' ');
  record.replace(18, 5, "Local");
  return record;
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Reader in(fuzzing::BytesOf(data, size));
  std::vector<std::string> words = WordsOf(in.Until('\n'));
  const std::string_view config = in.Rest();

  const door::CommandLine options = door::ParseCommandLine(words);
  FUZZ_CHECK(options.config_name == text::UpperCase(options.config_name));
  FUZZ_CHECK(options.socket_fd >= -1);

  std::vector<std::string> lines = platform::SplitTextLines(config);
  const std::string type = door::BbsTypeName(door::DropFileType(lines.empty() ? "" : lines[0]));
  FUZZ_CHECK(type == "PCB14" || type == "DOORSYS" || type == "WILDCAT" || type == "RBBS" ||
             type == "DOOR32");
  for (size_t n = 6; n <= 7 && n <= lines.size(); ++n) text::NumberValue(lines[n - 1]);

  // The start-up itself, only where it would open no line, no shell, write
  // no log and ask nothing on standard input.
  if (words.empty() || type == "DOOR32") return 0;
  const std::string& dir = fuzzing::ScratchDir("config");
  const std::string drop = dir + "/" + DropFileName(type);
  Write(drop, LocalDropFile(type));
  if (lines.empty()) lines.emplace_back();
  lines[0] = drop;
  FUZZ_CHECK(door::BbsTypeName(door::DropFileType(drop)) == type);
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  const std::string cfg = dir + "/DOOR.CFG";
  Write(cfg, file);
  words[0] = cfg;
  const door::CommandLine used = door::ParseCommandLine(words);
  // A log named on the command line would be written wherever it points.
  if (used.serial || used.socket_fd >= 0 || used.bbs_type || used.log_given) return 0;
  words.push_back("LOG=NONE");

  platform::FakeClock clock(platform::MakeTimestamp(2026, 12, 21, 10, 0, 0));
  testing_support::TestDoor door(clock);
  try {
    door.DoorStartup(words);
  } catch (const door::DoorExit&) {
    return 0;  // a fatal start-up message: the door's orderly end
  }
  FUZZ_CHECK(door.Session().Line == door::LineMode::kLocal);
  std::string rest;
  while (std::optional<std::string> next = door.Config().Next()) rest += *next + "\n";
  std::string expected;
  for (size_t n = 5; n <= lines.size(); ++n) expected += lines[n - 1] + "\n";
  FUZZ_CHECK(rest == expected);
  return 0;
}
