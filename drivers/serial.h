// The caller's line: the serial driver's interface (8192-byte receive and
// transmit queues, COM numbers, the negative error codes), met on Linux by a
// non-blocking pump between the queues and a descriptor instead of an
// interrupt handler. The descriptor is standard I/O, a serial device or an
// inherited socket spoken as Telnet.
//
// The pump runs when Pump() is called (the door's wait does, once per
// wake-up), and inside ComOpen, ComSetCtsFlow, ComResume and ComClose.
// ComSend writes what it queued at once (and pumps first when the text does
// not fit). ComRead, ComRxCount, ComTxStatus and ComModemStatus report the
// queues and the lines as the last pump left them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace drivers {

constexpr int kQueueSize = 8192;

enum ComError : int {
  kComOk = 0,
  kComBadPort = -1,      // COM number outside 1..16
  kComBadSpeed = -2,     // speed not in the list
  kComBadParity = -3,    // parity code above 4
  kComBadStopBits = -4,  // stop bits not 1 or 2
  kComBadDataBits = -5,  // data bits not 5..8
  kComNotOpen = -7,
  kComNoRoom = -8,    // text does not fit the transmit queue; nothing queued
  kComNoUart = -9,    // nothing answers at the port (device cannot be opened)
  kComBadIrq = -14,   // IRQ above 15
  kComNoBlock = -26,  // both port blocks taken by other COM numbers
};

// Which descriptor a port is bound to. The standard-I/O and socket lines
// are the one descriptor of the run: only one port at a time can be open on
// them. A serial device with an empty path gives every COM number its own.
struct LineOptions {
  // kConnect: the door connects to the BBS on the loopback address itself
  // and speaks Telnet there, as on an inherited socket.
  enum class Kind { kStdio, kDevice, kSocket, kConnect } kind = Kind::kStdio;
  std::string device_path;  // kDevice: empty means /dev/ttyS(COM-1)
  int socket_fd = -1;       // kSocket: the inherited descriptor
  int connect_port = 0;     // kConnect: the TCP port on 127.0.0.1
  bool utf8 = false;        // translate code page 437 <-> UTF-8 on the line
  // kSocket: spoken as Telnet. Off for RLogin, a raw 8-bit stream.
  bool telnet = true;
  int stall_seconds = 120;          // a caller who reads nothing this long is gone
  int stdin_fd = 0, stdout_fd = 1;  // kStdio: the descriptors (tests use others)
};

// A PortTable entry: the base address and IRQ a COM number is known by (the
// BBS and the sysop name ports this way; on Linux they are not used).
struct PortAddress {
  int base = 0;
  int irq = 0;
};

// A port's settings as it was opened (driver values: speed codes -384,
// -576, -1152; parity 0 none, 1 odd, 2 even, 3 mark, 4 space).
struct PortSettings {
  int speed = 0, parity = 0, stop_bits = 0, data_bits = 0;
  bool cts_flow = false;
};

// The caller's line. Every operation takes the COM number first and returns
// 0 or a ComError in its last argument. On standard I/O and sockets there is
// no UART: speed and line settings are kept, never refused. On a serial
// device they are checked (-2, -3, -4, -5 in that order) and programmed.
// A write never blocks; a broken pipe is a lost carrier, which needs
// SIGPIPE ignored (the door does) on any line that is not a socket.
class SerialDriver {
 public:
  // `clock` times the stall and the flush at close; it must outlive the
  // driver.
  explicit SerialDriver(LineOptions options, platform::Clock& clock);
  ~SerialDriver();  // every open port is closed and put back as found
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  void ComSetPortAddress(int com, int base, int irq, int& err);
  // Ties the COM number to a free block at its first open (-26 when both
  // are taken by others); -9 when the descriptor is not there, or is held
  // by the other port. Opening an open port applies the new settings and
  // empties its queues. The CTS flow is off until ComSetCtsFlow.
  void ComOpen(int com, int speed, int parity, int stop_bits, int data_bits, int& err);
  // Why the last open that gave -9 failed, as an errno value (0 when the
  // system named no reason).
  int OpenError() const;
  void ComSetCtsFlow(int com, int on, int& err);
  // Queues the whole text or, when it does not fit, nothing (-8). A lost
  // line takes nothing more (err 0).
  void ComSend(int com, std::string_view text, int& err);
  // At most min(n, 1024) of the bytes waiting, oldest first.
  std::string ComRead(int com, int n, int& err);
  int ComRxCount(int com, int& err);
  // Bytes sent since the previous call, and bytes still queued, both in
  // the door's bytes (before any translation for the line). Bytes count as
  // sent once the piece they went out in (up to 4096) has left whole.
  void ComTxStatus(int com, int& sent, int& queued, int& err);
  // The eight modem status bits, bit 7 (carrier detect) first.
  std::array<int, 8> ComModemStatus(int com, int& err);
  // While suspended the port is left alone: nothing is read or written,
  // and the time away does not count as a stall.
  void ComSuspend(int com, int& err);
  void ComResume(int com, int& err);
  // What is still queued gets its chance to leave (given up after 5 seconds
  // in which none of it did), then the descriptor is put back as found.
  // The COM number keeps its block.
  void ComClose(int com, int& err);
  // Switches COM3 and above to the PS/2 addresses (the PS2 keyword).
  void UsePs2Table();
  // The table entry of COM 1..16 ({0, 0} for any other number).
  PortAddress PortTableEntry(int com) const;
  // The settings of an open port, kept also where no UART takes them; all
  // 0 when the port is not open.
  PortSettings Settings(int com) const;

  // A client that came straight to the door (a TELNET caller): the Telnet
  // options the door wants are offered on the open socket line (nothing on
  // other lines), and written at once.
  void OfferTelnetOptions(int com, int& err);
  // Switches the line between code page 437 and UTF-8 (as LineOptions::utf8)
  // for what is queued from now on: call it with the transmit queue empty.
  void SetUtf8(int com, bool on, int& err);

  // Moves bytes between the queues and the descriptor without blocking.
  void Pump();
  // True when the last pump of every open port read all that had arrived
  // by then: another pump before the next wait would only find the same
  // nothing, at the cost of a read.
  bool Drained() const;
  // What the door's wait should watch: the descriptor, and whether there
  // are bytes to write (where input and output are two pipes, one epoll
  // descriptor that stands for both). fd is -1 when no port is open, it is
  // suspended or its line is lost. With two ports open, the first is
  // watched.
  platform::Watch WaitWatch() const;
  // True while a poll of WaitWatch cannot tell everything: an open port's
  // carrier detect is read from the modem lines, or bytes wait to leave
  // (their stall is counted in time). The door's wait wakes each second
  // then.
  bool NeedsTicks() const;
  // True once the line is gone (end of file, hang-up, EIO, EPIPE, DCD low,
  // peer closed, or 120 seconds with bytes queued and none leaving).
  bool CarrierLost() const;
  // Marks the line lost from outside (SIGHUP). What is still queued for
  // the caller is thrown away, as it is whenever the line is lost.
  void DropCarrier();

 private:
  struct Impl;
  struct ImplDeleter {
    void operator()(Impl* impl) const;
  };
  std::unique_ptr<Impl, ImplDeleter> impl_;
};

}  // namespace drivers
