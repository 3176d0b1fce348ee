// The descriptors behind an open port: standard I/O, an inherited socket, or
// a serial device. Each endpoint moves bytes without ever blocking, and its
// destructor puts every descriptor back as it was found (file status flags,
// the terminal's mode, a device's termios and modem lines). The serial
// driver owns one endpoint per open port.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/clock.h"

namespace drivers::line {

// What became of a read or a write.
enum class Io {
  kDone,        // `bytes` moved (at least one)
  kWouldBlock,  // nothing can move now
  kGone,        // end of file, hang-up or a reset: the carrier is lost
};
struct IoResult {
  Io status = Io::kWouldBlock;
  size_t bytes = 0;
};

// The result of read(2)/recv(2) (`reading`) or write(2)/send(2) that
// returned n, with errno as it left it. 0 read is the end of the line.
IoResult SyscallResult(long n, bool reading);

// The modem lines where the descriptor has them.
struct ModemLines {
  bool known = false;  // false: no modem lines here (a pipe, socket or pty)
  bool dcd = false, ri = false, dsr = false, cts = false;
};

// Line settings for a serial device, already checked by the driver.
struct DeviceSettings {
  int bits_per_second = 2400;
  int parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stop_bits = 1;
  int data_bits = 8;
  bool cts_flow = false;
};

// The termios c_cflag bits of the character format: CS5..CS8, CSTOPB, and
// PARENB with PARODD and CMSPAR for odd, even, mark and space parity (the
// UART's line control register).
unsigned int DeviceFormatFlags(const DeviceSettings& settings);

class Endpoint {
 public:
  virtual ~Endpoint() = default;

  virtual IoResult Read(char* buffer, size_t size) = 0;
  virtual IoResult Write(const char* buffer, size_t size) = 0;
  // True once the descriptor reports a hang-up that no read or write has
  // seen yet (the reader of our output went away).
  virtual bool HungUp() { return false; }
  // What the door's wait should poll: readable when bytes arrive, and with
  // `want_write`, also when bytes can be written.
  virtual platform::Watch WaitWatch(bool want_write) = 0;

  virtual ModemLines Modem() { return {}; }
  // True where the carrier is seen only by reading the modem lines (a
  // serial device: TIOCMGET cannot be polled), so that someone must look.
  virtual bool PolledCarrier() const { return false; }
  // A serial device: programs the termios (0, or -9 when the device refuses).
  virtual int Apply(const DeviceSettings&) { return 0; }
  virtual void SetCtsFlow(bool) {}
  // Bytes written but still held by the kernel for the device, 0 elsewhere.
  virtual int KernelOutput() { return 0; }
  // Throws away what the kernel still holds for the device.
  virtual void DiscardKernelOutput() {}
};

// Standard I/O: reads `in_fd`, writes `out_fd`. A terminal on `in_fd` is put
// in raw mode. Null when a descriptor is not open.
std::unique_ptr<Endpoint> OpenStdio(int in_fd, int out_fd);
// An inherited socket (or any open descriptor) read and written both ways.
// The descriptor stays open when the endpoint goes: it belongs to the BBS.
// Null when it is not open.
std::unique_ptr<Endpoint> OpenSocket(int fd);
// A TCP connection the door makes to 127.0.0.1:`port` (a BBS that listens
// for its socket doors there), read and written as an inherited socket; the
// endpoint owns the connection and closes it when it goes. Null when the
// port is out of range or nothing accepts there.
std::unique_ptr<Endpoint> OpenConnection(int port);
// A serial device, opened read-write, without becoming the controlling
// terminal and without waiting for carrier. Nothing is changed until Apply.
// Null when it cannot be opened or is not a terminal.
std::unique_ptr<Endpoint> OpenDevice(const std::string& path);

}  // namespace drivers::line
