// The caller's line on real descriptors: pipes and a pty for standard I/O,
// a pty standing in for a serial device, a socketpair for the Telnet line.
#include "drivers/serial.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "drivers/line_endpoints.h"
#include "drivers/serial_codec.h"
#include "tests/support/door_parts.h"

namespace {

using namespace std::string_literals;
using drivers::LineOptions;
using drivers::SerialDriver;

// ---- Descriptors ----

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read, write;
  Pipe() {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    read.fd = p[0];
    write.fd = p[1];
  }
};

struct Pty {
  Fd master;
  std::string slave_path;
  Pty() {
    master.fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master.fd, 0);
    EXPECT_EQ(::grantpt(master.fd), 0);
    EXPECT_EQ(::unlockpt(master.fd), 0);
    slave_path = ::ptsname(master.fd);
  }
  // A descriptor of the slave, kept open so the pty stays up around opens.
  Fd OpenSlave() const { return Fd(::open(slave_path.c_str(), O_RDWR | O_NOCTTY)); }
};

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Everything readable on fd now.
std::string Drain(int fd) {
  SetNonBlocking(fd);
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void WriteAll(int fd, std::string_view bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Makes a pipe's buffer one page and fills it, so nothing more leaves.
void FillPipe(int write_fd) {
  ::fcntl(write_fd, F_SETPIPE_SZ, 4096);
  SetNonBlocking(write_fd);
  std::string block(4096, 'x');
  while (::write(write_fd, block.data(), block.size()) > 0) {
  }
  while (::write(write_fd, block.data(), 1) > 0) {
  }
}

bool Readable(const platform::Watch& w) {
  struct pollfd p {
    w.fd, static_cast<short>(POLLIN | (w.want_write ? POLLOUT : 0)), 0
  };
  return ::poll(&p, 1, 0) == 1;
}

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }

  LineOptions Stdio(int in, int out, bool utf8 = false) {
    LineOptions o;
    o.kind = LineOptions::Kind::kStdio;
    o.stdin_fd = in;
    o.stdout_fd = out;
    o.utf8 = utf8;
    return o;
  }
  LineOptions Device(const std::string& path) {
    LineOptions o;
    o.kind = LineOptions::Kind::kDevice;
    o.device_path = path;
    return o;
  }
  LineOptions Socket(int fd, bool utf8 = false) {
    LineOptions o;
    o.kind = LineOptions::Kind::kSocket;
    o.socket_fd = fd;
    o.utf8 = utf8;
    return o;
  }
  int Queued(SerialDriver& line, int com = 1) {
    int sent = 0, queued = 0, err = 0;
    line.ComTxStatus(com, sent, queued, err);
    return queued;
  }
  bool Carrier(SerialDriver& line, int com = 1) {
    int err = 0;
    return line.ComModemStatus(com, err)[0] == 1;
  }

  platform::FakeClock clock{platform::MakeTimestamp(2024, 3, 1, 12, 0, 0)};
};

// ---- Standard I/O on pipes ----

TEST_F(SerialTest, StdioMovesBytesBothWays) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 1;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);

  line.ComSend(1, "hello\r\n", err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Drain(out.read.fd), "hello\r\n");

  WriteAll(in.write.fd, "abc");
  EXPECT_EQ(line.ComRxCount(1, err), 0) << "bytes arrive with the pump, as the door's wait runs it";
  line.Pump();
  EXPECT_EQ(line.ComRxCount(1, err), 3);
  EXPECT_EQ(line.ComRead(1, 5, err), "abc");  // fewer than asked: those that wait
  EXPECT_EQ(line.ComRxCount(1, err), 0);
  EXPECT_TRUE(Carrier(line));
}

// A pump reads until a read comes back short of its 4096-byte buffer (all
// the kernel held) or finds nothing, and at most 64 KiB: only a flood
// leaves the line not drained, for the next pump.
TEST_F(SerialTest, APumpReadsUntilAShortReadAndSaysWhetherTheLineIsDrained) {
  struct Case {
    size_t bytes;
    bool drained;
  };
  for (const Case& c :
       {Case{0, true}, Case{3, true}, Case{4095, true}, Case{4096 * 3, true}, Case{70000, false}}) {
    SCOPED_TRACE(c.bytes);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Pipe out;
    SerialDriver line(Stdio(sv[0], out.write.fd), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    EXPECT_TRUE(line.Drained()) << "the open looked at the line";
    WriteAll(sv[1], std::string(c.bytes, 'k'));
    line.Pump();
    EXPECT_EQ(line.Drained(), c.drained);
    EXPECT_EQ(static_cast<size_t>(line.ComRxCount(1, err)), std::min<size_t>(c.bytes, 8192));
    line.Pump();
    EXPECT_TRUE(line.Drained());
    EXPECT_TRUE(Carrier(line));
    line.ComClose(1, err);
    ::close(sv[0]);
    ::close(sv[1]);
  }
}

TEST_F(SerialTest, StdioKeepsSpeedAndLineSettingsItCannotProgram) {
  // No UART behind standard I/O: a 28800 caller or odd settings open fine.
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 1;
  line.ComOpen(1, 28800, 0, 0, 0, err);
  EXPECT_EQ(err, 0);
}

TEST_F(SerialTest, ComReadTakesAtMost1024AndTheReceiveQueueHolds8192) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  WriteAll(in.write.fd, std::string(9000, 'k'));  // the rest finds the queue full
  line.Pump();
  EXPECT_EQ(line.ComRxCount(1, err), 8192);
  EXPECT_EQ(line.ComRead(1, 5000, err).size(), 1024u);
  EXPECT_EQ(line.ComRead(1, 0, err), "");
  EXPECT_EQ(line.ComRxCount(1, err), 8192 - 1024);
}

