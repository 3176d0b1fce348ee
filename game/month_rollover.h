// The month rollover: the decision, made at start-up and again under the
// data file's lock, that the table belongs to an earlier month, and the
// new month's file written from it (last month's leader crowned).
#pragma once

#include <string>

#include "game/player_file.h"

namespace game {

// How the month of a table (of row 1's start date) stands to today's.
enum class TableMonth {
  kThisMonth,  // the table is today's month: play on
  kEarlier,    // an earlier month (or no date at all): roll over
  kLater,      // a later month: the clock is behind the file (set wrong);
               // the table is kept, never rolled over "back"
};
// Year and month are both compared, so a table untouched for a year is
// rolled over, and a clock set back across a month boundary is not.
TableMonth CompareTableMonth(const PlayerTable& table, const std::string& today);

// The new month's table made from the ending month's `old`: record 1 the
// leader (row 2) with its name, MonthTotal, BestTurn and DayMarks, both
// dates `today`; records 2 to 50 empty, last on `today`, started on the old
// record 1's start date.
PlayerTable RolledOverTable(const PlayerTable& old, const std::string& today);

// The rollover, decided again under the lock: when the file does not
// belong to an earlier month (another node rolled it over) it is left as it
// is. Otherwise record 1 becomes the leader (row 2) of the file as it
// stands (with the days still pending for it; `loaded` when the file has
// gone), both dates `today`, and records 2 to 50 become empty, last on
// `today`, started on the old record 1's start date. The old file is
// replaced, not deleted first.
FileResult StartNewMonth(const std::string& path, const PlayerTable& loaded,
                         const std::string& today, const LockPause& pause);
bool StartNewMonth(const std::string& path, const PlayerTable& loaded, const std::string& today);

// The sysop's line when the clock stands before the file's month.
std::string ClockBehindNotice(const PlayerTable& table, const std::string& today);

}  // namespace game
