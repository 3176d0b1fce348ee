// The cell buffer and its two windows: control characters, the wrap modes
// and the ANSI subset described in local_screen.h.
#include "drivers/local_screen.h"

#include <algorithm>

namespace drivers {

namespace {

// ANSI colour numbers 0..7 in PC order (the inverse of AnsiColorNumber).
constexpr unsigned char kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A parameter never needs more than a few digits; the cap keeps a long run
// of digits from overflowing.
constexpr int kParamCap = 9999;

// The parser's state tables, in the manner of a terminal's input parser:
// each entry is a byte range, what to do with a byte in it, and the state
// that follows. The first entry that holds the byte wins.
enum class Action { kStart, kPrint, kNone, kDigit, kNext, kFinal };
using enum AnsiState;
// Both ends of the range are inclusive. Because the first match wins, each table lists its narrow
// ranges first and ends with an entry for 0x00 to 0xFF.
struct Transition {
  unsigned char first, last;
  Action action;
  AnsiState next;
};
constexpr Transition kGroundTable[] = {
    {0x1B, 0x1B, Action::kStart, kEscape},
    {0x00, 0xFF, Action::kPrint, kGround},
};
// ESC has no entry of its own here, so in ESC ESC "[" the second ESC is written as a character and
// the "[" follows as plain text.
constexpr Transition kEscapeTable[] = {
    {'[', '[', Action::kNone, kSequence},
    {0x00, 0xFF, Action::kPrint, kGround},
};
// A byte outside the listed ranges ends the sequence and is written: ESC "[?25l" shows "?25l",
// because "?" falls to the last entry and the rest arrives on the ground.
constexpr Transition kSequenceTable[] = {
    {'0', '9', Action::kDigit, kSequence}, {';', ';', Action::kNext, kSequence},
    {'=', '=', Action::kNone, kSequence},  {'A', 'Z', Action::kFinal, kGround},
    {'a', 'z', Action::kFinal, kGround},   {0x00, 0xFF, Action::kPrint, kGround},
};

const Transition& Lookup(AnsiState state, unsigned char ch) {
  auto find = [ch](const auto& table) -> const Transition& {
    for (const Transition& t : table)
      if (ch >= t.first && ch <= t.last) return t;
    // Not reached while the tables end in a full range; it gives the lambda a result on each path.
    return table[std::size(table) - 1];  // the catch-all
  };
  switch (state) {
    case kEscape:
      return find(kEscapeTable);
    case kSequence:
      return find(kSequenceTable);
    default:
      return find(kGroundTable);
  }
}

}  // namespace

// Foreground 20 on background 1 becomes colour 4 with blink: 1 * 16 + 4 = 0x14, then 0x94 with bit
// 7. On background 9 the sum is already 0x94 and the OR leaves it so, where adding 128 would have
// carried and lost the bit.
unsigned char ColorAttribute(int foreground, int background) {
  bool blink = foreground > 15;
  if (blink) foreground -= 16;
  int attribute = background * 16 + foreground;
  // Bit 7 is the blink bit; a background of 8 to 15 sets it too (the PC
  // shows it as blinking). Both at once keep the bit, and the background's
  // hue stays in bits 4 to 6, rather than carrying out of the byte.
  if (blink) attribute |= 0x80;
  return static_cast<unsigned char>(attribute & 0xFF);
}

// Every cell starts blank in light grey on black (Cell's defaults).
LocalScreen::LocalScreen() = default;

// Checks the handle only, not whether the window is defined; operations that need a rectangle test
// `defined` themselves. `err` is set on both paths.
LocalScreen::Window* LocalScreen::Get(int handle, int& err) {
  if (handle != 1 && handle != 2) {
    err = kWinBadHandle;
    return nullptr;
  }
  err = 0;
  return &windows_[handle - 1];
}

// The cast only shares the lookup: the other overload changes no member, and the result goes back
// as const.
const LocalScreen::Window* LocalScreen::Get(int handle, int& err) const {
  return const_cast<LocalScreen*>(this)->Get(handle, err);
}

// Returns the first cell of the window's page; callers reach a cell at row * kScreenCols + column,
// both 0-based. Pages 1 to 3 are entries 0 to 2 of the hidden array.
Cell* LocalScreen::Memory(const Window& w) {
  if (w.page == 0) return cells_.data();
  if (!hidden_pages_)
    hidden_pages_ = std::make_unique<std::array<std::array<Cell, kScreenCells>, 3>>();
  return (*hidden_pages_)[static_cast<size_t>(w.page - 1)].data();
}

// Sets the rectangle, cursor and parser afresh but keeps the attribute, wrap mode and ANSI mode
// from before. No cell is cleared and the hardware cursor stays where it was.
int LocalScreen::WinDefine(int handle, int page, int top, int left, int bottom, int right) {
  int err = 0;
  Window* w = Get(handle, err);
  if (!w) return err;
  // Tested before any field is written, so a refused call leaves an earlier definition intact.
  if (page < 0 || page > 3) return kWinBadPage;
  top = std::clamp(top, 1, kScreenRows) - 1;
  bottom = std::clamp(bottom, 1, kScreenRows) - 1;
  left = std::clamp(left, 1, kScreenCols) - 1;
  right = std::clamp(right, 1, kScreenCols) - 1;
  w->defined = true;
  w->page = page;
  // Corners given in reverse are put in order: top 30 and bottom 5 clamp to 24 and 4 (0-based),
  // giving rows 4 to 24. The clamps and loops elsewhere need top <= bottom and left <= right.
  w->top = std::min(top, bottom);
  w->bottom = std::max(top, bottom);
  w->left = std::min(left, right);
  w->right = std::max(left, right);
  w->row = w->saved_row = w->top;
  w->col = w->saved_col = w->left;
  w->state = AnsiState::kGround;
  w->params.fill(0);
  w->param_index = 0;
  return 0;
}

// Works before WinDefine too. Nothing in this class turns the mode off again.
int LocalScreen::WinSetAnsi(int handle) {
  int err = 0;
  if (Window* w = Get(handle, err)) w->ansi = true;
  return err;
}

int LocalScreen::WinSetAttribute(int handle, unsigned char attribute) {
  int err = 0;
  if (Window* w = Get(handle, err)) w->attr = attribute;
  return err;
}

unsigned char LocalScreen::WinGetAttribute(int handle) const {
  int err = 0;
  const Window* w = Get(handle, err);
  return w ? w->attr : 7;
}

int LocalScreen::WinGetCursor(int handle, int& row, int& col) const {
  row = col = 1;
  int err = 0;
  const Window* w = Get(handle, err);
  if (!w) return err;
  if (!w->defined) return kWinUndefined;
  row = w->row + 1;
  col = w->col + 1;
  return 0;
}

int LocalScreen::WinSetCursor(int handle, int row, int col) {
  int err = 0;
  Window* w = Get(handle, err);
  if (!w) return err;
  if (!w->defined) return kWinUndefined;
  // The position counts from the screen's corner, not the window's: in a window on screen rows 5
  // to 10, row 1 becomes 0 and is clamped to 4, the window's top.
  w->row = std::clamp(row - 1, w->top, w->bottom);
  w->col = std::clamp(col - 1, w->left, w->right);
  MoveHardwareCursor(*w);
  return 0;
}

int LocalScreen::WinClear(int handle) {
  int err = 0;
  Window* w = Get(handle, err);
  if (!w) return err;
  if (!w->defined) return kWinUndefined;
  ClearWindow(*w);
  MoveHardwareCursor(*w);
  return 0;
}

int LocalScreen::WinWrite(int handle, std::string_view text) {
  int err = 0;
  Window* w = Get(handle, err);
  if (!w) return err;
  if (!w->defined) return kWinUndefined;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    auto ch = static_cast<unsigned char>(text[i]);
    // Text on the parser's ground (most bytes are) goes into the row at
    // once, up to the cell before the right edge; the edge wraps in Put.
    if (ch >= 32 && ch != 0x1B && w->state == AnsiState::kGround && w->col < w->right) {
      Cell* row = Memory(*w) + w->row * kScreenCols;
      // The first byte has already passed the tests, hence do-while. `i` stops at the first byte
      // not taken, which the outer loop reads again. With 100 letters from column 0 of an
      // 80-column window, 79 are written here, the 80th goes through WriteByte and wraps, and the
      // last 20 form a new run.
      do {
        row[w->col++] = Cell{ch, w->attr};
      } while (++i < n && w->col < w->right && (ch = static_cast<unsigned char>(text[i])) >= 32 &&
               ch != 0x1B);
      continue;
    }
    WriteByte(*w, ch);
    ++i;
  }
  MoveHardwareCursor(*w);
  ++generation_;
  return 0;
}

