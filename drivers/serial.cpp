// The serial driver: the PortTable, the two port blocks with their queues,
// and the pump that stands in for the PC driver's interrupt handler and
// timer tick. The pump runs once per wake-up of the door's wait (Pump); it
// reads everything that has arrived (dropping what finds the receive queue
// full), writes what the descriptor takes, watches the carrier and counts
// how long the transmit queue has stood still. ComSend starts the
// transmitter at once; the other operations look at the queues as the last
// pump left them, so that a key costs no read that finds nothing.
#include "drivers/serial.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "drivers/line_endpoints.h"
#include "drivers/serial_codec.h"

namespace drivers {

namespace {

constexpr int kPorts = 16;
constexpr int kMaxRead = 1024;          // ComRead's limit
constexpr size_t kChunk = 4096;         // door bytes translated for the line at a time
constexpr size_t kReadPerPump = 65536;  // a flood cannot hold the door in one pump
constexpr size_t kMaxReplies = 65536;   // Telnet answers a peer can pile up unread
// At close, the bytes still queued get this long without any of them
// leaving before they are given up.
constexpr double kCloseFlushSeconds = 5;

// A ring of kQueueSize bytes.
class ByteQueue {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t room() const { return ring_.size() - count_; }

  // Appends as much of `bytes` as fits; returns how much that was.
  size_t Push(std::string_view bytes) {
    size_t n = std::min(bytes.size(), room());
    for (size_t i = 0; i < n;) {
      size_t at = (read_ + count_) % ring_.size();
      size_t run = std::min(n - i, ring_.size() - at);
      std::copy_n(bytes.data() + i, run, ring_.data() + at);
      count_ += run;
      i += run;
    }
    return n;
  }
  // The oldest bytes, as far as they lie in one piece.
  std::string_view Front() const {
    return {ring_.data() + read_, std::min(count_, ring_.size() - read_)};
  }
  void Drop(size_t n) {
    n = std::min(n, count_);
    read_ = (read_ + n) % ring_.size();
    count_ -= n;
    if (count_ == 0) read_ = 0;
  }
  std::string Take(size_t n) {
    std::string out;
    n = std::min(n, count_);
    while (out.size() < n) {
      std::string_view front = Front();
      size_t run = std::min(front.size(), n - out.size());
      out.append(front.substr(0, run));
      Drop(run);
    }
    return out;
  }
  void Clear() { read_ = count_ = 0; }

 private:
  // Left unset: only the bytes pushed are ever read, and the two queues of
  // each port block are not touched (nor their pages faulted in) before that.
  std::array<char, kQueueSize> ring_;
  size_t read_ = 0, count_ = 0;
};

// Seconds since 1970 of a clock reading, from its calendar fields.
double ClockSeconds(const platform::Timestamp& t) {
  int y = t.year - (t.month <= 2 ? 1 : 0);
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  double days = era * 146097.0 + doe - 719468;
  return days * 86400.0 + t.SecondsSinceMidnight();
}

// The bits per second of a driver speed value, 0 when it is not in the list.
int BitsPerSecond(int speed) {
  static constexpr int kSpeeds[] = {50,   75,   110,  134,  150,  300,   600,  1200,
                                    1800, 2000, 2400, 4800, 9600, 14400, 19200};
  for (int s : kSpeeds)
    if (speed == s) return s;
  if (speed == -384) return 38400;
  if (speed == -576) return 57600;
  if (speed == -1152) return 115200;
  return 0;
}

constexpr PortAddress kDefaultTable[kPorts] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x3F8, 4}, {0x2F8, 4}, {0x3E8, 4}, {0x2E8, 4},
    {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4},
};

// One port block. A COM number is tied to a block at its first open and
// keeps it; the descriptor lives only while the port is open.
struct Port {
  int com = 0;  // 0: the block is free
  bool open = false;
  bool suspended = false;
  bool cts_flow = false;
  bool lost = false;
  // The last pump read everything the kernel held for the port then (a
  // read came back short of the buffer, or found nothing).
  bool drained = false;
  int speed = 0, parity = 0, stop_bits = 0, data_bits = 0;  // as opened

