// One port of the serial driver as the door above it uses it: the driver's
// calls with their results returned, never an error out-parameter. The
// driver keeps its own calls (ComOpen, ComSend, ...) as they always were;
// this is only their other face.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/serial.h"

namespace drivers {

// The door's bytes sent since the previous look, and those still queued.
struct TxStatus {
  int sent = 0;
  int queued = 0;
};

class ComPort {
 public:
  // `driver` must outlive the port.
  ComPort(SerialDriver& driver, int com) : driver_(driver), com_(com) {}

  // Each gives kComOk or why the driver refused (drivers/serial.h).
  ComError SetPortAddress(int base, int irq);
  ComError Open(int speed, int parity, int stop_bits, int data_bits);
  ComError SetCtsFlow(bool on);
  ComError Send(std::string_view text);
  ComError Suspend();
  ComError Resume();
  ComError OfferTelnetOptions();
  ComError SetUtf8(bool on);

  // Nothing when the port is not open.
  std::optional<int> RxCount();
  std::optional<std::string> Read(int n);
  std::optional<TxStatus> Tx();
  std::optional<std::array<int, 8>> ModemStatus();

 private:
  SerialDriver& driver_;
  int com_;
};

}  // namespace drivers