void LocalScreen::WriteByte(Window& w, unsigned char ch) {
  switch (ch) {
    case 13:
      w.col = w.left;
      return;
    case 10:
      LineFeed(w);
      return;
    case 8:
      if (w.col > w.left) --w.col;
      return;
    case 7:
      ++bells_;
      return;
    case 12:
      ClearWindow(w);
      return;
    case 9: {
      // Stops count from the window's edge: with left 10 and the cursor at 13, 3 / 8 + 1 = 1 stop,
      // so column 18. The cells passed over keep their contents.
      int next = w.left + ((w.col - w.left) / w.tab_width + 1) * w.tab_width;
      if (next > w.right) {
        w.col = w.left;
        LineFeed(w);
      } else {
        w.col = next;
      }
      return;
    }
    default:
      // On the ground the parser writes every byte but ESC: written at
      // once, without the table (most bytes are text).
      if (w.ansi && (w.state != AnsiState::kGround || ch == 0x1B))
        Parse(w, ch);
      else
        Put(w, ch);
  }
}

void LocalScreen::Parse(Window& w, unsigned char ch) {
  const Transition& t = Lookup(w.state, ch);
  switch (t.action) {
    case Action::kStart:
      // Clearing here makes a parameter that is left out read as 0, rather than as a leftover of
      // the previous sequence.
      w.params.fill(0);
      w.param_index = 0;
      break;
    case Action::kPrint:
      Put(w, ch);
      break;
    case Action::kNone:
      break;
    case Action::kDigit: {
      int& p = w.params[w.param_index];
      // The cap is applied after each digit, so the product stays below 100000 however long the
      // run.
      p = std::min(p * 10 + (ch - '0'), kParamCap);
      break;
    }
    case Action::kNext:
      if (w.param_index < static_cast<int>(w.params.size()) - 1) ++w.param_index;
      break;
    case Action::kFinal:
      AnsiFinal(w, ch);
      break;
  }
  w.state = t.next;
}