  ByteQueue rx, tx;
  // The line's bytes of the oldest `in_flight` bytes of tx (and any Telnet
  // answers), written up to `wire_done`. Those tx bytes count as queued
  // until all of it has gone.
  std::string wire;
  size_t wire_done = 0;
  size_t in_flight = 0;
  int sent = 0;          // since ComTxStatus last reported it
  uint64_t written = 0;  // line bytes ever written: progress

  double stalled = 0;  // seconds with bytes queued and none leaving
  double last_clock = 0;
  bool clock_seen = false;

  line::ModemLines modem;
  int last_status = 0;  // the four line bits last reported (for the deltas)

  std::unique_ptr<line::Endpoint> endpoint;
  std::unique_ptr<LineCodec> codec;

  bool Pending() const { return !tx.empty() || wire_done < wire.size(); }
  // Empty queues and counters, as after an open.
  void Reset() {
    rx.Clear();
    tx.Clear();
    wire.clear();
    wire_done = in_flight = 0;
    sent = 0;
    stalled = 0;
    clock_seen = false;
  }
};

// The seconds the clock moved on since `last` (which becomes now). A step
// of the clock this large is the clock being set (or summer time), not time
// spent waiting, and counts as none.
double SecondsSince(platform::Clock& clock, double& last) {
  constexpr double kClockJump = 1800;
  double now = ClockSeconds(clock.Now());
  double step = now - last;
  last = now;
  return step > 0 && step < kClockJump ? step : 0;
}

}  // namespace

struct SerialDriver::Impl {
  Impl(LineOptions o, platform::Clock& c) : options(std::move(o)), clock(c) {
    std::copy(std::begin(kDefaultTable), std::end(kDefaultTable), table.begin());
  }
  ~Impl() {
    for (Port& p : blocks)
      if (p.open) Close(p);
  }

  LineOptions options;
  platform::Clock& clock;
  int open_error = 0;  // errno of the last endpoint that would not open
  std::array<PortAddress, kPorts> table{};
  std::array<Port, 2> blocks;

  Port* Tied(int com) {
    for (Port& p : blocks)
      if (p.com == com) return &p;
    return nullptr;
  }
  Port* Open(int com) {
    Port* p = com >= 1 && com <= kPorts ? Tied(com) : nullptr;
    return p && p->open ? p : nullptr;
  }
  bool OneDescriptor() const {
    return options.kind != LineOptions::Kind::kDevice || !options.device_path.empty();
  }
  std::unique_ptr<line::Endpoint> OpenEndpoint(int com) const {
    switch (options.kind) {
      case LineOptions::Kind::kStdio:
        return line::OpenStdio(options.stdin_fd, options.stdout_fd);
      case LineOptions::Kind::kSocket:
        return line::OpenSocket(options.socket_fd);
      case LineOptions::Kind::kConnect:
        return line::OpenConnection(options.connect_port);
      case LineOptions::Kind::kDevice:
        return line::OpenDevice(options.device_path.empty() ? "/dev/ttyS" + std::to_string(com - 1)
                                                            : options.device_path);
    }
    return nullptr;
  }

  void Lose(Port& p) {
    p.lost = true;
    // Nothing queued can ever leave now; no wait may hang on it.
    p.tx.Clear();
    p.wire.clear();
    p.wire_done = p.in_flight = 0;
    p.stalled = 0;
  }

  int Status(Port& p) {
    bool dcd, ri = false, dsr, cts;
    if (p.modem.known) {
      dcd = p.modem.dcd && !p.lost;
      ri = p.modem.ri;
      dsr = p.modem.dsr;
      cts = p.modem.cts;
    } else {
      dcd = dsr = cts = !p.lost;
    }
    int now = (dcd ? 0x80 : 0) | (ri ? 0x40 : 0) | (dsr ? 0x20 : 0) | (cts ? 0x10 : 0);
    int was = p.last_status;
    int status = now;
    // The 8250's delta bits: changed since the status was last read, and
    // the trailing edge of the ring indicator.
    if ((now ^ was) & 0x80) status |= 0x08;
    if ((was & 0x40) && !(now & 0x40)) status |= 0x04;
    if ((now ^ was) & 0x20) status |= 0x02;
    if ((now ^ was) & 0x10) status |= 0x01;
    p.last_status = now;
    return status;
  }

