// The sysop's status line on rows 24 and 25 of the local screen: node, line
// speed and caller, the drop-file flags, the graphics mode, the time left,
// the door's name, the time of entry, the exit flags and the clock.
//
// It is asked for before every text written, so the two rows are first laid
// out in memory and compared with the screen; they are written only when
// they differ. The screen then looks exactly as after a full redraw.
#include <array>

#include "door/door.h"
#include "door/text_helpers.h"

namespace door {

namespace {

constexpr int kFirstRow = 24;
constexpr int kRows = 2;
// Column 80 is never written: a character there would move the status
// window's cursor to the next row, and on row 25 scroll the window.
constexpr int kLastCol = 79;

// The two rows as they should look; cells a redraw does not write are left
// unset.
class StatusLayout {
 public:
  void At(int row, int col) {
    row_ = row;
    col_ = col;
  }
  void Colour(int foreground, int background) {
    attr_ = drivers::ColorAttribute(foreground, background);
  }
  void Text(const std::string& text) {
    for (unsigned char ch : text) {
      if (col_ > kLastCol) return;
      // A control character would act on the window instead of showing.
      if (ch < 32) ch = ' ';
      int i = (row_ - kFirstRow) * drivers::kScreenCols + (col_ - 1);
      cells_[i] = {ch, attr_};
      set_[i] = true;
      ++col_;
    }
  }
  // Spaces until the cursor stands in column c (none when it is there or beyond).
  void PadTo(int c) {
    if (col_ < c) Text(std::string(c - col_, ' '));
  }

  bool Matches(const drivers::LocalScreen& screen) const {
    for (int i = 0; i < kRows * drivers::kScreenCols; ++i) {
      if (!set_[i]) continue;
      if (!(screen.At(kFirstRow + i / drivers::kScreenCols, 1 + i % drivers::kScreenCols) ==
            cells_[i]))
        return false;
    }
    return true;
  }

  // Writes the set cells into the status window, one run per colour.
  void Draw(drivers::LocalScreen& screen) const {
    int err = 0;
    for (int r = 0; r < kRows; ++r) {
      int c = 0;
      while (c < drivers::kScreenCols) {
        int i = r * drivers::kScreenCols + c;
        if (!set_[i]) {
          ++c;
          continue;
        }
        unsigned char attr = cells_[i].attr;
        std::string run;
        int start = c;
        while (c < drivers::kScreenCols && set_[r * drivers::kScreenCols + c] &&
               cells_[r * drivers::kScreenCols + c].attr == attr) {
          run += static_cast<char>(cells_[r * drivers::kScreenCols + c].ch);
          ++c;
        }
        screen.WinSetCursor(2, kFirstRow + r, start + 1, err);
        screen.WinSetAttribute(2, attr, err);
        screen.WinWrite(2, run, err);
      }
    }
  }

 private:
  std::array<drivers::Cell, kRows * drivers::kScreenCols> cells_{};
  std::array<bool, kRows * drivers::kScreenCols> set_{};
  int row_ = kFirstRow, col_ = 1;
  unsigned char attr_ = 7;
};

void LayOut(const DoorSession& s, const std::string& clock_hhmm, StatusLayout& out) {
  // Row 24: node, speed and caller, flags, graphics, time left.
  out.At(24, 1);
  if (s.NetworkMode == 1) {
    std::string node = NumberText(s.NodeNumber);
    if (!node.empty() && node[0] == ' ') node.erase(0, 1);
    if (node.size() == 1) node += ' ';
    out.Colour(14, 4);
    out.Text(node);
  } else {
    out.Colour(0, 7);
    out.Text("  ");
  }
  out.At(24, 3);
  out.Colour(0, 7);
  std::string speed = s.PortSpeed == 1 ? "Local" : std::to_string(s.PortSpeed);
  out.Text(" (" + speed + ") " + s.UserName);
  out.PadTo(40);
  std::string flags = "(";
  if (s.PrinterOn == -1) flags += "P";
  if (s.PageBell == -1) flags += "B";
  if (s.CallerAlarm == -1) flags += "A";
  out.Text(flags + ")");
  out.PadTo(46);
  std::string graphics;
  if (s.Graphics == 2) graphics = "AVT";
  if (s.Graphics == 1) graphics = "GR";
  if (s.Graphics == 0) graphics = "NGR";
  out.Text("(" + graphics + ")");
  out.PadTo(62);
  out.Text("Timeleft : " + NumberText(s.MinutesLeft));
  out.PadTo(80);

  // Row 25: the door kit, the door's name centred, time entered, exit
  // flags, the clock.
  out.At(25, 1);
  out.Colour(1, 7);
  out.Text(" Gateline 4.0B");
  out.Colour(0, 7);
  std::string door = s.DoorName + " " + s.DoorVersion;
  if (door.size() < 48) door.insert(0, (48 - door.size()) / 2, ' ');
  out.Text(door);
  out.PadTo(68);
  out.Text(s.TimeEntered);
  std::string exits;
  if (s.SysopExit == -1) exits += "X";
  if (s.SysopNext == -1) exits += "N";
  out.Colour(23, 0);
  out.Text(exits);
  out.Colour(0, 7);
  if (exits.empty()) out.Text(" ");
  out.Text(clock_hhmm);
  out.PadTo(80);
}

}  // namespace

void Door::StatusLine() {
  int row = 1, col = 1, err = 0;
  screen_.WinGetCursor(session_.LocalWindow, row, col, err);

  StatusLayout layout;
  LayOut(session_, clock_.TimeOfDay().substr(0, 5), layout);
  if (!layout.Matches(screen_)) {
    screen_.SetCursorVisible(false);
    layout.Draw(screen_);
  }

  screen_.SetCursorVisible(true);
  screen_.WinSetAttribute(
      2, drivers::ColorAttribute(static_cast<int>(session_.InputColor), session_.CurrentBackground),
      err);
  session_.LocalWindow = 1;
  screen_.WinSetCursor(1, row, col, err);
}

}  // namespace door
