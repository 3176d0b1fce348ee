// The one blocking wait of the program: poll(2) on a set of descriptors with
// a timeout. The clock's Wait runs it (a test clock runs it without
// blocking and moves its time on instead).
#pragma once

#include <vector>

namespace platform {

// A descriptor to wait on and what became of it.
struct Watch {
  int fd = -1;
  bool want_read = true;
  bool want_write = false;
  bool readable = false;  // out
  bool writable = false;  // out
  bool hangup = false;    // out: POLLHUP or POLLERR
};

// Blocks until one of the watched descriptors is ready or timeout_ms has
// passed (0 looks and returns at once; below 0 counts as 0). The out fields
// of every watch are set; a timeout or a signal leaves them all false (the
// signal pipe, when watched, tells the rest).
void Poll(std::vector<Watch>& watches, int timeout_ms);

}  // namespace platform
