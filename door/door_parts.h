// The parts one run of the door is made of, built in the order they lean on
// each other, with what start-up learns on the way. Start-up builds them
// (door/door_startup.h) and the game reaches them only through its Door
// (door/door.h); each part's header is its contract:
//
//   DoorSession    door_session.h    what the BBS and the configuration tell
//   Output         output.h          the answer, to the caller and the local window
//   Ending         ending.h          why and how the door is ending
//   CallerLink     caller_link.h     the caller's line, the local keyboard, the one wait
//   Writer         writer.h          bytes, colours, cursor, bell, status line
//   CallerTime     caller_time.h     the minutes left, which warning is due
//   Texts          texts.h           colour codes and macros read, the time told
//   SysopSide      sysop_side.h      sysop keys, shell, the screen picture
//   CloseSequence  close_sequence.h  the goodbye, the write-back, the exit
//   Input          input.h           the waits, the field and its chat, page
//                                    prompts, acting on an end
//   Prompts        prompts.h         page prompts and text filters by name
//   SysopLog       sysop_log.h       the sysop's log
//
// Each part reaches only parts above it in this list (and the session, the
// clock, the screen and the log), handed to it whole: Output, Ending,
// CallerLink, Writer, CallerTime, Texts, SysopSide, CloseSequence, Input,
// Prompts.
#pragma once

#include <memory>

#include "door/caller_link.h"
#include "door/caller_time.h"
#include "door/close_sequence.h"
#include "door/command_line.h"
#include "door/config_lines.h"
#include "door/door_session.h"
#include "door/ending.h"
#include "door/input.h"
#include "door/output.h"
#include "door/prompts.h"
#include "door/sysop_log.h"
#include "door/sysop_side.h"
#include "door/texts.h"
#include "door/writer.h"
#include "platform/clock.h"
#include "platform/server_line.h"

namespace drivers {
class LocalScreen;
}  // namespace drivers

namespace door {

struct DoorParts {
  explicit DoorParts(platform::Clock& clock);
  ~DoorParts();  // restores the local terminal and the caller's line
  DoorParts(const DoorParts&) = delete;
  DoorParts& operator=(const DoorParts&) = delete;

  // Puts the local terminal and the caller's line back as they were found
  // (idempotent; also run by the destructor).
  void RestoreEverything();
  // The write-back of the session's drop file, in its format (nothing for
  // LOCAL and DOOR32); a file that cannot be updated is told on the local
  // screen and in the log.
  void WriteDropFile();

  platform::Clock& clock;
  DoorSession session;
  SysopLog log;
  CommandLine options;
  std::unique_ptr<drivers::LocalScreen> screen;
  Output output;
  Ending ending;
  CallerLink link;
  Writer writer;
  CallerTime time;
  // Each part below is handed only parts made before it.
  Texts texts;
  SysopSide sysop;
  CloseSequence close;
  Input input;
  Prompts prompts;
  // DoorConfig's lines from the fifth on, for the game's settings.
  ConfigLines config;
  // A call without a drop file: the connection handed over (RLOGIN,
  // TELNET), its character set (RLOGIN's terminal type), the peer, and the
  // node held for the whole run.
  int server_socket = -1;
  bool server_utf8 = false;
  std::string caller_address;
  platform::NodeLock node_lock;
};

}  // namespace door
