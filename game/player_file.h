// CARDIX.DAT: last month's champion and up to 49 players of this month, 50
// records of 84 bytes at offsets 84*k - 1 (k = 1..50), 4,283 bytes in all.
// Several nodes share the file: loads and saves hold a lock on a lock file
// beside it, and a save replaces the file atomically.
#pragma once

#include <array>
#include <string>

namespace game {

constexpr int kPlayerRows = 50;
constexpr int kRecordSize = 84;
constexpr int kPlayerFileSize = 83 + kPlayerRows * kRecordSize;  // 4283

struct PlayerRecord {
  std::string Name;        // 25 characters, blank-filled
  std::string LastOnDate;  // "MM-DD-YYYY"
  float MonthTotal = 0;
  float BestTurn = 0;
  std::string StartDate;   // "MM-DD-YYYY"
  std::string DayMarks;    // 31 characters of '0', '1', '2'

  // "No One Yet", zero scores, 31 '0' marks, both dates `date`.
  static PlayerRecord Empty(const std::string& date);
  bool IsEmpty() const { return Name.compare(0, 6, "No One") == 0; }
};

// Rows 1..50; index 0 is row 1 (last month's champion).
struct PlayerTable {
  std::array<PlayerRecord, kPlayerRows> rows;
  PlayerRecord& Row(int k) { return rows[k - 1]; }
  const PlayerRecord& Row(int k) const { return rows[k - 1]; }
};

// The 84 bytes of a record, and the record read from 84 bytes (short input
// counts as zero bytes; numbers that are not finite read as 0).
std::string EncodeRecord(const PlayerRecord& r);
PlayerRecord DecodeRecord(const std::string& bytes);

// The file operations. `path` is CARDIX.DAT in the current directory in the
// game; tests name other paths. False when the file could not be read or
// written (nothing half-written).
bool CreatePlayerFile(const std::string& path, const std::string& today);
bool LoadPlayerTable(const std::string& path, PlayerTable& table);
void SortPlayerTable(PlayerTable& table);
// Sorts and writes the table. Under the lock the file is read again and
// only the caller's row (`caller_name`, as stored) is put into it, so other
// nodes' saves are kept; `table` becomes the table written.
bool SavePlayerTable(const std::string& path, PlayerTable& table, const std::string& caller_name,
                     const PlayerRecord& caller_row);
// Writes the new month's file from the table loaded at start-up.
bool StartNewMonth(const std::string& path, const PlayerTable& loaded, const std::string& today);

// The caller's row at start-up: the first of rows 2..50 whose stored name
// begins with `caller_name` (stopping at the first empty row); `found` says
// whether it is the caller's own. Not found: the first empty row, else 50.
int FindCallerAtStart(const PlayerTable& table, const std::string& caller_name, bool& found);
// After a save: the first row 2..50 whose name begins with `caller_name`, else 50.
int FindCallerRow(const PlayerTable& table, const std::string& caller_name);

}  // namespace game
