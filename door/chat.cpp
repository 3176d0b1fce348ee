// The sysop's chat with the caller (door/input.h), held inside an input
// field: its start and end, the minutes it gives back, and its word wrap.
#include <cmath>
#include <string>

#include "door/caller_time.h"
#include "door/input.h"
#include "door/time_limits.h"
#include "door/writer.h"
#include "drivers/local_screen.h"

namespace door {

void Input::StartChat(ChatState& chat, std::string& line) {
  parts_.writer.NewLines(3);
  PrintColor("Sysop started chat at " + clock_.TimeOfDay().substr(0, 5), 0, 1, 15);
  parts_.writer.NewLines(1);
  std::string greeting = "Hello, " + session_.UserName + ". This is " + session_.SysopName + ". ";
  // The caller's name as the BBS gave it: nothing in it is read as a code.
  PrintColor("Hello, ", 0, 0, 10);
  parts_.writer.ShowLiteral(session_.UserName);
  PrintLine(". This is " + session_.SysopName + ". ");
  chat.saved_line = line;
  chat.saved_maximum = chat.field_maximum;
  line = greeting;
  chat.field_maximum = 0;
  chat.active = true;
  parts_.time.ChatBegins();
  // The inactivity deadline stays where it was.
  chat.start_mark = std::floor(clock_.SecondsSinceMidnight());
}

void Input::CreditChatTime(ChatState& chat) {
  if (!chat.active) return;
  const float minutes = MinutesSince(chat.start_mark, clock_.SecondsSinceMidnight());
  if (minutes <= 0) return;
  parts_.time.Credit(chat.start_mark);
  // The seconds of a minute begun stay with the chat, to be credited when
  // it is full.
  chat.start_mark = std::fmod(chat.start_mark + 60.0 * minutes, 86400.0);
}

void Input::LeaveChat(ChatState& chat) {
  if (!chat.active) return;
  CreditChatTime(chat);
  chat.active = false;
  parts_.time.ChatEnds();
}

void Input::EndChat(ChatState& chat, std::string& line) {
  LeaveChat(chat);
  parts_.writer.NewLines(3);
  PrintColor("Sysop ended chat at " + clock_.TimeOfDay().substr(0, 5), 0, 1, 15);
  line.clear();
  parts_.writer.NewLines(2);
  chat.field_maximum = chat.saved_maximum;
  line = chat.saved_line;
  chat.saved_line.clear();
}

void Input::ChatWordWrap(std::string& line) {
  int row = 1, col = 1;
  screen_.WinGetCursor(1, row, col);
  // The screen row holds the last col - 1 characters of the chat line. They
  // are the whole line, unless the greeting of two long names ran past the
  // edge and the line went on on the next row.
  const size_t shown = col > 1 ? static_cast<size_t>(col - 1) : 0;
  if (line.size() > shown) line = line.substr(line.size() - shown);
  size_t space = line.rfind(' ');
  if (space == std::string::npos) {
    // No word to carry over: the line ends where it is and the chat goes on
    // on a new one.
    line.clear();
    parts_.writer.NewLines(1);
    return;
  }
  const int position = static_cast<int>(space) + 1;  // also its screen column
  parts_.writer.ErasePromptFrom(position);
  parts_.writer.NewLines(1);
  line = line.substr(space + 1);
  PrintColor(line, 0, 0, std::nullopt);  // in the colours in use
}

}  // namespace door
