// The game server's side of a call without a BBS: the connection a socket
// unit or inetd hands over, the peer's address, the first bytes read before
// the line is opened, and the pool of nodes that such calls share.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The connection systemd, systemd-socket-activate or inetd handed over: fd
// 3 when LISTEN_FDS is 1 and LISTEN_PID is this process (systemd's own way;
// both are then removed from the environment, so nothing started later
// takes them for its own), else fd 0 when it is a socket (inetd,
// StandardInput=socket, systemd-socket-activate --inetd); -1 when there is
// neither.
int HandedOverSocket();

// True when the descriptors `a` and `b` are one open file (inetd hands a
// connection over as 0, 1 and 2; sshd a terminal likewise).
bool SameOpenFile(int a, int b);

// The peer of a connected socket as "192.0.2.7:51234" or
// "[2001:db8::1]:51234" ("local" on a Unix socket); "unknown" when the
// system will not say.
std::string PeerAddress(int fd);

// The address sshd put first in SSH_CLIENT ("192.0.2.7 51234 22" gives
// "192.0.2.7:51234"); "unknown" when it is missing or holds anything but an
// address and a port.
std::string SshClientAddress();

// What ReadThroughZeros found.
enum class ZerosRead {
  kDone,          // `zeros` zero bytes read; nothing after the last one taken
  kTimeout,       // the time ran out first
  kClosed,        // the peer closed or reset the connection
  kTooLong,       // `most` bytes came without the last zero byte
  kWoken,         // `wake_fd` became readable (a signal)
  kNotZeroFirst,  // with `zero_first`: the first byte is not zero (it is taken)
};
// Reads from the socket `fd` up to and including its `zeros`-th zero byte,
// never a byte beyond (so that what the peer sends next stays for the
// line), within `timeout_ms` and `most` bytes; a readable `wake_fd` (not
// -1) ends the wait. The bytes read go to `out`. With `zero_first` the
// first byte must be a zero byte, and is looked at as soon as it comes.
ZerosRead ReadThroughZeros(int fd, int zeros, size_t most, int timeout_ms, int wake_fd,
                           std::string& out, bool zero_first = false);

// A node of the game server's pool, held through an exclusive flock on
// `prefix` + the number + ".LCK" (CARDIX-NODE1.LCK beside CARDIX.DAT)
// while this process lives; the kernel lets go of it when the process ends
// however it ends, so a killed call never keeps its node.
class NodeLock {
 public:
  NodeLock() = default;
  ~NodeLock();
  NodeLock(NodeLock&& other) noexcept;
  NodeLock& operator=(NodeLock&& other) noexcept;
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  // The lowest free node from 1 to `most`; Node() is 0 when every one is
  // held (or no lock file can be made: `error` then says why, as errno).
  static NodeLock TakeFree(const std::string& prefix, int most, int& error);
  int Node() const { return node_; }

 private:
  int fd_ = -1;
  int node_ = 0;
};

}  // namespace platform
