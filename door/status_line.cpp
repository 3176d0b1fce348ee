// The sysop's status line: the two rows laid out cell by cell when what they
// show changes, and drawn where they differ from the screen.
#include "door/status_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "drivers/local_screen.h"
#include "text/text_helpers.h"

namespace door {

using text::NumberText;
using text::WholeWithin;

namespace {

constexpr int kFirstRow = 24;
constexpr int kRows = 2;
// Column 80 is never written: a character there would move the status
// window's cursor to the next row, and on row 25 scroll the window.
constexpr int kLastCol = 79;

// Runs of cells are compared as bytes.
static_assert(sizeof(drivers::Cell) == 2 &&
              std::has_unique_object_representations_v<drivers::Cell>);

// Lays the two rows out into `rows`, which start all unset.
class StatusLayout {
 public:
  explicit StatusLayout(StatusLine::Rows& rows) : cells_(rows.cells), set_(rows.set) {}
  void At(int row, int col) {
    row_ = row;
    col_ = col;
  }
  void Colour(int foreground, int background) {
    attr_ = drivers::ColorAttribute(foreground, background);
  }
  void Text(std::string_view text) {
    const int n = Room(static_cast<int>(std::min<size_t>(text.size(), kScreenCells)));
    drivers::Cell* cell = &cells_[Index()];
    for (int k = 0; k < n; ++k) {
      const unsigned char ch = static_cast<unsigned char>(text[static_cast<size_t>(k)]);
      // A control character would act on the window instead of showing.
      cell[k] = {ch < 32 ? static_cast<unsigned char>(' ') : ch, attr_};
    }
    Mark(n);
  }
  void Spaces(int n) {
    n = Room(n);
    drivers::Cell* cell = &cells_[Index()];
    for (int k = 0; k < n; ++k) cell[k] = {' ', attr_};
    Mark(n);
  }
  // Spaces until the cursor stands in column c (none when it is there or beyond).
  void PadTo(int c) { Spaces(c - col_); }

  // Writes the set cells into the status window, one run per colour.
  void Draw(drivers::LocalScreen& screen) const {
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
        screen.WinSetCursor(2, kFirstRow + r, start + 1);
        screen.WinSetAttribute(2, attr);
        screen.WinWrite(2, run);
      }
    }
  }

 private:
  // The cell under the cursor.
  int Index() const { return (row_ - kFirstRow) * drivers::kScreenCols + (col_ - 1); }
  // How many of n cells fit before the last column.
  int Room(int n) const { return std::max(0, std::min(n, kLastCol + 1 - col_)); }
  // The n cells from the cursor are set; the cursor moves past them.
  void Mark(int n) {
    std::memset(&set_[static_cast<size_t>(Index())], true, static_cast<size_t>(n));
    col_ += n;
  }

  static constexpr size_t kScreenCells = StatusLine::kCells;
  std::array<drivers::Cell, kScreenCells>& cells_;
  std::array<bool, kScreenCells>& set_;
  int row_ = kFirstRow, col_ = 1;
  unsigned char attr_ = 7;
};

// NumberText of a value; whole values (the node, the minutes) without the
// general formatter, since this runs before every text.
std::string Number(float value) {
  // Range first: a cast of a value beyond int is undefined (a drop file may
  // grant 1e38 minutes).
  if (value > -1e7f && value < 1e7f && value == std::trunc(value)) {
    int v = static_cast<int>(value);
    return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v);
  }
  return NumberText(value);
}

