// poll(2) for the door's waits.
#include "platform/poller.h"

#include <poll.h>

#include <cstddef>

#include "platform/files.h"

namespace platform {

void Poll(std::vector<Watch>& watches, int timeout_ms) {
  std::vector<struct pollfd> fds;
  fds.reserve(watches.size());
  for (auto& w : watches) {
    w.readable = w.writable = w.hangup = false;
    short events = 0;
    if (w.want_read) events |= POLLIN;
    if (w.want_write) events |= POLLOUT;
    fds.push_back({w.fd, events, 0});
  }
  int n = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? 0 : timeout_ms);
  // Other nodes may have made or removed files meanwhile.
  if (timeout_ms > 0) ForgetLookups();
  if (n <= 0) return;  // timeout, or EINTR: the signal pipe tells the rest
  for (std::size_t i = 0; i < watches.size(); ++i) {
    short r = fds[i].revents;
    watches[i].readable = r & POLLIN;
    watches[i].writable = r & POLLOUT;
    watches[i].hangup = r & (POLLHUP | POLLERR | POLLNVAL);
  }
}

}  // namespace platform
