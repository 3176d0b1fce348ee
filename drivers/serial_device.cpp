// The serial-device endpoint. The termios is read and written as the
// kernel's termios2, so that speeds without a B constant (2000 and 14400
// bps, divisors 57 and 8 of the PC's UART) are set exactly, and so that the
// settings found are put back exactly, whatever speed the BBS had set.
// This file must not see <termios.h>: glibc's struct termios and the
// kernel's clash.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "drivers/line_endpoints.h"

namespace drivers::line {

namespace {

struct Speed {
  int bps;
  unsigned int constant;
};
constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},
    {150, B150},     {300, B300},     {600, B600},     {1200, B1200},
    {1800, B1800},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

class DeviceEndpoint : public Endpoint {
 public:
  explicit DeviceEndpoint(int fd) : fd_(fd) {}
  ~DeviceEndpoint() override;
  bool Start();

  IoResult Read(char* buffer, size_t size) override;
  IoResult Write(const char* buffer, size_t size) override;
  platform::Watch WaitWatch(bool want_write) override;
  ModemLines Modem() override;
  bool PolledCarrier() const override { return modem_known_; }
  int Apply(const DeviceSettings& settings) override;
  void SetCtsFlow(bool on) override;
  int KernelOutput() override;
  void DiscardKernelOutput() override;

 private:
  int fd_;
  struct termios2 saved_ {};
  bool applied_ = false;  // the termios was changed and must be put back
  bool modem_known_ = false;
  int saved_modem_ = 0;  // TIOCM_DTR and TIOCM_RTS as found
};

bool DeviceEndpoint::Start() {
  if (::ioctl(fd_, TCGETS2, &saved_) != 0) return false;  // not a terminal
  int lines = 0;
  modem_known_ = ::ioctl(fd_, TIOCMGET, &lines) == 0;  // a pty has none
  saved_modem_ = lines & (TIOCM_DTR | TIOCM_RTS);
  return true;
}

DeviceEndpoint::~DeviceEndpoint() {
  if (applied_) ::ioctl(fd_, TCSETS2, &saved_);
  if (modem_known_) {
    // DTR and RTS end as the BBS left them, so closing does not hang up.
    int on = saved_modem_;
    int off = (TIOCM_DTR | TIOCM_RTS) & ~saved_modem_;
    if (on) ::ioctl(fd_, TIOCMBIS, &on);
    if (off) ::ioctl(fd_, TIOCMBIC, &off);
  }
  ::close(fd_);
}

int DeviceEndpoint::Apply(const DeviceSettings& s) {
  struct termios2 t = saved_;
  // Raw bytes both ways: no line editing, echo, signals, flow characters or
  // output processing.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;

  t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL);
  t.c_cflag |= CREAD;
  t.c_cflag |= DeviceFormatFlags(s);
  if (s.cts_flow) t.c_cflag |= CRTSCTS;
  unsigned int constant = BOTHER;
  for (const Speed& speed : kSpeeds)
    if (speed.bps == s.bits_per_second) constant = speed.constant;
  t.c_cflag |= constant;  // the input speed follows the output speed (CIBAUD 0)
  t.c_ispeed = t.c_ospeed = static_cast<speed_t>(s.bits_per_second);

  if (::ioctl(fd_, TCSETS2, &t) != 0) return -9;
  applied_ = true;
  if (modem_known_) {
    int on = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &on);
  }
  return 0;
}

void DeviceEndpoint::SetCtsFlow(bool on) {
  struct termios2 t {};
  if (::ioctl(fd_, TCGETS2, &t) != 0) return;
  if (on)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~CRTSCTS;
  if (::ioctl(fd_, TCSETS2, &t) == 0) applied_ = true;
}

IoResult DeviceEndpoint::Read(char* buffer, size_t size) {
  return SyscallResult(::read(fd_, buffer, size), true);  // 0: hung up
}

IoResult DeviceEndpoint::Write(const char* buffer, size_t size) {
  return SyscallResult(::write(fd_, buffer, size), false);
}

platform::Watch DeviceEndpoint::WaitWatch(bool want_write) {
  platform::Watch w;
  w.fd = fd_;
  w.want_write = want_write;
  return w;
}

ModemLines DeviceEndpoint::Modem() {
  ModemLines m;
  int lines = 0;
  if (!modem_known_ || ::ioctl(fd_, TIOCMGET, &lines) != 0) return m;
  m.known = true;
  m.dcd = lines & TIOCM_CAR;
  m.ri = lines & TIOCM_RNG;
  m.dsr = lines & TIOCM_DSR;
  m.cts = lines & TIOCM_CTS;
  return m;
}

int DeviceEndpoint::KernelOutput() {
  int n = 0;
  return ::ioctl(fd_, TIOCOUTQ, &n) == 0 ? n : 0;
}

void DeviceEndpoint::DiscardKernelOutput() {
  ::ioctl(fd_, TCFLSH, TCOFLUSH);
}

}  // namespace

unsigned int DeviceFormatFlags(const DeviceSettings& s) {
  static constexpr unsigned int kSize[] = {CS5, CS6, CS7, CS8};
  static constexpr unsigned int kParity[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR,
                                             PARENB | CMSPAR};
  unsigned int flags = 0;
  if (s.data_bits >= 5 && s.data_bits <= 8) flags |= kSize[s.data_bits - 5];
  if (s.stop_bits == 2) flags |= CSTOPB;
  if (s.parity >= 0 && s.parity <= 4) flags |= kParity[s.parity];
  return flags;
}

std::unique_ptr<Endpoint> OpenDevice(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto endpoint = std::make_unique<DeviceEndpoint>(fd);
  if (!endpoint->Start()) return nullptr;  // the destructor closes fd
  return endpoint;
}

}  // namespace drivers::line
