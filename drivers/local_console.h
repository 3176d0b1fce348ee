// The sysop's side of the local screen: a terminal that shows the
// LocalScreen buffer and a keyboard read without waiting.
#pragma once

#include <memory>
#include <string>

#include "drivers/local_screen.h"

namespace drivers {

class LocalConsole {
 public:
  virtual ~LocalConsole() = default;

  // True when a real terminal shows the screen and a sysop can type.
  virtual bool HasTerminal() const = 0;
  // The descriptor to wait on for keys, or -1.
  virtual int KeyFd() const = 0;
  // One key without waiting: "", one byte, or for an extended key the two
  // bytes 0 and the PC scan code (F1 59 .. F10 68, Alt-X 45, Alt-N 49,
  // arrows 72 up, 80 down, 75 left, 77 right).
  virtual std::string ReadKey() = 0;
  // Reads whatever the keyboard has sent into the console's own queue
  // without waiting, so that a wait's poll() does not wake again for keys
  // nobody is reading yet. KeyWaiting tells whether ReadKey has one.
  // The keyboard is read only after KeysArrived (a poll found KeyFd
  // readable): once it has been read empty, asking again would cost a
  // look at the terminal for nothing.
  virtual void TakeKeys() {}
  virtual bool KeyWaiting() const { return false; }
  virtual void KeysArrived() {}
  // Brings the terminal up to date with the buffer (minimal redraw), in
  // one write. The terminal's size is asked again only after SizeChanged
  // (the door's SIGWINCH).
  virtual void Show(const LocalScreen& screen) = 0;
  virtual void SizeChanged() {}
  virtual void Bell() = 0;
  // Gives the terminal back (for the sysop's shell) and takes it again.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Ends the view for good and puts the terminal back as it was found.
  virtual void Shutdown() = 0;
  // True once the terminal is found gone (its other end closed: the
  // sysop's ssh dropped, tmux killed), looked at without waiting. From then
  // on the view shows nothing and has no keys (HasTerminal false, KeyFd
  // -1), and nothing is written to the terminal or put back there, now or
  // at Shutdown: what is gone is not restored.
  virtual bool Gone() { return false; }
};

// No terminal: the buffer lives in memory only, no keys ever come.
std::unique_ptr<LocalConsole> MakeNullConsole();

// The ncursesw view on the terminal of fds 0/1. Null when the terminal
// cannot be set up. The signal handlers already installed (the door's
// SIGHUP, SIGTERM, SIGWINCH) stay in place; a resize is noticed by the
// Show() after SizeChanged(). A SIGTSTP (where it was left to its default)
// gives the terminal back, stops the door, and takes the terminal again
// when it continues, at the next Show() or TakeKeys().
// Shutdown() leaves the terminal's mode exactly as it was found.
std::unique_ptr<LocalConsole> MakeCursesConsole();

// The same on other descriptors and, when `term` is not empty, a terminal
// type other than $TERM (tests drive a pty with it).
std::unique_ptr<LocalConsole> MakeCursesConsoleOn(int in_fd, int out_fd,
                                                  const std::string& term = "");

}  // namespace drivers
