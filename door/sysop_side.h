// The sysop's side of the door, owned by the Door: the sysop's function keys,
// the chat with the caller, the shell (F5) with the local screen kept in
// GL40.BSV meanwhile, and the picture of the caller's screen taken before a
// chat or the shell writes over it and painted back after.
//
// Contract: sysop keys come only from the local keyboard. A chat holds the
// caller's time still (its full minutes are credited, no warning is given);
// the shell runs only with the SHELL keyword and a local terminal, parks the
// caller's line while it runs and gives the caller's screen back on both
// sides. All output goes through the Writer, so a reason to end recorded
// meanwhile mutes it like any other.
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
class CallerTime;
class Input;
class Writer;

class SysopSide {
 public:
  struct Parts {
    Writer& writer;
    Input& input;
    CallerLink& link;
    CallerTime& time;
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

  // Chat state of one InputField call. InputField keeps its maximum length
  // in field_maximum for the whole call; StartChat puts the field's line and
  // the maximum aside (field_maximum 0 during the chat; the line is then the
  // chat's), EndChat restores them, after which InputField shows its prompt
  // and the line again. A field opened inside a chat (a carried-over word
  // holding @MORE@) has its own.
  struct ChatState {
    bool active = false;
    ScreenPicture picture;  // the screen when the sysop pressed F10
    int field_maximum = 0;
    std::string saved_line;
    int saved_maximum = 0;
    double start_mark = 0;  // whole seconds of the clock at the chat's start
  };
  // While a chat runs the caller's time stands still: the minutes it takes
  // are credited as each one is full, and no warning or time-up is given.
  void StartChat(ChatState& chat, std::string& line);
  void EndChat(ChatState& chat, std::string& line);
  // The chat's full minutes since the last credit, given to the caller.
  void CreditChatTime(ChatState& chat);
  // The chat's time credited and the chat over, without a word (EndChat's
  // first step; also when the field is left while a chat runs).
  void LeaveChat(ChatState& chat);
  // A chat line at the screen's edge: its last word carried to a new line.
  void ChatWordWrap(std::string& line);
  // True once, for the field SysopKeyAtWait opens for a chat alone.
  bool TakeChatAtOnce();

  // A sysop key inside a field: F3 printer, F4 page bell, F5 shell, F7
  // caller alarm, F8 back to the BBS, Alt-X and Alt-N. Other keys do nothing.
  void SysopKey(const std::string& key, double& key_deadline);
  // The sysop's keys where the game waits for one key: F10 chats on a
  // cleared screen and puts the caller's screen back after it; the others
  // act as in a field (SysopKey). False for a key that is no sysop key.
  bool SysopKeyAtWait(const std::string& key, double& key_deadline);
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
  bool chat_at_once_ = false;  // the next InputField is a chat alone (SysopKeyAtWait)
};

}  // namespace door
