// termios save, raw mode and restore.
#include "platform/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

// Wraps the POSIX terminal calls; a TerminalMode keeps one saved termios, from which raw mode is
// derived and to which the terminal returns.
bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool IsTerminalPair() {
  return IsTerminal(0) && IsTerminal(1);
}

std::string TerminalType() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

bool TerminalHungUp(int fd) {
  // A hung-up terminal reports POLLHUP (Linux adds POLLERR) at once and for
  // good; a live one, with or without keys waiting, never does.
  struct pollfd p = {fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int ReadByte(int fd) {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return c;
    // A signal arriving before any byte is not end of file, so the read is retried.
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

TerminalMode::TerminalMode(int fd) : fd_(fd) {
  saved_ = ::tcgetattr(fd_, &original_) == 0;
}

TerminalMode::~TerminalMode() {
  Restore();
}

void TerminalMode::MakeRaw() {
  if (!saved_) return;
  struct termios raw = original_;
  ::cfmakeraw(&raw);
  // With VTIME 0, a read blocks until at least one byte arrives.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSANOW, &raw);
}

void TerminalMode::Restore() {
  // If tcgetattr failed, original_ is still zeroed and must not be applied.
  if (saved_) ::tcsetattr(fd_, TCSANOW, &original_);
}

}  // namespace platform
