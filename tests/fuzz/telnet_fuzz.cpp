// The socket line's Telnet decoding (with and without UTF-8): any bytes from
// the peer, whole or cut at any point, give the same door bytes and the same
// answers; and what the door sends, decoded as the peer would send it back,
// is what the door sent (a text without NUL and without the CR LF a Telnet
// line end folds into one CR; to a UTF-8 terminal a form feed goes as the
// ANSI clear and home).
#include <string>

#include "drivers/serial_codec.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Decoded {
  std::string door, reply;
  bool operator==(const Decoded&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Reader in(fuzzing::BytesOf(data, size));
  const unsigned mode = in.Byte();
  const bool utf8 = mode & 1;
  const std::string_view wire = in.Rest();

  Decoded whole;
  drivers::LineCodec(true, utf8).Decode(wire, whole.door, whole.reply);

  // Nothing the peer sends is inflated (a subnegotiation of COMPRESS2 is
  // dropped like any other): the door never gets more bytes than came.
  FUZZ_CHECK(whole.door.size() <= wire.size());

  Decoded in_two;
  drivers::LineCodec split(true, utf8);
  const size_t at = wire.empty() ? 0 : (mode >> 1) % (wire.size() + 1);
  split.Decode(wire.substr(0, at), in_two.door, in_two.reply);
  split.Decode(wire.substr(at), in_two.door, in_two.reply);
  FUZZ_CHECK(in_two == whole);

  if (wire.find('\0') == std::string_view::npos && wire.find("\r\n") == std::string_view::npos) {
    drivers::LineCodec door(true, utf8), peer(true, utf8);
    std::string sent;
    door.Encode(wire, sent);
    Decoded back;
    peer.Decode(sent, back.door, back.reply);
    // A UTF-8 terminal is sent the form feed's clear and home as ANSI.
    std::string expected(wire);
    for (size_t at = 0; utf8 && (at = expected.find('\f', at)) != std::string::npos; at += 7)
      expected.replace(at, 1, "\x1b[2J\x1b[H");
    FUZZ_CHECK(back.door == expected);
    FUZZ_CHECK(back.reply.empty());
  }
  return 0;
}
