// OpenCommPort: the caller's line is opened once the drop file has been
// read. An address and IRQ from the command line go into the driver's port
// table first; a locked speed replaces the caller's; DataBits gives the line
// settings. A port that will not open ends the program at once, with the
// reason for the sysop only: nothing can reach the caller yet.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "door/door_parts.h"
#include "door/door_startup.h"
#include "drivers/com_port.h"
#include "drivers/serial.h"
#include "platform/access.h"
#include "text/text_helpers.h"

namespace door {

using text::NumberText;
using text::NumberValue;
using text::TrimText;

namespace {

// A number as the driver's integer argument; out of range is clamped (the
// driver refuses it), and what is no number is 0.
int WholeNumber(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  return static_cast<int>(v);
}

// The number an option word holds after its keyword ("IRQ=5" from the fifth
// character, "ADDR=&H2F8" from the sixth, read as hexadecimal), 0 when
// there is none.
int OptionValue(const std::string& word, size_t keyword_length) {
  if (word.size() <= keyword_length) return 0;
  return WholeNumber(NumberValue(std::string_view(word).substr(keyword_length)));
}

// The speed as the driver takes it: a signed 16-bit value, with codes for
// the three speeds that do not fit.
int DriverSpeed(int32_t bps) {
  if (bps == 38400) return -384;
  if (bps == 57600) return -576;
  if (bps == 115200) return -1152;
  return static_cast<int16_t>(static_cast<uint16_t>(bps & 0xFFFF));
}

}  // namespace

// The second line of "Error n opening comm port": the line by its name, the
// system's reason, and what to do.
std::string Startup::CommPortLine(int err, int system_error) const {
  const DoorSession& s = parts_.session;
  std::string why;
  if (system_error != 0) {
    why = platform::ErrorText(system_error);
  } else if (err == drivers::kComBadPort) {
    why = "COM" + TrimText(NumberText(s.ComPort)) + " is no port from 1 to 16";
  } else if (err == drivers::kComBadSpeed) {
    why = std::to_string(s.PortSpeed) + " bit/s is no speed a serial device takes";
  } else if (err == drivers::kComBadParity || err == drivers::kComBadStopBits ||
             err == drivers::kComBadDataBits) {
    why = "the line settings of " + TrimText(NumberText(s.DataBits)) +
          " data bits are refused (7 and 8 are known)";
  } else {
    why = "it cannot be opened";
  }
  std::string fix;
  switch (ChooseLine().kind) {
    case drivers::LineOptions::Kind::kConnect:
      fix =
          "Nothing listens there: CONNECT= must name the port the BBS gives the door for this "
          "call.";
      break;
    case drivers::LineOptions::Kind::kSocket:
      fix = "SOCKET= (or DOOR32.SYS line 2) must name the connection the BBS hands the door open.";
      break;
    case drivers::LineOptions::Kind::kDevice:
      fix = err == drivers::kComNoUart
                ? "Check SERIAL= (or the drop file's COM port) and that this user may open the "
                  "device (the dialout group)."
                : "The speed and the line settings come from the drop file; LOCKED:n sets the "
                  "speed.";
      break;
    case drivers::LineOptions::Kind::kStdio:
      fix = "The BBS must start the door with the caller on standard input and output.";
      break;
  }
  return "The caller's line " + LineName() + ": " + why + ". " + fix;
}

void Startup::OpenCommPort(const std::string& irq_word, const std::string& addr_word) {
  DoorSession& s = parts_.session;
  int port = WholeNumber(s.ComPort);
  AttachLine(std::make_unique<drivers::SerialDriver>(ChooseLine(), parts_.clock));
  drivers::SerialDriver& line = *parts_.link.Line();
  if (parts_.options.ps2) line.UsePs2Table();
  drivers::ComPort com(line, port);

  int irq = irq_word.empty() ? 0 : OptionValue(irq_word, 4);
  int base = addr_word.empty() ? 0 : OptionValue(addr_word, 5);
  if (irq != 0 && base != 0) {
    if (com.SetPortAddress(base, irq) != drivers::kComOk)
      FatalStartup({{"Not able to set new IRQ and Address", parts_.writer.Foreground()}});
  }

  if (s.LockedSpeed != 0) s.PortSpeed = s.LockedSpeed;
  int speed = DriverSpeed(s.PortSpeed);

  int data_bits = 0, parity = 0, stop_bits = 0;  // refused by the driver with -4
  if (s.DataBits == 7) {
    data_bits = 7, parity = 2, stop_bits = 1;
  } else if (s.DataBits == 8) {
    data_bits = 8, parity = 0, stop_bits = 1;
  }

  const drivers::ComError err = com.Open(speed, parity, stop_bits, data_bits);
  com.SetCtsFlow(true);
  if (err != drivers::kComOk)
    FatalStartup({{"Error " + std::to_string(err) + " opening comm port", 12}},
                 CommPortLine(err, line.OpenError()));
}

}  // namespace door
