// A terminal's mode, saved on construction and put back on destruction.
#pragma once

#include <termios.h>

#include <string>

namespace platform {

bool IsTerminal(int fd);
// Standard input and output are both a terminal (a sysop's screen).
bool IsTerminalPair();
// The terminal type curses is to drive ($TERM); empty when it is not set.
std::string TerminalType();

// True when the terminal on fd has hung up: its other end has closed (the
// pty's master: a terminal emulator, tmux or sshd gone). Nothing read or
// written there arrives any more. Looked at without waiting.
bool TerminalHungUp(int fd);

// One byte read from fd (blocking), or -1 at end of file or on an error.
int ReadByte(int fd);

class TerminalMode {
 public:
  explicit TerminalMode(int fd);  // remembers the termios of fd (if a terminal)
  ~TerminalMode();                // restores it
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;
  bool saved() const { return saved_; }
  // Raw mode: no echo, no line editing, no signals from keys, 8 bits.
  void MakeRaw();
  void Restore();
  // The terminal has gone: nothing is put back, now or at destruction.
  void Forget() { saved_ = false; }

 private:
  int fd_;
  bool saved_ = false;
  struct termios original_ {};
};

}  // namespace platform
