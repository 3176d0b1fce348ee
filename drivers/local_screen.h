// The local screen: an 80 x 25 buffer of character and attribute cells with
// two text windows that interpret control characters and a subset of ANSI,
// as the PC text-window library wrote into video memory. It is only the
// model; drivers/local_console.h shows it on a terminal.
//
// What WinWrite does with each byte, in every window:
//   CR  cursor to the window's left column
//   LF  cursor one row down; on the bottom row the window scrolls up one
//       row (the rest of the screen stays), the new row blank in the
//       window's attribute; the column stays
//   BS  cursor one column left, unless in the left column; nothing erased
//   BEL counted for the view, which sounds the terminal's bell
//   FF  the window cleared as by WinClear
//   TAB cursor right to the next multiple of the tab width (8) counted
//       from the window's left edge, or, when that passes the right edge,
//       to the start of the next line (as LF, with scrolling)
// Other bytes go through the ANSI parser when the window has ANSI mode
// (WinSetAnsi), or are written at once. A written byte takes the window's
// attribute and moves the cursor right; past the right edge the cursor goes
// to the start of the next line at once (wrap mode 0, or a space), or, in
// wrap mode 1, the partial word ending at the edge moves down with it.
//
// The ANSI parser accepts exactly this (the PC library's subset, not ECMA-48):
//   ground:   ESC enters escape; any other byte is written
//   escape:   "[" enters the sequence; any other byte is written (the ESC
//             itself never shows) and the parser is back on the ground
//   sequence: digits build the current parameter; ";" moves to the next
//             (10 at most, more stay on the last); "=" is ignored; a letter
//             ends the sequence and acts:
//               A B C D  cursor up/down/right/left by p1 (0 or none: 1),
//                        stopping at the window's edge
//               H f      cursor to screen row p1, column p2 (0 or none: 1),
//                        clamped into the window
//               s u      save / restore the cursor
//               J        p1 = 2 clears the window; else the "J" is written
//               K        spaces from the cursor to the right edge
//               h l      p1 = 7 with h: wrap mode 1; l: wrap mode 0
//               m        each parameter: 0 attribute 7, 1 bright on,
//                        2 bright off, 4 foreground blue, 5 blink on,
//                        7 foreground and background exchanged (bright and
//                        blink kept), 8 attribute 0, 30-37 foreground,
//                        40-47 background (ANSI order: 0 black, 1 red,
//                        2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
//                        7 white), anything else nothing
//             other letters, and any other byte, end the sequence and are
//             written.
// The controls above act in every parser state and leave it as it is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace drivers {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kScreenCells = kScreenRows * kScreenCols;

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

// Where a window's ANSI parser stands.
enum class AnsiState { kGround, kEscape, kSequence };

// ColorAttribute: b * 16 + f. A foreground above 15 is that colour - 16,
// blinking: bit 7 set, which a background of 8 to 15 sets as well. A
// blinking colour on such a background keeps bit 7 and the background's
// low three bits (what the screen shows for it either way).
unsigned char ColorAttribute(int foreground, int background);

// Why a window operation did nothing.
constexpr int kWinBadHandle = -1;   // a handle other than 1 and 2
constexpr int kWinBadPage = -10;    // a page outside 0..3
constexpr int kWinUndefined = -11;  // a window never defined

class LocalScreen {
 public:
  LocalScreen();

  // Window handles are 1 and 2; positions are 1-based screen positions.
  // Every operation returns 0, or a negative code when it did nothing
  // (kWinBadHandle, kWinBadPage, kWinUndefined). A rectangle outside the
  // screen is clamped onto it. Windows on pages 1 to 3 write into memory
  // that is not shown, as on the PC.
  int WinDefine(int handle, int page, int top, int left, int bottom, int right);
  int WinSetAnsi(int handle);
  int WinWrite(int handle, std::string_view text);
  // The cursor into row and col (1, 1 when the call fails).
  int WinGetCursor(int handle, int& row, int& col) const;
  int WinSetCursor(int handle, int row, int col);
  int WinClear(int handle);
  int WinSetAttribute(int handle, unsigned char attribute);
  // The window's attribute (7 for a bad handle).
  unsigned char WinGetAttribute(int handle) const;
  static int DvVersion() { return 0; }  // DESQview never runs here

  // The shown buffer (page 0), for the view, the screen file of the DOS
  // shell and tests. The writable form counts as a change.
  const Cell& At(int row, int col) const { return cells_[(row - 1) * kScreenCols + (col - 1)]; }
  std::array<Cell, kScreenCells>& Cells() {
    ++generation_;
    return cells_;
  }
  const std::array<Cell, kScreenCells>& Cells() const { return cells_; }
  // The characters of a screen row (1-based), 80 of them; blanks for a row
  // off the screen.
  std::string RowText(int row) const;

  // Where the hardware cursor stands (the last window written or placed),
  // 1-based, and whether it is shown.
  int CursorRow() const { return cursor_row_; }
  int CursorCol() const { return cursor_col_; }
  bool CursorVisible() const { return cursor_visible_; }
  void SetCursorVisible(bool visible);

  // Bumped on every change, so the view redraws only when needed.
  uint64_t Generation() const { return generation_; }
  // The bells written (BEL) since the last call; the view sounds them.
  int TakeBells();

 private:
  struct Window {
    bool defined = false;
    int page = 0;
    int top = 0, left = 0, bottom = 0, right = 0;  // 0-based, inclusive
    int row = 0, col = 0;                          // 0-based screen position
    unsigned char attr = 7;
    int wrap = 0;
    int tab_width = 8;
    bool ansi = false;
    AnsiState state = AnsiState::kGround;
    std::array<int, 10> params{};
    int param_index = 0;  // the parameter digits go to
    int saved_row = 0, saved_col = 0;
  };

  Window* Get(int handle, int& err);
  const Window* Get(int handle, int& err) const;
  Cell* Memory(const Window& w);
  void WriteByte(Window& w, unsigned char ch);
  void Parse(Window& w, unsigned char ch);
  void Put(Window& w, unsigned char ch);
  void LineFeed(Window& w);
  void Scroll(Window& w);
  void ClearWindow(Window& w);
  void AnsiFinal(Window& w, unsigned char final_char);
  void SelectGraphicRendition(Window& w, int p);
  void MoveHardwareCursor(const Window& w);

  std::array<Cell, kScreenCells> cells_{};
  // Pages 1 to 3, made blank when a window first writes to one (most
  // sessions never do).
  std::unique_ptr<std::array<std::array<Cell, kScreenCells>, 3>> hidden_pages_;
  std::array<Window, 2> windows_{};
  int cursor_row_ = 1, cursor_col_ = 1;
  bool cursor_visible_ = true;
  uint64_t generation_ = 0;
  int bells_ = 0;
};

}  // namespace drivers
