// The sysop's status line on rows 24 and 25 of the local screen: node, line
// speed and caller, the drop-file flags, the graphics mode, the time left,
// the door's name, the time of entry, the exit flags and the clock (HH:MM).
//
// It is asked for before every text written, so the two rows are laid out
// in memory, laid out again only when a field they show has changed, and
// compared with the screen first; they are written only when they differ,
// and the screen then looks exactly as after a full redraw.
// Column 80 is never written (a character there would scroll the status
// window); texts are cut at column 79 and control bytes shown as blanks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/door_session.h"
#include "drivers/local_screen.h"
#include "platform/clock.h"

namespace door {

// The status line of one screen, with the rows as last laid out.
class StatusLine {
 public:
  // Brings rows 24 and 25 up to date for `session` at `now`. Afterwards the
  // status window's attribute is InputColor on `background` (the one in
  // use), the cursor is shown, and it stands in the main window where it
  // stood.
  void Draw(drivers::LocalScreen& screen, const DoorSession& session, int background,
            const platform::Timestamp& now);

  // What the rows show: the layout is a function of these alone.
  struct Fields {
    float network_mode = 0, node_number = 0, minutes_left = 0;
    LineMode line = LineMode::kRemote;
    int32_t port_speed = 0;
    bool printer_on = false, page_bell = false, caller_alarm = false;
    bool sysop_exit = false, sysop_next = false;
    GraphicsMode graphics = GraphicsMode::kPlain;
    std::string user_name, door_name, door_version, time_entered;
    int hour = 0, minute = 0;
  };
  static constexpr size_t kCells = 2 * drivers::kScreenCols;
  // The two rows as they should look; cells a redraw does not write are
  // left unset.
  struct Rows {
    std::array<drivers::Cell, kCells> cells{};
    std::array<bool, kCells> set{};
    // The runs of set cells (at most every other cell starts one).
    struct Run {
      uint8_t first = 0, count = 0;
    };
    std::array<Run, kCells / 2> runs{};
    int run_count = 0;
  };

 private:
  // Takes what `session` and `now` show into fields_; true when any differs.
  bool Take(const DoorSession& session, const platform::Timestamp& now);

  Fields fields_;
  Rows rows_;
  bool laid_out_ = false;
};

// StatusLine::Draw once, with nothing laid out before.
void DrawStatusLine(drivers::LocalScreen& screen, const DoorSession& session, int background,
                    const platform::Timestamp& now);

}  // namespace door
