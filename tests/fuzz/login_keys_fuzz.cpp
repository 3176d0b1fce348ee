// The login's reading of a caller's bytes: cursor-position reports found
// the same whether the bytes come whole or cut at any point, no byte lost or
// made up; a field that never holds more than its maximum, a control byte
// or a byte 255, and a secret field whose echo shows nothing typed.
#include "game/login.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Reader in(fuzzing::BytesOf(data, size));
  const unsigned cut = in.Byte();
  const size_t maximum = in.Byte() % 30;
  const std::string_view bytes = in.Rest();

  std::string partial, rest;
  auto whole = game::CursorReports(bytes, partial, rest);
  std::string partial2, rest2;
  const size_t at = bytes.empty() ? 0 : cut % (bytes.size() + 1);
  auto first = game::CursorReports(bytes.substr(0, at), partial2, rest2);
  auto second = game::CursorReports(bytes.substr(at), partial2, rest2);
  first.insert(first.end(), second.begin(), second.end());
  FUZZ_CHECK(first == whole);
  FUZZ_CHECK(rest2 == rest && partial2 == partial);
  FUZZ_CHECK(rest.size() + partial.size() <= bytes.size());

  for (bool secret : {false, true}) {
    game::LoginField field(maximum, secret);
    std::string echo;
    for (char c : bytes) echo += field.Type(c);
    FUZZ_CHECK(field.Text().size() <= maximum);
    for (char c : field.Text()) {
      auto b = static_cast<unsigned char>(c);
      FUZZ_CHECK(b >= 32 && b != 127 && b != 255);
    }
    if (secret) {
      for (char c : echo) FUZZ_CHECK(c == '*' || c == '\b' || c == ' ');
    }
  }
  return 0;
}