  // The whole service: in, out, the modem lines, the stall.
  void PumpPort(Port& p) {
    if (!p.open || p.suspended || p.lost) return;
    if (!PumpIn(p)) return;
    if (p.endpoint->HungUp()) return Lose(p);
    if (!PumpOut(p)) return;
    p.modem = p.endpoint->Modem();
    if (p.modem.known && !p.modem.dcd) return Lose(p);
  }

  // Everything that has arrived, so that poll() never stays ready. A read
  // that comes back short of the buffer has emptied what the kernel held
  // (a pty or socket hands over all it has), so no second read is made to
  // hear that nothing more is there. False when the line went.
  bool PumpIn(Port& p) {
    char buffer[4096];
    std::string door_bytes, replies;
    p.drained = false;
    for (size_t total = 0; total < kReadPerPump;) {
      line::IoResult r = p.endpoint->Read(buffer, sizeof buffer);
      if (r.status == line::Io::kGone) {
        Lose(p);
        return false;
      }
      if (r.status != line::Io::kDone) {
        p.drained = true;
        break;
      }
      total += r.bytes;
      door_bytes.clear();
      p.codec->Decode({buffer, r.bytes}, door_bytes, replies);
      p.rx.Push(door_bytes);  // what does not fit is dropped
      if (r.bytes < sizeof buffer) {
        p.drained = true;
        break;
      }
    }
    if (!replies.empty() && p.wire.size() < kMaxReplies) p.wire += replies;
    return true;
  }

  // As much as the descriptor takes, then the stall count. False when the
  // line went.
  bool PumpOut(Port& p) {
    if (!p.open || p.suspended || p.lost) return false;
    bool progress = false;
    for (;;) {
      if (p.wire_done == p.wire.size()) {
        p.wire.clear();
        p.wire_done = 0;
        if (p.in_flight > 0) {
          p.tx.Drop(p.in_flight);
          p.sent += static_cast<int>(p.in_flight);
          p.in_flight = 0;
        }
        if (p.tx.empty()) break;
        std::string_view chunk = p.tx.Front().substr(0, kChunk);
        p.codec->Encode(chunk, p.wire);
        p.in_flight = chunk.size();
        continue;
      }
      line::IoResult r =
          p.endpoint->Write(p.wire.data() + p.wire_done, p.wire.size() - p.wire_done);
      if (r.status == line::Io::kGone) {
        Lose(p);
        return false;
      }
      if (r.status != line::Io::kDone) break;
      p.wire_done += r.bytes;
      p.written += r.bytes;
      progress = true;
      if (p.wire_done < p.wire.size()) break;  // the kernel took what it could
    }
    CountStall(p, progress);
    return !p.lost;
  }

  void CountStall(Port& p, bool progress) {
    if (!p.Pending() || options.stall_seconds <= 0) {
      p.stalled = 0;
      p.clock_seen = false;
      return;
    }
    double step = SecondsSince(clock, p.last_clock);
    p.stalled = progress || !p.clock_seen ? 0 : p.stalled + step;
    p.clock_seen = true;
    if (p.stalled >= options.stall_seconds) Lose(p);
  }

  // Gives what is still queued a chance to leave, then puts the descriptor
  // back as found.
  void Close(Port& p) {
    Flush(p);
    p.endpoint.reset();
    p.codec.reset();
    p.open = p.suspended = p.lost = false;
    p.Reset();
  }

