// Colour-coded text through ShowText, to an ANSI or a plain-text caller or
// to the sysop alone: any "@X" codes, macros and control bytes are shown
// without harm, and the local screen's cursor stays on the screen. The
// first byte chooses the caller; a key waits for each macro that asks for one.
#include <algorithm>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/output_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using testing_support::OutputHarness;
  fuzzing::Reader in(fuzzing::BytesOf(data, size));
  const unsigned mode = in.Byte();
  const std::string text(in.Rest());

  OutputHarness h(mode & 1 ? OutputHarness::Mode::kLocal : OutputHarness::Mode::kRemote,
                  static_cast<int>((mode >> 1) % 3));
  const auto prompts = std::count(text.begin(), text.end(), '@');
  for (long i = 0; i <= prompts; ++i) h.script->keys.push_back("C");
  h.door.ShowText(text);
  h.Received();

  const drivers::LocalScreen& screen = h.door.Screen();
  FUZZ_CHECK(screen.CursorRow() >= 1 && screen.CursorRow() <= drivers::kScreenRows);
  FUZZ_CHECK(screen.CursorCol() >= 1 && screen.CursorCol() <= drivers::kScreenCols);
  return 0;
}
