// ComPort: the serial driver's calls with their results returned.
#include "drivers/com_port.h"

namespace drivers {

// Thin forwarding layer that keeps no line state of its own: a call hands the driver the stored
// port number and an `err` that starts at 0, which the driver fills in by reference. Commands cast
// that number straight to ComError, so its values must match the driver's codes. Queries test it
// instead, and any nonzero code becomes an empty optional, which loses the reason.
ComError ComPort::SetPortAddress(int base, int irq) {
  int err = 0;
  driver_.ComSetPortAddress(com_, base, irq, err);
  return static_cast<ComError>(err);
}

ComError ComPort::Open(int speed, int parity, int stop_bits, int data_bits) {
  int err = 0;
  driver_.ComOpen(com_, speed, parity, stop_bits, data_bits, err);
  return static_cast<ComError>(err);
}

ComError ComPort::SetCtsFlow(bool on) {
  int err = 0;
  driver_.ComSetCtsFlow(com_, on ? 1 : 0, err);
  return static_cast<ComError>(err);
}

// The result holds the error alone, with no count of bytes taken; Tx() is where progress shows.
ComError ComPort::Send(std::string_view text) {
  int err = 0;
  driver_.ComSend(com_, text, err);
  return static_cast<ComError>(err);
}

ComError ComPort::Suspend() {
  int err = 0;
  driver_.ComSuspend(com_, err);
  return static_cast<ComError>(err);
}

ComError ComPort::Resume() {
  int err = 0;
  driver_.ComResume(com_, err);
  return static_cast<ComError>(err);
}

ComError ComPort::OfferTelnetOptions() {
  int err = 0;
  driver_.OfferTelnetOptions(com_, err);
  return static_cast<ComError>(err);
}

ComError ComPort::SetUtf8(bool on) {
  int err = 0;
  driver_.SetUtf8(com_, on, err);
  return static_cast<ComError>(err);
}

std::optional<int> ComPort::RxCount() {
  int err = 0;
  int n = driver_.ComRxCount(com_, err);
  // A count of 0 with no error is still a value, so callers must test the optional before the
  // number.
  if (err != 0) return std::nullopt;
  return n;
}

std::optional<std::string> ComPort::Read(int n) {
  int err = 0;
  std::string bytes = driver_.ComRead(com_, n, err);
  // An empty string without an error is likewise returned as a value, distinct from nullopt.
  if (err != 0) return std::nullopt;
  return bytes;
}

std::optional<TxStatus> ComPort::Tx() {
  int err = 0;
  TxStatus status;
  // `sent` covers the time since the previous look, so two callers polling one port would split
  // the count between them.
  driver_.ComTxStatus(com_, status.sent, status.queued, err);
  if (err != 0) return std::nullopt;
  return status;
}

std::optional<std::array<int, 8>> ComPort::ModemStatus() {
  int err = 0;
  std::array<int, 8> bits = driver_.ComModemStatus(com_, err);
  if (err != 0) return std::nullopt;
  return bits;
}

}  // namespace drivers