  void Flush(Port& p) {
    if (p.lost || p.suspended) return;
    double quiet = 0;
    double last = ClockSeconds(clock.Now());
    uint64_t mark = p.written;
    int kernel = -1;
    for (;;) {
      PumpPort(p);
      if (p.lost) return;
      bool pending = p.Pending();
      int held = pending ? -1 : p.endpoint->KernelOutput();
      if (!pending && held <= 0) return;
      bool progress = p.written != mark || (held >= 0 && kernel >= 0 && held < kernel);
      double step = SecondsSince(clock, last);
      quiet = progress ? 0 : quiet + step;
      mark = p.written;
      kernel = held;
      if (quiet >= kCloseFlushSeconds) break;
      std::vector<platform::Watch> watches{p.endpoint->WaitWatch(pending)};
      clock.Wait(watches, 100);
    }
    // A device that holds output for good (CTS away) must not hold the
    // close: what it still holds is thrown away.
    p.endpoint->DiscardKernelOutput();
  }
};

void SerialDriver::ImplDeleter::operator()(Impl* impl) const {
  delete impl;
}

SerialDriver::SerialDriver(LineOptions options, platform::Clock& clock)
    : impl_(new Impl(std::move(options), clock)) {}

SerialDriver::~SerialDriver() = default;

void SerialDriver::ComSetPortAddress(int com, int base, int irq, int& err) {
  err = kComOk;
  if (com < 1 || com > kPorts) {
    err = kComBadPort;
  } else if (irq < 0 || irq > 15) {
    err = kComBadIrq;
  } else {
    impl_->table[com - 1] = {base & 0xFFFF, irq};  // a 16-bit I/O address
  }
}

void SerialDriver::UsePs2Table() {
  static constexpr int kPs2Bases[] = {0x3220, 0x3228, 0x4220, 0x4228, 0x5220, 0x5228};
  for (int i = 0; i < 6; ++i) impl_->table[2 + i].base = kPs2Bases[i];
  for (int com = 2; com <= kPorts; ++com) impl_->table[com - 1].irq = 3;
}

PortAddress SerialDriver::PortTableEntry(int com) const {
  if (com < 1 || com > kPorts) return {};
  return impl_->table[com - 1];
}

PortSettings SerialDriver::Settings(int com) const {
  const Port* p = impl_->Open(com);
  if (!p) return {};
  return {p->speed, p->parity, p->stop_bits, p->data_bits, p->cts_flow};
}

void SerialDriver::ComOpen(int com, int speed, int parity, int stop_bits, int data_bits, int& err) {
  Impl& d = *impl_;
  err = kComOk;
  if (com < 1 || com > kPorts) {
    err = kComBadPort;
    return;
  }
  Port* p = d.Tied(com);
  std::unique_ptr<line::Endpoint> endpoint;
  if (!p || !p->open) {
    Port* block = p;
    if (!block) {
      for (Port& b : d.blocks)
        if (b.com == 0 && !block) block = &b;
      if (!block) {
        err = kComNoBlock;
        return;
      }
    }
    // Standard I/O and the socket are one descriptor: one port at a time.
    bool busy = false;
    for (const Port& b : d.blocks) busy = busy || (b.open && d.OneDescriptor());
    if (!busy) {
      errno = 0;
      endpoint = d.OpenEndpoint(com);
      d.open_error = endpoint ? 0 : errno;
    }
    if (!endpoint) {
      err = kComNoUart;
      return;
    }
    block->com = com;
    p = block;
  }

  if (d.options.kind == LineOptions::Kind::kDevice) {
    int bps = BitsPerSecond(speed);
    if (bps == 0)
      err = kComBadSpeed;
    else if (parity < 0 || parity > 4)
      err = kComBadParity;
    else if (stop_bits != 1 && stop_bits != 2)
      err = kComBadStopBits;
    else if (data_bits < 5 || data_bits > 8)
      err = kComBadDataBits;
    if (err != kComOk) return;  // a fresh descriptor closes unchanged
    line::Endpoint& e = endpoint ? *endpoint : *p->endpoint;
    err = e.Apply({bps, parity, stop_bits, data_bits, false});
    if (err != kComOk) return;
  }

  if (endpoint) p->endpoint = std::move(endpoint);
  p->codec = std::make_unique<LineCodec>(
      (d.options.kind == LineOptions::Kind::kSocket && d.options.telnet) ||
          d.options.kind == LineOptions::Kind::kConnect,
      d.options.utf8);
  p->speed = speed;
  p->parity = parity;
  p->stop_bits = stop_bits;
  p->data_bits = data_bits;
  p->open = true;
  p->suspended = p->lost = p->cts_flow = false;
  p->Reset();
  p->modem = p->endpoint->Modem();
  p->last_status = 0;
  d.Status(*p);  // the deltas start from the state at the open
  d.PumpPort(*p);
}

