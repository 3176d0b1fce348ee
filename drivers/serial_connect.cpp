// The CONNECT line: a Telnet connection the door opens to a BBS that listens
// for it on the loopback address (ENiGMA's socket doors pass the port).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "drivers/line_endpoints.h"

namespace drivers::line {

namespace {

// The connection's descriptor, closed last, under the socket endpoint that
// moves its bytes.
class ConnectionEndpoint : public Endpoint {
 public:
  ConnectionEndpoint(int fd, std::unique_ptr<Endpoint> socket)
      : fd_(fd), socket_(std::move(socket)) {}
  ~ConnectionEndpoint() override {
    socket_.reset();
    ::close(fd_);
  }
  ConnectionEndpoint(const ConnectionEndpoint&) = delete;
  ConnectionEndpoint& operator=(const ConnectionEndpoint&) = delete;

  IoResult Read(char* buffer, size_t size) override { return socket_->Read(buffer, size); }
  IoResult Write(const char* buffer, size_t size) override { return socket_->Write(buffer, size); }
  bool HungUp() override { return socket_->HungUp(); }
  platform::Watch WaitWatch(bool want_write) override { return socket_->WaitWatch(want_write); }

 private:
  int fd_;
  std::unique_ptr<Endpoint> socket_;
};

}  // namespace

std::unique_ptr<Endpoint> OpenConnection(int port) {
  if (port < 1 || port > 65535) return nullptr;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A connection on the loopback address is accepted or refused at once by
  // the kernel, so the blocking connect does not wait on the BBS.
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  std::unique_ptr<Endpoint> socket = rc == 0 ? OpenSocket(fd) : nullptr;
  if (!socket) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<ConnectionEndpoint>(fd, std::move(socket));
}

}  // namespace drivers::line
