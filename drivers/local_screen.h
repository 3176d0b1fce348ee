// The local screen: an 80 x 25 buffer of character and attribute cells with
// two text windows that interpret control characters and a subset of ANSI,
// as the PC text-window library wrote into video memory. It is only the
// model; drivers/local_console.h shows it on a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace drivers {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

// ColorAttribute: a foreground above 15 is that colour - 16, blinking.
unsigned char ColorAttribute(int foreground, int background);

class LocalScreen {
 public:
  LocalScreen();

  // Window handles are 1 and 2; positions are 1-based screen positions.
  // Every operation sets err to 0 or a negative code (-1 bad handle,
  // -10 page above 3, -11 window never defined).
  void WinDefine(int handle, int page, int top, int left, int bottom, int right, int& err);
  void WinSetAnsi(int handle, int& err);
  void WinWrite(int handle, std::string_view text, int& err);
  void WinGetCursor(int handle, int& row, int& col, int& err) const;
  void WinSetCursor(int handle, int row, int col, int& err);
  void WinClear(int handle, int& err);
  void WinSetAttribute(int handle, unsigned char attribute, int& err);
  unsigned char WinGetAttribute(int handle) const;
  static int DvVersion() { return 0; }  // DESQview never runs here

  // The buffer, for the view, the screen file of the DOS shell and tests.
  const Cell& At(int row, int col) const { return cells_[(row - 1) * kScreenCols + (col - 1)]; }
  std::array<Cell, kScreenRows * kScreenCols>& Cells() { return cells_; }
  const std::array<Cell, kScreenRows * kScreenCols>& Cells() const { return cells_; }
  // The text of a screen row (1-based), 80 characters.
  std::string RowText(int row) const;

  // Where the hardware cursor stands (the active window's cursor after the
  // last write), 1-based, and whether it is shown.
  int CursorRow() const { return cursor_row_; }
  int CursorCol() const { return cursor_col_; }
  bool CursorVisible() const { return cursor_visible_; }
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }

  // Bumped on every change, so the view redraws only when needed.
  uint64_t Generation() const { return generation_; }
  // Counts bells written (BEL); the view sounds them.
  int TakeBells();

 private:
  struct Window;
  Window* Get(int handle, int& err);
  const Window* Get(int handle, int& err) const;
  void Put(Window& w, unsigned char ch);
  void LineFeed(Window& w);
  void Scroll(Window& w);
  void ClearWindow(Window& w);
  void AnsiFinal(Window& w, unsigned char final_char);
  void MoveHardwareCursor(const Window& w);

  std::array<Cell, kScreenRows * kScreenCols> cells_{};
  struct Window {
    bool defined = false;
    int page = 0;
    int top = 0, left = 0, bottom = 0, right = 0;  // 0-based, inclusive
    int row = 0, col = 0;                          // 0-based screen position
    unsigned char attr = 7;
    int wrap = 0;
    int tab_width = 8;
    bool ansi = false;
    enum class Parse { kNormal, kEscape, kSequence } state = Parse::kNormal;
    std::array<int, 10> params{};
    int param_count = 0;
    int saved_row = 0, saved_col = 0;
  };
  std::array<Window, 2> windows_{};
  int cursor_row_ = 1, cursor_col_ = 1;
  bool cursor_visible_ = true;
  uint64_t generation_ = 0;
  int bells_ = 0;
};

}  // namespace drivers