TEST_F(SerialTest, TransmitQueueRefusesWhatDoesNotFit) {
  struct Case {
    size_t first, second;
    int second_err;
    int queued_after;
  };
  const Case cases[] = {
      {8192, 0, 0, 8192},     // 8192 fits an empty queue
      {0, 8193, -8, 0},       // 8193 never does
      {8100, 100, -8, 8100},  // 100 into 8100: refused whole, nothing queued
      {8100, 92, 0, 8192},
  };
  for (const Case& c : cases) {
    Pipe in, out;
    FillPipe(out.write.fd);  // nothing leaves
    SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    line.ComSend(1, std::string(c.first, 'a'), err);
    EXPECT_EQ(err, 0);
    line.ComSend(1, std::string(c.second, 'b'), err);
    EXPECT_EQ(err, c.second_err) << c.first << " + " << c.second;
    EXPECT_EQ(Queued(line), c.queued_after) << c.first << " + " << c.second;
  }
}

TEST_F(SerialTest, TxStatusReportsSentSinceTheLastCall) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 0, sent = -1, queued = -1;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  line.ComSend(1, "0123456789", err);
  line.ComTxStatus(1, sent, queued, err);
  EXPECT_EQ(sent, 10);
  EXPECT_EQ(queued, 0);
  line.ComTxStatus(1, sent, queued, err);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(queued, 0);
}

TEST_F(SerialTest, QueuedBytesGoOutAsTheReaderMakesRoom) {
  Pipe in, out;
  FillPipe(out.write.fd);
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  line.ComSend(1, "tail", err);
  EXPECT_EQ(Queued(line), 4);
  platform::Watch w = line.WaitWatch();
  EXPECT_TRUE(w.fd >= 0);
  EXPECT_FALSE(Readable(w));  // the wait sleeps: no room, no input

  EXPECT_EQ(Drain(out.read.fd).size(), 4096u);
  EXPECT_TRUE(Readable(line.WaitWatch()));  // room again wakes the wait
  line.Pump();
  EXPECT_EQ(Queued(line), 0);
  EXPECT_EQ(Drain(out.read.fd), "tail");
  EXPECT_FALSE(Readable(line.WaitWatch()));  // nothing to do: no busy wake-ups
}

TEST_F(SerialTest, ErrorCodes) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 0;
  for (int com : {0, 17, -1}) {
    line.ComOpen(com, 2400, 0, 1, 8, err);
    EXPECT_EQ(err, -1) << com;
    line.ComSetPortAddress(com, 0x2F8, 3, err);
    EXPECT_EQ(err, -1) << com;
  }
  line.ComSetPortAddress(2, 0x2F8, 16, err);
  EXPECT_EQ(err, -14);

  // Every operation on a port that is not open: -7, nothing changes.
  int sent, queued;
  line.ComSend(1, "x", err);
  EXPECT_EQ(err, -7);
  line.ComRead(1, 1, err);
  EXPECT_EQ(err, -7);
  line.ComRxCount(1, err);
  EXPECT_EQ(err, -7);
  line.ComTxStatus(1, sent, queued, err);
  EXPECT_EQ(err, -7);
  line.ComModemStatus(1, err);
  EXPECT_EQ(err, -7);
  line.ComSetCtsFlow(1, 1, err);
  EXPECT_EQ(err, -7);
  line.ComSuspend(1, err);
  EXPECT_EQ(err, -7);
  line.ComResume(1, err);
  EXPECT_EQ(err, -7);
  line.ComClose(1, err);
  EXPECT_EQ(err, -7);
  EXPECT_EQ(line.WaitWatch().fd, -1);
}

TEST_F(SerialTest, TwoPortBlocksThenMinus26) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  line.ComOpen(2, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, -9);  // standard I/O is one line, held by COM1
  line.ComClose(1, err);
  line.ComOpen(2, 2400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  line.ComClose(2, err);
  line.ComOpen(3, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, -26);  // COM1 and COM2 keep their blocks
  line.ComOpen(1, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, 0);
}