void SerialDriver::ComSetCtsFlow(int com, int on, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return;
  p->cts_flow = on != 0;
  p->endpoint->SetCtsFlow(p->cts_flow);
  impl_->PumpPort(*p);
}

void SerialDriver::OfferTelnetOptions(int com, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return;
  p->codec->OfferOptions(p->wire);
  impl_->PumpPort(*p);
}

void SerialDriver::SetUtf8(int com, bool on, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return;
  p->codec->SetUtf8(on);
}

void SerialDriver::ComSend(int com, std::string_view text, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return;
  auto fits = [&] { return p->tx.size() + text.size() <= static_cast<size_t>(kQueueSize); };
  if (!fits()) impl_->PumpPort(*p);  // whatever has left since makes room
  if (!fits()) {
    err = kComNoRoom;
    return;
  }
  if (text.empty() || p->lost) return;  // a lost line takes nothing more
  p->tx.Push(text);
  impl_->PumpOut(*p);  // the transmitter starts at once
}

std::string SerialDriver::ComRead(int com, int n, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return {};
  return p->rx.Take(static_cast<size_t>(std::clamp(n, 0, kMaxRead)));
}

int SerialDriver::ComRxCount(int com, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return 0;
  return static_cast<int>(p->rx.size());
}

void SerialDriver::ComTxStatus(int com, int& sent, int& queued, int& err) {
  sent = queued = 0;
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return;
  sent = p->sent;
  p->sent = 0;
  queued = static_cast<int>(p->tx.size());
}

std::array<int, 8> SerialDriver::ComModemStatus(int com, int& err) {
  std::array<int, 8> bits{};
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return bits;
  int status = impl_->Status(*p);
  for (int i = 0; i < 8; ++i) bits[i] = (status >> (7 - i)) & 1;
  return bits;
}

void SerialDriver::ComSuspend(int com, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (p) p->suspended = true;
}

void SerialDriver::ComResume(int com, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (!p) return;
  p->suspended = false;
  p->stalled = 0;  // the time away does not count against the caller
  p->clock_seen = false;
  impl_->PumpPort(*p);
}

void SerialDriver::ComClose(int com, int& err) {
  Port* p = impl_->Open(com);
  err = p ? kComOk : kComNotOpen;
  if (p) impl_->Close(*p);
}

void SerialDriver::Pump() {
  for (Port& p : impl_->blocks) impl_->PumpPort(p);
}

bool SerialDriver::Drained() const {
  for (const Port& p : impl_->blocks)
    if (p.open && !p.suspended && !p.lost && !p.drained) return false;
  return true;
}

platform::Watch SerialDriver::WaitWatch() const {
  for (Port& p : impl_->blocks)
    if (p.open && !p.suspended && !p.lost) return p.endpoint->WaitWatch(p.Pending());
  platform::Watch none;
  none.fd = -1;
  return none;
}

bool SerialDriver::NeedsTicks() const {
  for (const Port& p : impl_->blocks)
    if (p.open && !p.suspended && !p.lost && (p.endpoint->PolledCarrier() || p.Pending()))
      return true;
  return false;
}

int SerialDriver::OpenError() const {
  return impl_->open_error;
}

bool SerialDriver::CarrierLost() const {
  for (const Port& p : impl_->blocks)
    if (p.open && p.lost) return true;
  return false;
}

void SerialDriver::DropCarrier() {
  for (Port& p : impl_->blocks)
    if (p.open) impl_->Lose(p);
}

}  // namespace drivers
