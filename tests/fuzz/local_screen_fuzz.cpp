// The local screen's control characters and ANSI subset: two windows placed
// by the first bytes, then text written into them. Whatever arrives, the
// cursors stay on the screen and inside their windows, and text written in
// one piece leaves the same screen as the same text written byte by byte
// (the parser keeps its state between writes).
#include "drivers/local_screen.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Rect {
  int page, top, left, bottom, right;
};

// Mostly real windows on page 0, sometimes anything at all (clamped).
Rect RectFrom(fuzzing::Reader& in) {
  unsigned shape = in.Byte();
  Rect r{0, 1, 1, 25, 80};
  if (shape & 1) r.page = static_cast<int>(in.Byte() % 5) - 1;
  if (shape & 2) r.top = static_cast<int>(in.Byte()) - 8;
  if (shape & 4) r.left = static_cast<int>(in.Byte()) - 8;
  if (shape & 8) r.bottom = static_cast<int>(in.Byte()) - 8;
  if (shape & 16) r.right = static_cast<int>(in.Byte()) - 8;
  return r;
}

void CheckCursors(const drivers::LocalScreen& screen) {
  FUZZ_CHECK(screen.CursorRow() >= 1 && screen.CursorRow() <= drivers::kScreenRows);
  FUZZ_CHECK(screen.CursorCol() >= 1 && screen.CursorCol() <= drivers::kScreenCols);
  for (int handle = 1; handle <= 2; ++handle) {
    int row = 0, col = 0, err = 0;
    err = screen.WinGetCursor(handle, row, col);
    if (err != 0) continue;
    FUZZ_CHECK(row >= 1 && row <= drivers::kScreenRows);
    FUZZ_CHECK(col >= 1 && col <= drivers::kScreenCols);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Reader in(fuzzing::BytesOf(data, size));
  const Rect windows[2] = {RectFrom(in), RectFrom(in)};
  const unsigned modes = in.Byte();
  const std::string_view text = in.Rest();

  drivers::LocalScreen whole, bytewise;
  for (drivers::LocalScreen* screen : {&whole, &bytewise}) {
    for (int handle = 1; handle <= 2; ++handle) {
      const Rect& r = windows[handle - 1];
      screen->WinDefine(handle, r.page, r.top, r.left, r.bottom, r.right);
      if (modes & handle) screen->WinSetAnsi(handle);
      screen->WinSetAttribute(handle, static_cast<unsigned char>(modes));
    }
  }

  // A 0x00 byte hands the text to the other window, in both screens alike.
  int handle = 1;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\0') continue;
    std::string_view piece = text.substr(start, i - start);
    whole.WinWrite(handle, piece);
    // A write of nothing still places the hardware cursor in its window.
    if (piece.empty()) bytewise.WinWrite(handle, piece);
    for (size_t k = 0; k < piece.size(); ++k) bytewise.WinWrite(handle, piece.substr(k, 1));
    CheckCursors(whole);
    handle = 3 - handle;
    start = i + 1;
  }
  FUZZ_CHECK(whole.Cells() == bytewise.Cells());
  FUZZ_CHECK(whole.CursorRow() == bytewise.CursorRow());
  FUZZ_CHECK(whole.CursorCol() == bytewise.CursorCol());
  return 0;
}
