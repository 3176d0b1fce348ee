// The month rollover: comparing the table's month with today's, and the
// new month's file crowning last month's leader.
#include "game/month_rollover.h"

namespace game {

TableMonth CompareTableMonth(const PlayerTable& table, const std::string& today) {
  const int table_month = MonthIndex(table.Row(1).StartDate), now = MonthIndex(today);
  if (table_month == now) return TableMonth::kThisMonth;
  // A table with no readable date (a damaged record 1) belongs to no month
  // and is rolled over, as a table of any earlier month.
  if (table_month == 0 || table_month < now) return TableMonth::kEarlier;
  return TableMonth::kLater;
}

FileResult StartNewMonth(const std::string& path, const PlayerTable& loaded,
                         const std::string& today, const LockPause& pause) {
  return UpdatePlayerFile(path, pause, [&](PlayerTable& table, FileState state) {
    // Decided again under the lock: the first node of the new month rolls
    // over, every other finds the new month's file and leaves it.
    if (state == FileState::kUnreadable) return true;
    if (state == FileState::kMissing)
      table = loaded;
    else if (CompareTableMonth(table, today) != TableMonth::kEarlier)
      return false;

    table = RolledOverTable(table, today);
    return true;
  });
}

PlayerTable RolledOverTable(const PlayerTable& old, const std::string& today) {
  PlayerTable next;
  const PlayerRecord& leader = old.Row(2);
  PlayerRecord& champion = next.Row(1);
  champion.Name = leader.Name;
  champion.MonthTotal = leader.MonthTotal;
  champion.BestTurn = leader.BestTurn;
  champion.DayMarks = leader.DayMarks;
  champion.LastOnDate = champion.StartDate = today;
  for (int k = 2; k <= kPlayerRows; ++k) {
    next.Row(k) = PlayerRecord::Empty(today);
    next.Row(k).StartDate = old.Row(1).StartDate;
  }
  return next;
}

bool StartNewMonth(const std::string& path, const PlayerTable& loaded, const std::string& today) {
  return StartNewMonth(path, loaded, today, platform::SleepingLockPause) == FileResult::kDone;
}

std::string ClockBehindNotice(const PlayerTable& table, const std::string& today) {
  return "CARDIX.DAT was begun on " + table.Row(1).StartDate + ", after today's date " + today +
         ": is the clock set right? The month's table is kept.";
}

}  // namespace game
