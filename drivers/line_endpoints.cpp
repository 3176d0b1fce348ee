// The standard-I/O and socket endpoints: descriptors the door inherits.
// Sockets are read and written with MSG_DONTWAIT, so the file status flags
// that the BBS shares with the door are never touched; other descriptors
// are switched to non-blocking and switched back when the port closes;
// a TCP socket gets TCP_NODELAY while the door has it.
#include "drivers/line_endpoints.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace drivers::line {

namespace {

class FdEndpoint : public Endpoint {
 public:
  FdEndpoint(int in_fd, int out_fd) : in_{in_fd}, out_{out_fd} {}
  ~FdEndpoint() override;

  // Checks the descriptors and makes them non-blocking (and the terminal
  // raw with `raw_terminal`). False when a descriptor is not open.
  bool Start(bool raw_terminal);

  IoResult Read(char* buffer, size_t size) override;
  IoResult Write(const char* buffer, size_t size) override;
  bool HungUp() override;
  platform::Watch WaitWatch(bool want_write) override;

 private:
  struct Side {
    int fd = -1;
    bool socket = false;
    struct stat st {};  // as found when the door took the descriptor
    bool st_known = false;
    int saved_flags = 0;
    bool changed = false;      // O_NONBLOCK was set here and must be cleared
    bool nodelay_set = false;  // TCP_NODELAY was switched on here
  };
  static bool Prepare(Side& side, int flags);
  static void PutBack(Side& side);

  Side in_, out_;
  bool one_file_ = false;   // both descriptors are one terminal or socket
  int epoll_ = -1;          // input and output together, when they differ
  bool epoll_out_ = false;  // the output side is watched for room
  std::unique_ptr<platform::TerminalMode> raw_;
};

bool FdEndpoint::Prepare(Side& side, int flags) {
  side.st_known = ::fstat(side.fd, &side.st) == 0;
  side.socket = side.st_known && S_ISSOCK(side.st.st_mode);
  side.saved_flags = flags;
  // A caller types and waits for the answer: with Nagle's algorithm on a
  // TCP line every piece of an answer after the first would wait for the
  // caller's delayed ACK (some 40 ms a key). Off while the door has the line.
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  if (side.socket && ::getsockopt(side.fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len) == 0 &&
      nodelay == 0) {
    int on = 1;
    side.nodelay_set = ::setsockopt(side.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
  }
  if (!side.socket && !(flags & O_NONBLOCK)) {
    if (::fcntl(side.fd, F_SETFL, flags | O_NONBLOCK) == -1) return false;
    side.changed = true;
  }
  return true;
}

void FdEndpoint::PutBack(Side& side) {
  if (side.changed) ::fcntl(side.fd, F_SETFL, side.saved_flags);
  side.changed = false;
  if (side.nodelay_set) {
    int off = 0;
    ::setsockopt(side.fd, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
  }
  side.nodelay_set = false;
}

bool FdEndpoint::Start(bool raw_terminal) {
  const int in_flags = ::fcntl(in_.fd, F_GETFL);
  const int out_flags = out_.fd == in_.fd ? in_flags : ::fcntl(out_.fd, F_GETFL);
  if (in_flags == -1 || out_flags == -1) return false;
  if (raw_terminal && platform::IsTerminal(in_.fd)) {
    raw_ = std::make_unique<platform::TerminalMode>(in_.fd);
    raw_->MakeRaw();
  }
  if (!Prepare(in_, in_flags)) return false;
  if (out_.fd == in_.fd) {
    out_.socket = in_.socket;  // one side; flags are put back once, by in_
    one_file_ = true;
    return true;
  }
  // Both descriptors of one open file (a pty's fd 0 and fd 1): the output
  // side's flags are read after the input side's were changed.
  if (!Prepare(out_, ::fcntl(out_.fd, F_GETFL))) return false;

  // A terminal or socket open twice (fd 0 and fd 1 of a pty) can be polled
  // for both directions on the input descriptor. Two ends of pipes cannot.
  const struct stat &a = in_.st, &b = out_.st;
  if (in_.st_known && out_.st_known && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
      !S_ISFIFO(a.st_mode)) {
    one_file_ = true;
    return true;
  }
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ >= 0) {
    struct epoll_event in_event {};
    in_event.events = EPOLLIN;
    in_event.data.fd = in_.fd;
    struct epoll_event out_event {};
    out_event.events = 0;  // errors and hang-ups are reported regardless
    out_event.data.fd = out_.fd;
    // Regular files cannot be watched (they are always ready); then the
    // input descriptor is polled by itself.
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, in_.fd, &in_event) != 0 ||
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, out_.fd, &out_event) != 0) {
      ::close(epoll_);
      epoll_ = -1;
    }
  }
  return true;
}