TEST_F(SerialTest, PortTableDefaultsAddressesAndPs2) {
  SerialDriver line(LineOptions{}, clock);
  const std::vector<std::pair<int, drivers::PortAddress>> defaults = {
      {1, {0x3F8, 4}}, {2, {0x2F8, 3}}, {3, {0x3E8, 4}}, {4, {0x2E8, 3}},
      {6, {0x2F8, 4}}, {8, {0x2E8, 4}}, {16, {0x3F8, 4}}};
  for (auto [com, a] : defaults) {
    EXPECT_EQ(line.PortTableEntry(com).base, a.base) << com;
    EXPECT_EQ(line.PortTableEntry(com).irq, a.irq) << com;
  }
  int err = 1;
  line.ComSetPortAddress(5, 0x2F8, 5, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(line.PortTableEntry(5).base, 0x2F8);
  EXPECT_EQ(line.PortTableEntry(5).irq, 5);

  line.UsePs2Table();
  EXPECT_EQ(line.PortTableEntry(1).irq, 4);
  EXPECT_EQ(line.PortTableEntry(1).base, 0x3F8);
  const int ps2[] = {0x3220, 0x3228, 0x4220, 0x4228, 0x5220, 0x5228};
  for (int com = 3; com <= 8; ++com) EXPECT_EQ(line.PortTableEntry(com).base, ps2[com - 3]);
  for (int com = 2; com <= 16; ++com) EXPECT_EQ(line.PortTableEntry(com).irq, 3) << com;
}

TEST_F(SerialTest, ModemStatusCarrierFirstWithDeltas) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  EXPECT_EQ(line.ComModemStatus(1, err), (std::array<int, 8>{1, 0, 1, 1, 0, 0, 0, 0}));
  line.DropCarrier();
  EXPECT_TRUE(line.CarrierLost());
  EXPECT_EQ(line.ComModemStatus(1, err), (std::array<int, 8>{0, 0, 0, 0, 1, 0, 1, 1}));
  EXPECT_EQ(line.ComModemStatus(1, err), (std::array<int, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(line.WaitWatch().fd, -1);  // a dead line is not waited on
}

TEST_F(SerialTest, StdioCarrierEndsAtEndOfFileAndBrokenPipe) {
  {
    Pipe in, out;
    SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    WriteAll(in.write.fd, "bye");
    in.write.Close();
    EXPECT_TRUE(Readable(line.WaitWatch()));
    line.Pump();  // a short read: the end is for the next pump
    EXPECT_TRUE(Readable(line.WaitWatch()));
    line.Pump();
    EXPECT_FALSE(Carrier(line));
    EXPECT_EQ(line.ComRead(1, 10, err), "bye");  // what came before the end stays
  }
  {
    Pipe in, out;
    SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    out.read.Close();  // nobody reads the caller's side any more
    EXPECT_TRUE(Readable(line.WaitWatch()));
    line.Pump();
    EXPECT_FALSE(Carrier(line));
    line.ComSend(1, "lost", err);
    EXPECT_EQ(Queued(line), 0);
  }
}

TEST_F(SerialTest, StdioFlagsPutBackAtCloseAndDestruction) {
  Pipe in, out;
  int in_flags = ::fcntl(in.read.fd, F_GETFL), out_flags = ::fcntl(out.write.fd, F_GETFL);
  {
    SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    EXPECT_TRUE(::fcntl(in.read.fd, F_GETFL) & O_NONBLOCK);
    line.ComSend(1, "goodbye", err);
    line.ComClose(1, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(::fcntl(in.read.fd, F_GETFL), in_flags);
    EXPECT_EQ(::fcntl(out.write.fd, F_GETFL), out_flags);
    EXPECT_EQ(Drain(out.read.fd), "goodbye");
    line.ComOpen(1, 2400, 0, 1, 8, err);
    line.ComSend(1, "again", err);
  }  // the destructor closes what is open
  EXPECT_EQ(::fcntl(in.read.fd, F_GETFL), in_flags);
  EXPECT_EQ(::fcntl(out.write.fd, F_GETFL), out_flags);
  EXPECT_EQ(Drain(out.read.fd), "again");
}

TEST_F(SerialTest, WriteThatNeverLeavesLosesTheLineAfter120Seconds) {
  Pipe in, out;
  FillPipe(out.write.fd);
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  line.ComSend(1, "stuck", err);
  clock.Advance(100);
  line.Pump();
  Drain(out.read.fd);  // the caller reads: "stuck" leaves, the count starts again
  line.Pump();
  EXPECT_EQ(Queued(line), 0);

  FillPipe(out.write.fd);
  line.ComSend(1, "stuck again", err);
  clock.Advance(119);
  line.Pump();
  EXPECT_TRUE(Carrier(line));
  clock.Advance(2);
  line.Pump();
  EXPECT_TRUE(line.CarrierLost());
  EXPECT_FALSE(Carrier(line));
  EXPECT_EQ(Queued(line), 0);  // nothing is left to wait for
}

// The door's wait sleeps long only where a poll tells it everything: bytes
// that wait to leave are looked at each second (their stall is counted in
// time); a pipe's carrier needs no looking at.
TEST_F(SerialTest, TicksAreNeededOnlyWhileBytesWaitToLeave) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  EXPECT_FALSE(line.NeedsTicks()) << "no port open";
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  EXPECT_FALSE(line.NeedsTicks()) << "idle";
  FillPipe(out.write.fd);
  line.ComSend(1, "stuck", err);
  line.Pump();
  EXPECT_TRUE(line.NeedsTicks()) << "bytes that cannot leave";
  Drain(out.read.fd);
  line.Pump();
  EXPECT_EQ(Queued(line), 0);
  EXPECT_FALSE(line.NeedsTicks()) << "all gone";
}

TEST_F(SerialTest, SuspendedPortIsLeftAlone) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  line.ComSuspend(1, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(line.WaitWatch().fd, -1);
  WriteAll(in.write.fd, "k");
  line.ComSend(1, "held", err);
  EXPECT_EQ(line.ComRxCount(1, err), 0);
  EXPECT_EQ(Drain(out.read.fd), "");
  clock.Advance(600);  // a long shell: not a stalled caller
  line.ComResume(1, err);
  EXPECT_EQ(line.ComRxCount(1, err), 1);
  EXPECT_EQ(Drain(out.read.fd), "held");
  EXPECT_TRUE(Carrier(line));
}

TEST_F(SerialTest, Utf8BothWays) {
  Pipe in, out;
  SerialDriver line(Stdio(in.read.fd, out.write.fd, /*utf8=*/true), clock);
  int err = 0, sent = 0, queued = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  const std::string door_bytes = "\x03\xC4\x1B[1;31;40mA\r\n";
  line.ComSend(1, door_bytes, err);
  EXPECT_EQ(Drain(out.read.fd), "\u2665\u2500\x1B[1;31;40mA\r\n");
  line.ComTxStatus(1, sent, queued, err);
  EXPECT_EQ(sent, static_cast<int>(door_bytes.size()));  // the door's bytes, not the line's

  WriteAll(in.write.fd, "\xC3\xA9\xE2\x82\xAC\x1B[A\r\xE2\x94");  // é € up-arrow CR, half of ─
  line.Pump();
  EXPECT_EQ(line.ComRead(1, 100, err), "\x82?\x1B[A\r");
  WriteAll(in.write.fd, "\x80");
  line.Pump();
  EXPECT_EQ(line.ComRead(1, 100, err), "\xC4");
}

// ---- Standard I/O on a terminal ----

TEST_F(SerialTest, StdioTerminalIsRawWhileOpenAndRestored) {
  Pty pty;
  Fd slave = pty.OpenSlave();
  struct termios before {};
  ASSERT_EQ(::tcgetattr(slave.fd, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    SerialDriver line(Stdio(slave.fd, slave.fd), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
    struct termios raw {};
    ::tcgetattr(slave.fd, &raw);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_oflag & OPOST);

    WriteAll(pty.master.fd, "x\r");
    line.Pump();
    EXPECT_EQ(line.ComRead(1, 10, err), "x\r");  // no line editing, no CR to LF
    line.ComSend(1, "ok\r\n", err);
    EXPECT_EQ(Drain(pty.master.fd), "ok\r\n");
  }
  struct termios after {};
  ::tcgetattr(slave.fd, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST_F(SerialTest, StdioTerminalHangUpLosesTheCarrier) {
  Pty pty;
  Fd slave = pty.OpenSlave();
  SerialDriver line(Stdio(slave.fd, slave.fd), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  EXPECT_TRUE(Carrier(line));
  pty.master.Close();
  EXPECT_TRUE(Readable(line.WaitWatch()));
  line.Pump();
  EXPECT_FALSE(Carrier(line));
}

// ---- Serial device (a pty in its place) ----

bool SameTermios(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
         cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b);
}

TEST_F(SerialTest, DeviceRefusesBadSettingsInOrderAndChangesNothing) {
  struct Case {
    int speed, parity, stop_bits, data_bits, err;
  };
  const Case cases[] = {
      {28800, 0, 1, 8, -2},  // not in the list
      {-7936, 0, 1, 8, -2},  // 57600 as a plain 16-bit value
      {0, 0, 1, 8, -2},     {2400, 5, 1, 8, -3},
      {2400, 0, 3, 8, -4},  {2400, 0, 0, 0, -4},  // what DataBits other than 7 or 8 becomes
      {2400, 0, 1, 9, -5},  {2400, 0, 1, 4, -5},
      {28800, 5, 3, 9, -2},  // the speed is checked first
      {2400, 5, 3, 9, -3},  {2400, 0, 3, 9, -4},
  };
  Pty pty;
  Fd slave = pty.OpenSlave();
  struct termios before {};
  ::tcgetattr(slave.fd, &before);
  SerialDriver line(Device(pty.slave_path), clock);
  for (const Case& c : cases) {
    int err = 0;
    line.ComOpen(1, c.speed, c.parity, c.stop_bits, c.data_bits, err);
    EXPECT_EQ(err, c.err) << c.speed << " " << c.parity << " " << c.stop_bits << " " << c.data_bits;
    struct termios now {};
    ::tcgetattr(slave.fd, &now);
    EXPECT_TRUE(SameTermios(before, now));
  }
}

TEST_F(SerialTest, CharacterFormatFlags) {
  struct Case {
    int parity, stop_bits, data_bits;
    tcflag_t flags;
  };
  const Case cases[] = {
      {0, 1, 8, CS8},                             // DataBits 8
      {2, 1, 7, CS7 | PARENB},                    // DataBits 7: even parity
      {1, 2, 8, CS8 | PARENB | PARODD | CSTOPB},  // odd
      {3, 1, 6, CS6 | PARENB | PARODD | CMSPAR},  // mark
      {4, 2, 5, CS5 | PARENB | CMSPAR | CSTOPB},  // space
  };
  for (const Case& c : cases) {
    drivers::line::DeviceSettings s{2400, c.parity, c.stop_bits, c.data_bits, false};
    EXPECT_EQ(drivers::line::DeviceFormatFlags(s), c.flags)
        << c.parity << c.stop_bits << c.data_bits;
  }
}

TEST_F(SerialTest, DeviceSpeedsAndLineSettings) {
  // A pty keeps the speed, stop bits, flow control and modes it is given
  // (it forces CS8 and no parity, so those are checked above).
  struct Case {
    int speed, parity, stop_bits, data_bits;
    speed_t baud;
    tcflag_t set, clear;
  };
  const Case cases[] = {
      {2400, 0, 1, 8, B2400, 0, CSTOPB | PARODD},
      {-384, 2, 1, 7, B38400, 0, PARODD | CSTOPB | CMSPAR},
      {-576, 1, 2, 8, B57600, PARODD | CSTOPB, CMSPAR},
      {-1152, 3, 1, 6, B115200, PARODD | CMSPAR, CSTOPB},
      {300, 4, 2, 5, B300, CMSPAR | CSTOPB, PARODD},
      {50, 0, 1, 8, B50, 0, 0},
      {19200, 0, 1, 8, B19200, 0, 0},
      {14400, 0, 1, 8, CBAUDEX, 0, 0},  // no B constant: set exactly (BOTHER)
      {2000, 0, 1, 8, CBAUDEX, 0, 0},
  };
  for (const Case& c : cases) {
    Pty pty;
    Fd slave = pty.OpenSlave();
    struct termios before {};
    ::tcgetattr(slave.fd, &before);
    SerialDriver line(Device(pty.slave_path), clock);
    int err = 1;
    line.ComOpen(1, c.speed, c.parity, c.stop_bits, c.data_bits, err);
    ASSERT_EQ(err, 0) << c.speed;
    struct termios t {};
    ::tcgetattr(slave.fd, &t);
    EXPECT_EQ(t.c_cflag & CBAUD, c.baud) << c.speed;
    EXPECT_EQ(t.c_cflag & c.set, c.set) << c.speed;
    EXPECT_EQ(t.c_cflag & c.clear, 0u) << c.speed;
    EXPECT_FALSE(t.c_cflag & HUPCL);  // closing never hangs up
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_iflag & (ICRNL | IXON));

    line.ComSetCtsFlow(1, 1, err);
    ::tcgetattr(slave.fd, &t);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    line.ComSetCtsFlow(1, 0, err);
    ::tcgetattr(slave.fd, &t);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);

    line.ComClose(1, err);
    EXPECT_EQ(err, 0);
    struct termios after {};
    ::tcgetattr(slave.fd, &after);
    EXPECT_TRUE(SameTermios(before, after)) << c.speed;
  }
}

TEST_F(SerialTest, DeviceDestructorPutsTheTermiosBack) {
  Pty pty;
  Fd slave = pty.OpenSlave();
  struct termios before {};
  ::tcgetattr(slave.fd, &before);
  {
    SerialDriver line(Device(pty.slave_path), clock);
    int err = 0;
    line.ComOpen(1, -384, 2, 1, 7, err);
    line.ComSetCtsFlow(1, 1, err);
    ASSERT_EQ(err, 0);
  }
  struct termios after {};
  ::tcgetattr(slave.fd, &after);
  EXPECT_TRUE(SameTermios(before, after));
}

TEST_F(SerialTest, DeviceMovesBytesAndLosesCarrierAtHangUp) {
  Pty pty;
  Fd slave = pty.OpenSlave();
  SerialDriver line(Device(pty.slave_path), clock);
  int err = 0;
  line.ComOpen(1, 9600, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  line.ComSend(1, "\xFF\r\n", err);  // no Telnet on a device
  EXPECT_EQ(Drain(pty.master.fd), "\xFF\r\n");
  WriteAll(pty.master.fd, "5\r");
  line.Pump();
  EXPECT_EQ(line.ComRead(1, 10, err), "5\r");
  EXPECT_TRUE(Carrier(line));  // a pty has no DCD: present until hang-up
  slave.Close();
  pty.master.Close();
  line.Pump();
  EXPECT_FALSE(Carrier(line));
}

TEST_F(SerialTest, DeviceThatCannotBeOpenedIsMinus9) {
  for (const char* path : {"/nonexistent/ttyS9", "/dev/null"}) {
    SerialDriver line(Device(path), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    EXPECT_EQ(err, -9) << path;
    line.ComSend(1, "x", err);
    EXPECT_EQ(err, -7);
  }
}

// ---- Socket (Telnet) ----

struct SocketPair {
  Fd door, peer;
  SocketPair() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door.fd = sv[0];
    peer.fd = sv[1];
  }
};

TEST_F(SerialTest, SocketSpeaksTelnet) {
  SocketPair sp;
  int flags = ::fcntl(sp.door.fd, F_GETFL);
  SerialDriver line(Socket(sp.door.fd), clock);
  int err = 0, sent = 0, queued = 0;
  line.ComOpen(1, 38400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(Drain(sp.peer.fd), "");                // no negotiation of its own
  EXPECT_EQ(::fcntl(sp.door.fd, F_GETFL), flags);  // the BBS's flags stay as they are

  line.ComSend(1,
               "a\xFF"
               "b",
               err);
  EXPECT_EQ(Drain(sp.peer.fd),
            "a\xFF\xFF"
            "b");
  line.ComTxStatus(1, sent, queued, err);
  EXPECT_EQ(sent, 3);

  line.ComClose(1, err);
  EXPECT_EQ(::fcntl(sp.door.fd, F_GETFL), flags);
  EXPECT_NE(::fcntl(sp.door.fd, F_GETFD), -1);  // the descriptor stays the BBS's
}

TEST_F(SerialTest, SocketRemovesAndAnswersTelnetCommands) {
  struct Case {
    std::vector<std::string> pieces;  // written one after the other
    std::string keys;                 // what the door reads
    std::string answer;               // what the peer receives
  };
  const std::string IAC = "\xFF";
  const Case cases[] = {
      {{"plain"}, "plain", ""},
      {{"a"s + IAC + IAC + "b"}, "a\xFF"s + "b", ""},
      {{"x"s + IAC + "\xF1"}, "x", ""},                                      // NOP
      {{IAC + "\xFA\x1F\x00\x50\x00\x18"s + IAC + "\xF0"s + "k"}, "k", ""},  // NAWS subnegotiation
      {{"1"s + IAC, "\xFB\x01"s + "2"}, "12", IAC + "\xFE\x01"},  // WILL ECHO, split: DONT
      {{IAC + "\xFD\x01"}, "", IAC + "\xFB\x01"},                 // DO ECHO: WILL
      {{IAC + "\xFD\x03"}, "", IAC + "\xFB\x03"},                 // DO SGA: WILL
      {{IAC + "\xFB\x00"s}, "", IAC + "\xFD\x00"s},               // WILL BINARY: DO
      {{IAC + "\xFD\x18"}, "", IAC + "\xFC\x18"},                 // DO TTYPE: WONT
      {{IAC + "\xFB\x1F"}, "", IAC + "\xFE\x1F"},                 // WILL NAWS: DONT
      {{"n\r", "\0m"s}, "n\rm", ""},                              // CR NUL is the Enter key
      {{"n\r\nm\r"}, "n\rm\r", ""},                               // and so is CR LF
      {{"\n"}, "\n", ""},
  };
  for (const Case& c : cases) {
    SocketPair sp;
    SerialDriver line(Socket(sp.door.fd), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    std::string keys;
    for (const std::string& piece : c.pieces) {
      WriteAll(sp.peer.fd, piece);
      line.Pump();
      keys += line.ComRead(1, 100, err);
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(Drain(sp.peer.fd), c.answer);
  }
}

TEST_F(SerialTest, SocketPeerCloseLosesTheCarrier) {
  SocketPair sp;
  SerialDriver line(Socket(sp.door.fd), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  EXPECT_TRUE(Carrier(line));
  sp.peer.Close();
  EXPECT_TRUE(Readable(line.WaitWatch()));
  line.Pump();
  EXPECT_FALSE(Carrier(line));
  EXPECT_EQ(line.WaitWatch().fd, -1);
}

TEST_F(SerialTest, SocketWithUtf8) {
  SocketPair sp;
  SerialDriver line(Socket(sp.door.fd, /*utf8=*/true), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  line.ComSend(1, "\xFF\xDB", err);  // no-break space and full block
  EXPECT_EQ(Drain(sp.peer.fd), "\u00A0\u2588");
  WriteAll(sp.peer.fd,
           "\u2592"
           "\xFF\xFF");  // ▒, then an escaped 0xFF that is no UTF-8
  line.Pump();
  EXPECT_EQ(line.ComRead(1, 10, err), "\xB1?");
}

TEST_F(SerialTest, SocketThatIsNotOpenIsMinus9) {
  SerialDriver line(Socket(987), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, -9);
}

// ---- CONNECT: the door dials the BBS's port on the loopback address ----

// A TCP listener on 127.0.0.1 with a port the kernel chose.
struct Listener {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  Listener() {
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
  int Accept() { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// The BBS's bytes (or its close) have reached the door's end, which a TCP
// connection takes a moment for; the driver sees them at its next pump.
bool Arrived(const platform::Watch& w) {
  struct pollfd p = {w.fd, POLLIN, 0};
  return ::poll(&p, 1, 5000) == 1;
}

LineOptions Connect(int port) {
  LineOptions o;
  o.kind = LineOptions::Kind::kConnect;
  o.connect_port = port;
  return o;
}

TEST_F(SerialTest, ConnectSpeaksTelnetOnTheBbsPortAndClosesItAtTheEnd) {
  Listener bbs;
  ASSERT_GT(bbs.port, 0);
  int peer = -1;
  {
    SerialDriver line(Connect(bbs.port), clock);
    int err = 1;
    line.ComOpen(1, 38400, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
    peer = bbs.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(Carrier(line));

    line.ComSend(1,
                 "a\xFF"
                 "b",
                 err);
    EXPECT_EQ(Drain(peer),
              "a\xFF\xFF"
              "b");
    WriteAll(peer,
             "k\xFF\xF1"
             "y");  // a Telnet NOP among the keys
    ASSERT_TRUE(Arrived(line.WaitWatch()));
    line.Pump();
    EXPECT_EQ(line.ComRead(1, 100, err), "ky");
  }
  // The door's end closes the connection it made: the BBS reads its end.
  struct pollfd end = {peer, POLLIN, 0};
  ASSERT_EQ(::poll(&end, 1, 5000), 1);
  char byte;
  EXPECT_EQ(::recv(peer, &byte, 1, MSG_DONTWAIT), 0);
  ::close(peer);
}

TEST_F(SerialTest, ConnectLosesTheCarrierWhenTheBbsCloses) {
  Listener bbs;
  SerialDriver line(Connect(bbs.port), clock);
  int err = 0;
  line.ComOpen(1, 2400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  ::close(bbs.Accept());
  ASSERT_TRUE(Arrived(line.WaitWatch()));
  line.Pump();
  EXPECT_FALSE(Carrier(line));
}

TEST_F(SerialTest, ConnectWithNobodyListeningIsMinus9) {
  int free_port;
  {
    Listener gone;  // a port that was free a moment ago, closed again
    free_port = gone.port;
  }
  for (int port : {free_port, 0, 70000}) {
    SerialDriver line(Connect(port), clock);
    int err = 0;
    line.ComOpen(1, 2400, 0, 1, 8, err);
    EXPECT_EQ(err, -9) << port;
  }
}

// ---- The door's wait ----

TEST_F(SerialTest, DoorIdleWakesForTheCallerAndNeverSpins) {
  Pipe in, out;
  testing_support::TestDoor door(clock);
  door.AttachLine(std::make_unique<SerialDriver>(Stdio(in.read.fd, out.write.fd), clock));
  int err = 0;
  door.Link().Line()->ComOpen(1, 2400, 0, 1, 8, err);
  auto seconds = [&] { return clock.Now().SecondsSinceMidnight(); };

  double t0 = seconds();
  door.Idle(1.0);
  EXPECT_DOUBLE_EQ(seconds() - t0, 1.0);  // nothing ready: the wait sleeps its time

  WriteAll(in.write.fd, "k");
  door.Idle(1.0);  // the key is pumped into the queue ...
  t0 = seconds();
  door.Idle(1.0);
  EXPECT_DOUBLE_EQ(seconds() - t0, 1.0);  // ... so the line is not ready again
  EXPECT_EQ(door.Link().Line()->ComRead(1, 5, err), "k");

  in.write.Close();  // hang-up
  door.Idle(1.0);
  EXPECT_TRUE(door.Link().Line()->CarrierLost());
  t0 = seconds();
  door.Idle(1.0);
  EXPECT_DOUBLE_EQ(seconds() - t0, 0.0);         // the loss is to be acted on at once ...
  door.Session().Line = door::LineMode::kLocal;  // ... as HandleCarrierLoss does
  t0 = seconds();
  door.Idle(1.0);
  EXPECT_DOUBLE_EQ(seconds() - t0, 1.0);  // from then on a dead line keeps no wait busy
}

// ---- The UTF-8 decoder on its own ----

// What the caller's terminal gets for the door's bytes: a code page 437
// caller every byte as it is; a UTF-8 caller the glyph of every byte only a
// BBS terminal draws, and the form feed as the ANSI clear and home.
TEST(LineCodecTest, Cp437CallerKeepsTheBytesUtf8CallerGetsGlyphsAndAnsi) {
  struct Case {
    std::string door, utf8;
  };
  const Case cases[] = {
      {"\f", "\x1B[2J\x1B[H"},
      {"\x1B[0;1;33mA\f\x1B[1;1fB\f", "\x1B[0;1;33mA\x1B[2J\x1B[H\x1B[1;1fB\x1B[2J\x1B[H"},
      {"\a\b\t\r\n\x1B", "\a\b\t\r\n\x1B"},  // what every terminal acts on
      {"\x03\x04\x05\x06", "\u2665\u2666\u2663\u2660"},
      {"\x01\x0B\x0E\x1A\x7F", "\u263A\u2642\u266B\u2192\u2302"},
      {"\xC9\xCD\xBB\xDB\xFF", "\u2554\u2550\u2557\u2588\u00A0"},
  };
  for (const Case& c : cases) {
    for (bool telnet : {false, true}) {
      drivers::LineCodec cp437(telnet, false), utf8(telnet, true);
      std::string cp437_wire, utf8_wire;
      cp437.Encode(c.door, cp437_wire);
      utf8.Encode(c.door, utf8_wire);
      std::string door = c.door;
      if (telnet && door.back() == '\xFF') door += '\xFF';  // IAC doubled
      EXPECT_EQ(cp437_wire, door) << c.door;
      EXPECT_EQ(utf8_wire, c.utf8) << c.door;
    }
  }
}

// A peer that starts COMPRESS2, which the door never offered, is not
// inflated: what follows its subnegotiation is read as it stands, however
// the subnegotiation ends and wherever the bytes are cut.
TEST(LineCodecTest, PeerSubnegotiationsAreDroppedAndCompressionNeverStarts) {
  using namespace std::string_literals;
  // zlib's stream of 100000 'A's: 121 bytes on the wire.
  const std::string bomb =
      "\x78\xDA\xED\xC1\x31\x01\x00\x00\x00\xC2\xA0\x6C\xEB\x5F\xCA\x1A\x1E\x40\x01"s +
      std::string(96, '\0') + "\xAF\x06\xE2\x0C\x34\x6E";
  struct Case {
    std::string wire, keys, answer;
  };
  const std::string IAC = "\xFF", SB = IAC + "\xFA", SE = IAC + "\xF0";
  const Case cases[] = {
      {SB + "\x56" + SE + "keys", "keys", ""},
      {SB + "\x56" + SE + bomb, bomb, ""},
      {SB + "\x56" + IAC + "x" + bomb, bomb, ""},                         // ended by a broken IAC
      {SB + "\x56" + IAC + IAC + SE + "q", "q", ""},                      // an escaped IAC inside
      {SB + "\x18\x01" + IAC + SB + "\x56" + SE + "k", "k", ""},          // one broken, one more
      {SB + "\x18\x01" + IAC + "\xFD\x01" + "k", "k", IAC + "\xFB\x01"},  // then DO ECHO
      {IAC + IAC + "\xFA\x56" + SE + "z", "\xFF\xFA\x56z", ""},           // IAC IAC is a data byte
      {IAC + "\xFB\xFF" + "\xFA\x56" + "z", "\xFA\x56z", IAC + "\xFE\xFF"},  // WILL 255: refused
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at <= c.wire.size(); ++at) {
      drivers::LineCodec codec(/*telnet=*/true, /*utf8=*/false);
      std::string keys, answer;
      codec.Decode(c.wire.substr(0, at), keys, answer);
      codec.Decode(c.wire.substr(at), keys, answer);
      EXPECT_EQ(keys, c.keys) << "cut at " << at;
      EXPECT_EQ(answer, c.answer) << "cut at " << at;
    }
  }
}

// A telnet client that came straight to the door is offered what a BBS
// would have settled: the door echoes, sends without go-aheads and in
// eight bits. The client's agreement is taken as agreement, not answered
// again; a refusal of BINARY is taken too. On a line without Telnet there
// is nothing to offer.
TEST(LineCodecTest, OffersTelnetOptionsToADirectClient) {
  const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE";
  const std::string kEcho = "\x01", kSga = "\x03", kBinary(1, '\0');
  drivers::LineCodec codec(/*telnet=*/true, /*utf8=*/false);
  std::string wire;
  codec.OfferOptions(wire);
  EXPECT_EQ(wire, IAC + WILL + kEcho + IAC + WILL + kSga + IAC + DO + kSga + IAC + WILL + kBinary +
                      IAC + DO + kBinary);
  std::string keys, answer;
  codec.Decode(IAC + DO + kEcho + IAC + DO + kSga + IAC + WILL + kSga + IAC + DONT + kBinary + IAC +
                   WONT + kBinary + "ok",
               keys, answer);
  EXPECT_EQ(keys, "ok");
  EXPECT_EQ(answer, "");
  drivers::LineCodec plain(/*telnet=*/false, /*utf8=*/false);
  std::string none;
  plain.OfferOptions(none);
  EXPECT_EQ(none, "");
}

// The character set found after the line was opened: from the switch on,
// both ways change, and a sequence cut short before it is not carried over.
TEST(LineCodecTest, SwitchesBetweenCp437AndUtf8) {
  for (bool telnet : {false, true}) {
    drivers::LineCodec codec(telnet, /*utf8=*/false);
    std::string wire, keys, answer;
    codec.Encode("\xC4", wire);
    codec.Decode("\xE2\x94", keys, answer);
    codec.SetUtf8(true);
    codec.Encode("\xC4", wire);
    codec.Decode("\xE2\x94\x80", keys, answer);
    codec.SetUtf8(false);
    codec.Encode("\xC4", wire);
    codec.Decode("\xC4", keys, answer);
    EXPECT_EQ(wire, "\xC4\xE2\x94\x80\xC4") << telnet;
    EXPECT_EQ(keys, "\xE2\x94\xC4\xC4") << telnet;
  }
}

TEST(Utf8ToCp437Test, Decodes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"abc\r\x1B", "abc\r\x1B"},
      {"\u00C7\u00FC\u00E9", "\x80\x81\x82"},
      {"\u2665\u2660", "\x03\x06"},  // glyphs of the low bytes
      {"\u20AC", "?"},               // no code page 437 byte
      {"\xC0\xAF", "??"},            // overlong: no lead byte
      {"\xE0\x80\xAF", "?"},         // overlong three-byte form
      {"\xED\xA0\x80", "?"},         // a surrogate
      {"\x80x", "?x"},               // a stray continuation byte
      {"\xC3x", "?x"},               // cut short
      {"\xF0\x9F\x98\x80", "?"},     // an emoji
  };
  for (const Case& c : cases) {
    drivers::Utf8ToCp437 d;
    std::string out;
    d.Feed(c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

}  // namespace
