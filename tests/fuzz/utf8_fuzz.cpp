// The UTF-8 decoding of a caller's keys: any bytes, fed whole or cut at any
// point, give the same code page 437 bytes, never more than came in; and a
// code page 437 text without NUL sent out as UTF-8 comes back as it was.
#include "drivers/cp437.h"
#include "drivers/serial_codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Reader in(fuzzing::BytesOf(data, size));
  const unsigned cut = in.Byte();
  const std::string_view bytes = in.Rest();

  std::string whole;
  drivers::Utf8ToCp437().Feed(bytes, whole);
  FUZZ_CHECK(whole.size() <= bytes.size());

  std::string in_two;
  drivers::Utf8ToCp437 split;
  const size_t at = bytes.empty() ? 0 : cut % (bytes.size() + 1);
  split.Feed(bytes.substr(0, at), in_two);
  split.Feed(bytes.substr(at), in_two);
  FUZZ_CHECK(in_two == whole);

  if (bytes.find('\0') == std::string_view::npos) {
    std::string back;
    drivers::Utf8ToCp437().Feed(drivers::Cp437ToUtf8(bytes), back);
    FUZZ_CHECK(back == bytes);
  }
  return 0;
}