FdEndpoint::~FdEndpoint() {
  if (epoll_ >= 0) ::close(epoll_);
  raw_.reset();
  // In the reverse order: when both are one open file, the flags the first
  // one found are the ones that stay.
  if (out_.fd != in_.fd) PutBack(out_);
  PutBack(in_);
}

IoResult FdEndpoint::Read(char* buffer, size_t size) {
  ssize_t n =
      in_.socket ? ::recv(in_.fd, buffer, size, MSG_DONTWAIT) : ::read(in_.fd, buffer, size);
  if (n > 0) return {Io::kDone, static_cast<size_t>(n)};
  if (n == 0) return {Io::kGone, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Io::kWouldBlock, 0};
  return {Io::kGone, 0};  // EIO after a hang-up, ECONNRESET, ...
}

IoResult FdEndpoint::Write(const char* buffer, size_t size) {
  ssize_t n = out_.socket ? ::send(out_.fd, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                          : ::write(out_.fd, buffer, size);
  if (n > 0) return {Io::kDone, static_cast<size_t>(n)};
  if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
    return {Io::kWouldBlock, 0};
  return {Io::kGone, 0};  // EPIPE, EIO, ECONNRESET, ...
}

bool FdEndpoint::HungUp() {
  if (epoll_ < 0) return false;
  struct epoll_event events[2];
  int n = ::epoll_wait(epoll_, events, 2, 0);
  for (int i = 0; i < n; ++i)
    if (events[i].data.fd == out_.fd && (events[i].events & (EPOLLERR | EPOLLHUP))) return true;
  return false;
}

platform::Watch FdEndpoint::WaitWatch(bool want_write) {
  platform::Watch w;
  if (epoll_ < 0) {
    w.fd = in_.fd;
    w.want_write = want_write && one_file_;
    return w;
  }
  if (want_write != epoll_out_) {
    struct epoll_event out_event {};
    out_event.events = want_write ? static_cast<uint32_t>(EPOLLOUT) : 0u;
    out_event.data.fd = out_.fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, out_.fd, &out_event) == 0) epoll_out_ = want_write;
  }
  w.fd = epoll_;  // readable when either side is ready
  return w;
}

}  // namespace

IoResult SyscallResult(long n, bool reading) {
  if (n > 0) return {Io::kDone, static_cast<size_t>(n)};
  if (n == 0) return {reading ? Io::kGone : Io::kWouldBlock, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Io::kWouldBlock, 0};
  return {Io::kGone, 0};  // EIO after a hang-up, EPIPE, ECONNRESET, ...
}

std::unique_ptr<Endpoint> OpenStdio(int in_fd, int out_fd) {
  auto endpoint = std::make_unique<FdEndpoint>(in_fd, out_fd);
  if (!endpoint->Start(true)) return nullptr;
  return endpoint;
}

std::unique_ptr<Endpoint> OpenSocket(int fd) {
  auto endpoint = std::make_unique<FdEndpoint>(fd, fd);
  if (!endpoint->Start(false)) return nullptr;
  return endpoint;
}

}  // namespace drivers::line