void LocalScreen::AnsiFinal(Window& w, unsigned char final_char) {
  const int p1 = w.params[0];
  const int count = p1 == 0 ? 1 : p1;
  switch (final_char) {
    case 'A':
      w.row = std::max(w.top, w.row - count);
      break;
    case 'B':
      w.row = std::min(w.bottom, w.row + count);
      break;
    case 'C':
      w.col = std::min(w.right, w.col + count);
      break;
    case 'D':
      w.col = std::max(w.left, w.col - count);
      break;
    case 'H':
    case 'f': {
      int row = p1 == 0 ? 1 : p1;
      int col = w.params[1] == 0 ? 1 : w.params[1];
      // Since the position is clamped, ESC "[H" goes to the top left corner of whichever window
      // receives it.
      w.row = std::clamp(row - 1, w.top, w.bottom);
      w.col = std::clamp(col - 1, w.left, w.right);
      break;
    }
    case 's':
      w.saved_row = w.row;
      w.saved_col = w.col;
      break;
    case 'u':
      // With no earlier "s" this is the window's top left corner, where WinDefine put the saved
      // position.
      w.row = std::clamp(w.saved_row, w.top, w.bottom);
      w.col = std::clamp(w.saved_col, w.left, w.right);
      break;
    case 'J':
      if (p1 == 2)
        ClearWindow(w);
      else
        Put(w, 'J');
      break;
    case 'K': {
      Cell* row = Memory(w) + w.row * kScreenCols;
      for (int c = w.col; c <= w.right; ++c) row[c] = Cell{' ', w.attr};
      break;
    }
    case 'h':
      if (p1 == 7) w.wrap = 1;
      break;
    case 'l':
      w.wrap = 0;
      break;
    case 'm':
      // With no digits the index is 0 and the parameter 0, so a bare "m" resets the attribute.
      // Parameters build on each other: 0;1;31 gives 0x07, 0x0F, then 0x0C.
      for (int i = 0; i <= w.param_index; ++i) SelectGraphicRendition(w, w.params[i]);
      break;
    default:
      Put(w, final_char);
  }
}

void LocalScreen::SelectGraphicRendition(Window& w, int p) {
  unsigned char& a = w.attr;
  if (p == 0) {
    a = 7;
  } else if (p == 1) {
    a |= 0x08;
  } else if (p == 2) {
    a &= static_cast<unsigned char>(~0x08);
  } else if (p == 4) {
    // Clearing the whole low nibble also drops the bright bit.
    a = static_cast<unsigned char>((a & 0xF0) | 1);
  } else if (p == 5) {
    a |= 0x80;
  } else if (p == 7) {
    // For example 0x1E has foreground 6, background 1 and bright; the exchange gives 0x69.
    int fg = a & 0x07, bg = (a >> 4) & 0x07;
    a = static_cast<unsigned char>((a & 0x88) | (fg << 4) | bg);
  } else if (p == 8) {
    a = 0;
  } else if (p >= 30 && p <= 37) {
    a = static_cast<unsigned char>((a & 0xF8) | kAnsiToPc[p - 30]);
  } else if (p >= 40 && p <= 47) {
    a = static_cast<unsigned char>((a & 0x8F) | (kAnsiToPc[p - 40] << 4));
  }
}

