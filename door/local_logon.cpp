// LocalLogon: the sysop at the keyboard gives the caller's name and whether
// to use ANSI. Without a terminal the two answers are read as lines from
// standard input.
#include "door/door_parts.h"
#include "door/door_startup.h"
#include "door/drop_files.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "platform/poller.h"
#include "platform/terminal.h"
#include "text/text_helpers.h"

namespace door {

using text::FixedWidth;
using text::UpperCase;

void Startup::LocalLogon() {
  DoorSession& s = parts_.session;
  Writer& writer = parts_.writer;
  CallerLink& link = parts_.link;
  s.DataBits = 8;
  s.SysopName = s.SysopFirstName + " " + s.SysopLastName;
  s.Line = LineMode::kLocal;
  s.PortSpeed = 1;
  // A placeholder only: it authenticates nothing and is never shown.
  s.Password = FixedWidth("LOCAL", 12);
  s.MemorizedMessage = std::string(4, '\0');
  s.DownloadLimit = 999;
  s.UserRecord = 0;

  auto ask = [&](const std::string& question, int colour) {
    writer.SetLocalColor(colour, 0);
    writer.PrintLocal(question, 1);
    if (!link.LocalTerminal()) {
      // No terminal: a line from standard input, waited for in poll() so
      // that SIGTERM still closes the door; end of file ends the line.
      std::string line;
      for (;;) {
        std::vector<platform::Watch> watches{{0}, {link.SignalFd()}};
        parts_.clock.Wait(watches, 1000);
        if (watches[1].readable) {
          link.Idle(0);  // takes the signal
          parts_.input.AtWait();
        }
        if (!watches[0].readable && !watches[0].hangup) continue;
        int c = platform::ReadByte(0);
        if (c < 0 || c == '\n') return line;
        if (c != '\r') line += static_cast<char>(c);
      }
    }
    // Typed at the local keyboard with Backspace, ended by Enter.
    std::string line;
    for (;;) {
      link.Idle(1.0, true);
      parts_.input.AtWait();
      for (std::string key = link.LocalKey(); !key.empty(); key = link.LocalKey()) {
        if (key[0] == '\0') continue;
        if (key == "\r" || key == "\n") {
          writer.PrintLocal("", 1);
          return line;
        }
        if (key == "\b" || key == "\x7f") {
          if (!line.empty()) {
            line.pop_back();
            writer.PrintLocal("\b \b", 0);
          }
          continue;
        }
        if (static_cast<unsigned char>(key[0]) < 32) continue;
        line += key;
        writer.PrintLocal(key, 0);
      }
    }
  };

  parts_.screen->WinClear(1);
  s.UserName = UpperCase(ask("Please enter your full complete name", 14));
  SplitNameAtSpace(s);
  std::string ansi = ask("Do you want ANSI graphics (Y/N)", 10);
  s.Graphics = (!ansi.empty() && (ansi[0] == 'Y' || ansi[0] == 'y')) ? GraphicsMode::kAnsi
                                                                     : GraphicsMode::kPlain;

  s.MinutesAtStart = 500;
  s.ComPort = 0;
  parts_.time.Start();
  s.PageBell = true;
  s.CallerAlarm = true;
  s.DisplayOn = false;
  s.PrinterOn = false;
  s.NodeNumber = 1;
  s.ConferenceExited = 0;
}

}  // namespace door
