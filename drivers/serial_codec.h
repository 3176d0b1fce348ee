// What the caller's line does to the bytes between the door's queues and the
// descriptor: Telnet on an inherited socket, and code page 437 <-> UTF-8 for
// a caller whose terminal speaks UTF-8. The door's bytes are always code
// page 437; the queues hold them untranslated.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace drivers {

// A UTF-8 decoder that turns each code point into its code page 437 byte.
// Accepts well-formed UTF-8 only: a code point with no code page 437 byte,
// an overlong form, a surrogate, a stray continuation byte or a sequence cut
// short all become one '?'. Bytes below 0x80 pass through as they are, so
// control keys and ANSI key sequences arrive unchanged. A sequence split
// across two calls of Feed is put together.
class Utf8ToCp437 {
 public:
  void Feed(std::string_view in, std::string& out);

 private:
  void Emit(std::string& out) const;

  int need_ = 0;          // continuation bytes still expected
  char32_t code_ = 0;     // the code point so far
  char32_t minimum_ = 0;  // the smallest code point the sequence may hold
};

// One line's translation in both directions. Telnet: 0xFF is doubled going
// out; coming in, commands are removed and answered (the BBS has already
// negotiated, so nothing is started here: the door keeps ECHO, SGA and
// BINARY on its side and refuses every other option; subnegotiations are
// removed before libtelnet sees them, so a peer's IAC SB COMPRESS2, which
// Debian's libtelnet would take as the start of a zlib stream it inflates,
// is never acted on), and the NVT line end
// CR NUL or CR LF becomes the single CR a key press is. UTF-8: the door's
// bytes become their glyphs, but for the controls a terminal acts on (BEL,
// BS, TAB, LF, CR, ESC), and the form feed becomes ESC [2J ESC [H, the clear
// and home a BBS terminal makes of it. Not thread-safe.
class LineCodec {
 public:
  LineCodec(bool telnet, bool utf8);
  ~LineCodec();
  LineCodec(const LineCodec&) = delete;
  LineCodec& operator=(const LineCodec&) = delete;

  // The door's bytes as they go on the line, appended to `wire`.
  void Encode(std::string_view door_bytes, std::string& wire);
  // The line's bytes as the door's bytes, appended to `door_bytes`; what the
  // protocol owes the peer (answers to Telnet requests) is appended to
  // `reply`.
  void Decode(std::string_view wire, std::string& door_bytes, std::string& reply);
  // For a client that came straight to the door (no BBS negotiated before):
  // the door's offer of ECHO, SGA and BINARY, and its request that the
  // client sends without go-aheads and in eight bits, appended to `wire`.
  // Nothing on a line without Telnet.
  void OfferOptions(std::string& wire);
  // From now on the door's bytes go out as UTF-8 (or as they are) and the
  // caller's come in as UTF-8 (or as they are).
  void SetUtf8(bool on);

 private:
  struct Telnet;  // libtelnet's state and its event handler
  void Data(std::string_view data);
  // The peer's bytes without their subnegotiations, appended to `out`.
  void DropSubnegotiations(std::string_view wire, std::string& out);

  // Where the peer's stream stands for DropSubnegotiations: in data, after
  // an IAC, at the option byte of a command (IAC WILL/WONT/DO/DONT), at the
  // option byte of IAC SB, inside a subnegotiation, after an IAC inside it.
  enum class Wire { kData, kIac, kOption, kSbOption, kSb, kSbIac };
  Wire wire_ = Wire::kData;

  bool telnet_, utf8_;
  std::unique_ptr<Telnet> state_;
  Utf8ToCp437 decoder_;
  bool after_cr_ = false;            // the last data byte was CR (Telnet)
  std::string* door_out_ = nullptr;  // where Decode's data goes
  std::string* wire_out_ = nullptr;  // where Telnet's output goes
};

}  // namespace drivers