// Needs the cursor inside the window and leaves it there. The wrap comes with the character in the
// last column, not the one after it, so filling the bottom right cell scrolls the window at once.
void LocalScreen::Put(Window& w, unsigned char ch) {
  Cell* mem = Memory(w);
  Cell* row = mem + w.row * kScreenCols;
  row[w.col] = Cell{ch, w.attr};
  if (w.col < w.right) {
    ++w.col;
    return;
  }
  // Past the right edge.
  if (w.wrap == 1 && ch != ' ') {
    int space = -1;
    for (int c = w.right; c >= w.left; --c)
      if (row[c].ch == ' ') {
        space = c;
        break;
      }
    if (space >= 0) {
      // The partial word after the last space goes down with the cursor.
      std::array<Cell, kScreenCols> word;
      // The last cell holds the character just written, not a space, so n is at least 1; the space
      // takes one column, so the word always fits the next row. In a 10-column window "hello worl"
      // has its space at 5, n is 4, and "worl" moves down with the cursor after it.
      int n = w.right - space;
      for (int i = 0; i < n; ++i) {
        // Saved and blanked before LineFeed, which on the bottom row scrolls and shifts these very
        // cells. Moved cells keep their own attributes.
        word[i] = row[space + 1 + i];
        row[space + 1 + i] = Cell{' ', w.attr};
      }
      w.col = w.left;
      LineFeed(w);
      // Worked out again because LineFeed may have changed the row.
      Cell* next = mem + w.row * kScreenCols;
      for (int i = 0; i < n; ++i) next[w.left + i] = word[i];
      w.col = w.left + n;
      return;
    }
  }
  // Also reached in wrap mode 1 when the row holds no space: the long word is split at the edge.
  w.col = w.left;
  LineFeed(w);
}

void LocalScreen::LineFeed(Window& w) {
  if (w.row < w.bottom)
    ++w.row;
  else
    Scroll(w);
}

void LocalScreen::Scroll(Window& w) {
  Cell* mem = Memory(w);
  const int width = w.right - w.left + 1;
  // Going from the top down, each row is copied up before it is overwritten. A one-row window
  // skips the loop and is just blanked.
  for (int r = w.top; r < w.bottom; ++r)
    std::copy_n(mem + (r + 1) * kScreenCols + w.left, width, mem + r * kScreenCols + w.left);
  std::fill_n(mem + w.bottom * kScreenCols + w.left, width, Cell{' ', w.attr});
}

// Also homes the window's cursor, but leaves the hardware cursor to the caller, which must call
// MoveHardwareCursor afterwards.
void LocalScreen::ClearWindow(Window& w) {
  Cell* mem = Memory(w);
  const int width = w.right - w.left + 1;
  for (int r = w.top; r <= w.bottom; ++r)
    std::fill_n(mem + r * kScreenCols + w.left, width, Cell{' ', w.attr});
  w.row = w.top;
  w.col = w.left;
}

// Counts as a change even if the cursor did not move; WinClear relies on this to report its
// blanked cells. The window's page is not looked at, so writing to a hidden page moves the shown
// cursor too.
void LocalScreen::MoveHardwareCursor(const Window& w) {
  cursor_row_ = w.row + 1;
  cursor_col_ = w.col + 1;
  ++generation_;
}

void LocalScreen::SetCursorVisible(bool visible) {
  // Compared before the assignment, so setting the same value again causes no redraw.
  if (visible != cursor_visible_) ++generation_;
  cursor_visible_ = visible;
}

std::string LocalScreen::RowText(int row) const {
  std::string text(kScreenCols, ' ');
  if (row < 1 || row > kScreenRows) return text;
  for (int c = 0; c < kScreenCols; ++c)
    text[c] = static_cast<char>(cells_[(row - 1) * kScreenCols + c].ch);
  return text;
}

int LocalScreen::TakeBells() {
  int n = bells_;
  bells_ = 0;
  return n;
}

}  // namespace drivers
