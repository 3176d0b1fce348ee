// A TELNET or SSH caller's name, asked at the start of the visit.
#include "game/caller_name.h"

#include "text/text_helpers.h"

namespace game {

void AskServerCallerName(door::Door& door) {
  door::DoorSession& s = door.Session();
  for (int tries = 0; tries < 3; ++tries) {
    std::string typed = door.InputField("Your name: ", 0, 25, 11);
    std::string name;
    // Control characters and DEL become blanks, and the second trim drops those at the ends. A
    // name made only of them ends up empty and costs one of the tries.
    for (char c : text::TrimText(typed))
      name += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
    name = text::UpperCase(text::TrimText(name));
    if (name.empty()) continue;
    s.UserName = name;
    // With no blank in the name, substr takes all of it as the first name.
    size_t space = name.find(' ');
    s.UserFirstName = name.substr(0, space);
    s.UserLastName = space == std::string::npos ? "" : text::TrimText(name.substr(space + 1));
    door.Log().Log("name: " + name + " (asked, no password)");
    return;
  }
  door.SetEndReason("no name given");
  door.CloseDoor();
}

}  // namespace game
