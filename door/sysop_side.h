// The sysop's side of the door, owned by the Door: the sysop's function keys,
// the shell (F5) with the local screen kept in GL40.BSV meanwhile, and the
// picture of the caller's screen taken before a chat or the shell writes
// over it and painted back after. The chat itself runs inside the input
// field (door/input.h).
//
// Contract: sysop keys come only from the local keyboard. What a key asks
// of the wait it came in (the caller sent back, a chat) is handed back as
// a SysopAct; the rest is done here. The shell runs only with the SHELL
// keyword and a local terminal, parks the caller's line while it runs and
// gives the caller's screen back on both sides. All output goes through
// the Writer, so a reason to end recorded meanwhile mutes it like any other.
#pragma once

#include <string>

#include "door/command_line.h"
#include "door/door_session.h"
#include "door/ending.h"
#include "platform/clock.h"

namespace drivers {
class LocalScreen;
}  // namespace drivers

namespace door {

class CallerLink;
class Texts;
class Writer;

// What a sysop key asks of the wait it came in.
enum class SysopAct {
  kNone,      // no sysop key there
  kDone,      // done (a flag switched, the shell run)
  kSendBack,  // F8: the caller is to be sent back to the BBS
  kChat,      // F10 where the game waits for a key: a chat on a cleared screen
};

class SysopSide {
 public:
  struct Parts {
    Texts& texts;
    Writer& writer;
    CallerLink& link;
  };
  // `options` tells whether the shell is allowed (SHELL).
  SysopSide(platform::Clock& clock, DoorSession& session, drivers::LocalScreen& screen,
            Ending& ending, const CommandLine& options, Parts parts)
      : clock_(clock),
        session_(session),
        screen_(screen),
        ending_(ending),
        options_(options),
        parts_(parts) {}
  SysopSide(const SysopSide&) = delete;
  SysopSide& operator=(const SysopSide&) = delete;

  // What the caller's screen shows, taken from the local window that is
  // its model: rows 1 to 23 (a character and an attribute byte per cell),
  // the cursor, and the colours in use.
  struct ScreenPicture {
    std::string cells;
    int row = 1, col = 1;
    int foreground = 7, background = 0;
  };
  ScreenPicture TakePicture() const;
  // The picture back on the local window and, for an ANSI caller, on the
  // caller's screen: cleared, redrawn row by row, the cursor and colours
  // as they were.
  void RepaintFrom(const ScreenPicture& picture);

  // A sysop key inside a field: F3 printer, F4 page bell, F5 shell, F7
  // caller alarm, Alt-X and Alt-N done here; F8 (back to the BBS) asked of
  // the field. Other keys do nothing (kNone).
  SysopAct SysopKey(const std::string& key, double& key_deadline);
  // The sysop's keys where the game waits for one key: F10 asks for a chat
  // on a cleared screen; the others act as in a field (SysopKey). kNone for
  // a key that is no sysop key.
  SysopAct SysopKeyAtWait(const std::string& key, double& key_deadline);
  void DosShell(double& key_deadline);
  // The whole local screen to GL40.BSV and back (the file removed after).
  void SaveScreen();
  void RestoreScreen();

 private:
  platform::Clock& clock_;
  DoorSession& session_;
  drivers::LocalScreen& screen_;
  Ending& ending_;
  const CommandLine& options_;
  Parts parts_;
};

}  // namespace door