void LayOut(const StatusLine::Fields& s, StatusLayout& out) {
  // Row 24: node, speed and caller, flags, graphics, time left.
  out.At(24, 1);
  if (s.network_mode == 1) {
    std::string node = Number(s.node_number);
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
  out.Text(" (");
  out.Text(s.line == LineMode::kLocal ? std::string("Local") : std::to_string(s.port_speed));
  out.Text(") ");
  out.Text(s.user_name);
  out.PadTo(40);
  out.Text("(");
  if (s.printer_on) out.Text("P");
  if (s.page_bell) out.Text("B");
  if (s.caller_alarm) out.Text("A");
  out.Text(")");
  out.PadTo(46);
  out.Text("(");
  if (s.graphics == GraphicsMode::kAvatar) out.Text("AVT");
  if (s.graphics == GraphicsMode::kAnsi) out.Text("GR");
  if (s.graphics == GraphicsMode::kPlain) out.Text("NGR");
  out.Text(")");
  out.PadTo(62);
  out.Text("Timeleft : ");
  out.Text(Number(s.minutes_left));
  out.PadTo(80);

  // Row 25: the door kit, the door's name centred, time entered, exit
  // flags, the clock.
  out.At(25, 1);
  out.Colour(1, 7);
  out.Text(" Gateline 4.0B");
  out.Colour(0, 7);
  size_t door_length = s.door_name.size() + 1 + s.door_version.size();
  if (door_length < 48) out.Spaces(static_cast<int>((48 - door_length) / 2));
  out.Text(s.door_name);
  out.Text(" ");
  out.Text(s.door_version);
  out.PadTo(68);
  out.Text(s.time_entered);
  const bool exit = s.sysop_exit, next = s.sysop_next;
  out.Colour(23, 0);
  if (exit) out.Text("X");
  if (next) out.Text("N");
  out.Colour(0, 7);
  if (!exit && !next) out.Text(" ");
  const char hhmm[5] = {
      static_cast<char>('0' + s.hour / 10 % 10), static_cast<char>('0' + s.hour % 10), ':',
      static_cast<char>('0' + s.minute / 10 % 10), static_cast<char>('0' + s.minute % 10)};
  out.Text(std::string_view(hhmm, 5));
  out.PadTo(80);
}

// The runs of set cells, from the left of row 24 on.
void FindRuns(StatusLine::Rows& rows) {
  rows.run_count = 0;
  for (size_t i = 0; i < StatusLine::kCells;) {
    if (!rows.set[i]) {
      ++i;
      continue;
    }
    const size_t first = i;
    while (i < StatusLine::kCells && rows.set[i]) ++i;
    rows.runs[static_cast<size_t>(rows.run_count++)] = {static_cast<uint8_t>(first),
                                                        static_cast<uint8_t>(i - first)};
  }
}

// Whether the screen shows every set cell already, compared a run at a
// time (a Cell is its two bytes; rows 24 and 25 lie one after the other).
bool Matches(const StatusLine::Rows& rows, const drivers::LocalScreen& screen) {
  const drivers::Cell* shown = &screen.Cells()[(kFirstRow - 1) * drivers::kScreenCols];
  for (int r = 0; r < rows.run_count; ++r) {
    const StatusLine::Rows::Run run = rows.runs[static_cast<size_t>(r)];
    if (std::memcmp(&shown[run.first], &rows.cells[run.first], run.count * sizeof(drivers::Cell)) !=
        0)
      return false;
  }
  return true;
}

// Keeps `now` in `kept`; `changed` once any differs. Inlined: the fields
// are looked at before every text.
template <typename T>
[[gnu::always_inline]] inline void Keep(T& kept, const T& now, bool& changed) {
  if (!(kept == now)) {
    kept = now;
    changed = true;
  }
}

}  // namespace

bool StatusLine::Take(const DoorSession& s, const platform::Timestamp& now) {
  bool changed = false;
  Fields& f = fields_;
  Keep(f.network_mode, s.NetworkMode, changed);
  Keep(f.node_number, s.NodeNumber, changed);
  Keep(f.minutes_left, s.MinutesLeft, changed);
  Keep(f.line, s.Line, changed);
  Keep(f.port_speed, s.PortSpeed, changed);
  Keep(f.printer_on, s.PrinterOn, changed);
  Keep(f.page_bell, s.PageBell, changed);
  Keep(f.caller_alarm, s.CallerAlarm, changed);
  Keep(f.sysop_exit, s.SysopExit, changed);
  Keep(f.sysop_next, s.SysopNext, changed);
  Keep(f.graphics, s.Graphics, changed);
  Keep(f.user_name, s.UserName, changed);
  Keep(f.door_name, s.DoorName, changed);
  Keep(f.door_version, s.DoorVersion, changed);
  Keep(f.time_entered, s.TimeEntered, changed);
  Keep(f.hour, now.hour, changed);
  Keep(f.minute, now.minute, changed);
  return changed;
}

void StatusLine::Draw(drivers::LocalScreen& screen, const DoorSession& session, int background,
                      const platform::Timestamp& now) {
  int row = 1, col = 1;
  screen.WinGetCursor(1, row, col);

  // Take first: it must see every field each time.
  if (Take(session, now) || !laid_out_) {
    rows_ = Rows{};
    StatusLayout layout(rows_);
    LayOut(fields_, layout);
    FindRuns(rows_);
    laid_out_ = true;
  }
  if (!Matches(rows_, screen)) {
    const StatusLayout layout(rows_);
    screen.SetCursorVisible(false);
    layout.Draw(screen);
  }

  screen.SetCursorVisible(true);
  screen.WinSetAttribute(2,
                         drivers::ColorAttribute(WholeWithin<int>(session.InputColor), background));
  screen.WinSetCursor(1, row, col);
}

void DrawStatusLine(drivers::LocalScreen& screen, const DoorSession& session, int background,
                    const platform::Timestamp& now) {
  StatusLine().Draw(screen, session, background, now);
}

}  // namespace door
