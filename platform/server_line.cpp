// The game server's connection, peer and node pool: socket calls, poll and
// flock.
#include "platform/server_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

bool IsSocket(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Time that setting the system clock cannot move, so a deadline built on it holds.
double MonotonicMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int HandedOverSocket() {
  const char* fds = std::getenv("LISTEN_FDS");
  const char* pid = std::getenv("LISTEN_PID");
  // The pid must match because the variables are inherited: a child of the process they were meant
  // for would see them too, while its descriptor 3 may be something else.
  if (fds && pid && std::string_view(fds) == "1" &&
      std::strtol(pid, nullptr, 10) == static_cast<long>(::getpid())) {
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDNAMES");
    if (IsSocket(3)) {
      ::fcntl(3, F_SETFD, FD_CLOEXEC);
      return 3;
    }
  }
  return IsSocket(0) ? 0 : -1;
}

bool SameOpenFile(int a, int b) {
  struct stat x, y;
  if (a < 0 || b < 0 || ::fstat(a, &x) != 0 || ::fstat(b, &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string PeerAddress(int fd) {
  struct sockaddr_storage address;
  socklen_t size = sizeof address;
  std::memset(&address, 0, sizeof address);
  if (::getpeername(fd, reinterpret_cast<struct sockaddr*>(&address), &size) != 0) return "unknown";
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(&address);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return "unknown";
    return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(&address);
    if (!::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return "unknown";
    // The brackets keep the colons of the address apart from the one before the port.
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  if (address.ss_family == AF_UNIX) return "local";
  return "unknown";
}

std::string SshClientAddress() {
  const char* value = std::getenv("SSH_CLIENT");
  if (!value) return "unknown";
  std::string_view text(value);
  size_t space = text.find(' ');
  if (space == std::string_view::npos || space == 0 || space > 45) return "unknown";
  std::string_view host = text.substr(0, space);
  std::string_view rest = text.substr(space + 1);
  std::string_view port = rest.substr(0, rest.find(' '));
  if (host.find_first_not_of("0123456789abcdefABCDEF:.%") != std::string_view::npos ||
      port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos)
    return "unknown";
  std::string shown(host);
  if (shown.find(':') != std::string::npos) shown = "[" + shown + "]";
  return shown + ":" + std::string(port);
}

ZerosRead ReadThroughZeros(int fd, int zeros, size_t most, int timeout_ms, int wake_fd,
                           std::string& out, bool zero_first) {
  const double deadline = MonotonicMs() + timeout_ms;
  // Zero bytes already in `out` count towards `zeros`, and its length counts towards `most`, so a
  // caller may pass in what an earlier read got.
  int seen = 0;
  for (char c : out)
    if (c == '\0') ++seen;
  while (seen < zeros) {
    if (out.size() >= most) return ZerosRead::kTooLong;
    double left = deadline - MonotonicMs();
    if (left <= 0) return ZerosRead::kTimeout;
    struct pollfd watch[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // The cast drops the fraction, so one is added: with 0.4 ms left, poll would otherwise get 0
    // and the loop would spin until the deadline.
    int n = ::poll(watch, wake_fd >= 0 ? 2 : 1, static_cast<int>(left) + 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ZerosRead::kClosed;
    // Looked at before the socket, so a wake wins when both are ready, and the peer's bytes stay
    // unread.
    if (wake_fd >= 0 && (watch[1].revents & POLLIN)) return ZerosRead::kWoken;
    // Back to the top, where the deadline check decides whether the time is really up.
    if (n == 0) continue;
    // Peeked first, then only the bytes through the last zero wanted are
    // taken: what follows belongs to the call.
    char buffer[512];
    size_t room = std::min(sizeof buffer, most - out.size());
    ssize_t got = ::recv(fd, buffer, room, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (got <= 0) return ZerosRead::kClosed;
    if (zero_first && out.empty() && buffer[0] != '\0') {
      if (::recv(fd, buffer, 1, MSG_DONTWAIT) == 1) out += buffer[0];
      return ZerosRead::kNotZeroFirst;
    }
    size_t take = static_cast<size_t>(got);
    // With `zeros` 3, one already seen and "ab0cd0ef" peeked (0 being a zero byte), the count
    // reaches 3 at index 5. `take` becomes 6 and "ef" stays in the socket.
    int found = seen;
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
      if (buffer[i] == '\0' && ++found == zeros) {
        take = i + 1;
        break;
      }
    }
    ssize_t taken = ::recv(fd, buffer, take, MSG_DONTWAIT);
    if (taken <= 0) return ZerosRead::kClosed;
    // Counted again from the bytes really taken, since this recv may return fewer than `take`.
    for (ssize_t i = 0; i < taken; ++i)
      if (buffer[i] == '\0') ++seen;
    out.append(buffer, static_cast<size_t>(taken));
  }
  return ZerosRead::kDone;
}

NodeLock::~NodeLock() {
  if (fd_ >= 0) ::close(fd_);
}

NodeLock::NodeLock(NodeLock&& other) noexcept : fd_(other.fd_), node_(other.node_) {
  // The emptied source holds -1, so its destructor doesn't close the descriptor and drop the lock
  // that has moved here.
  other.fd_ = -1;
  other.node_ = 0;
}

NodeLock& NodeLock::operator=(NodeLock&& other) noexcept {
  if (this != &other) {
    // The node held so far is given up before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    node_ = other.node_;
    other.fd_ = -1;
    other.node_ = 0;
  }
  return *this;
}

// Tries the numbers upwards and keeps the first lock it gets. Lock files are made when missing and
// left in place afterwards, so every process locks the same file for a given number.
NodeLock NodeLock::TakeFree(const std::string& prefix, int most, int& error) {
  error = 0;
  NodeLock lock;
  for (int node = 1; node <= most; ++node) {
    std::string path = prefix + std::to_string(node) + ".LCK";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0) {
      error = errno;
      return lock;
    }
    // An flock belongs to the open file, not the process, so a second call in this process also
    // finds the node held and moves on to the next.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock.fd_ = fd;
      lock.node_ = node;
      return lock;
    }
    // Saved before close can change errno.
    int why = errno;
    ::close(fd);
    // Only a held or interrupted lock leads on to the next number; any other failure ends the
    // search.
    if (why != EWOULDBLOCK && why != EINTR) {
      error = why;
      return lock;
    }
  }
  // `error` is still 0 here, which tells a full pool from a failure.
  return lock;
}

}  // namespace platform
