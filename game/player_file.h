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
  std::string StartDate;  // "MM-DD-YYYY"
  std::string DayMarks;   // 31 characters of '0', '1', '2'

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
// game; tests name other paths. The file is found as on a DOS file system
// and through a symbolic link; each operation holds an exclusive lock on the
// file beside it with the extension .LCK (CARDIX.LCK), and every write
// replaces the file whole (temporary file, fsync, rename), keeping bytes 0
// to 82 and anything after record 50 as they were, so a crash at any moment
// leaves the old file or the new one. False when the file could not be
// read or written; nothing is then half-written.
//
// Creates the file with 50 empty records dated `today` and zero bytes 0 to
// 82, unless it exists by the time the lock is held (another node made it).
bool CreatePlayerFile(const std::string& path, const std::string& today);
// Reads records 1 to 50; a record wholly or partly beyond the end of the
// file reads as zero bytes for the missing part.
bool LoadPlayerTable(const std::string& path, PlayerTable& table);
// Rows 2 to 50 by MonthTotal, highest first; equal totals keep their order.
void SortPlayerTable(PlayerTable& table);
// Saves the caller's row. Under the lock the file is read again and only
// `caller_row` is put into it, in place of the row whose stored name equals
// `caller_name` (its first 25 characters), else in the first empty row,
// else in row 50; the table is sorted and written, so other nodes' saves
// are kept, and `table` becomes the table written. A file that is missing
// is written from `table`. When another node has rolled the file over to a
// new month since `table` was loaded, the row belongs to the closed month:
// nothing is written, `table` stays, and the result is true.
bool SavePlayerTable(const std::string& path, PlayerTable& table, const std::string& caller_name,
                     const PlayerRecord& caller_row);
// The month rollover, decided again under the lock: when the file already
// belongs to the month of `today` (another node rolled it over) it is left
// as it is. Otherwise record 1 becomes the leader (row 2) of the file as it
// stands (`loaded` when it has gone), both dates `today`, and records 2 to
// 50 become empty, last on `today`, started on the old record 1's start date.
// The old file is replaced, not deleted first.
bool StartNewMonth(const std::string& path, const PlayerTable& loaded, const std::string& today);

// The row of rows 2..50 whose stored name is exactly `caller_name` blank-filled
// to 25, or 0.
int StoredRowOf(const PlayerTable& table, const std::string& caller_name);
// The merge step of a save: the caller's row in place of the row with the
// same stored name, else in the first empty row, else in row 50; sorted.
void PutCallerRow(PlayerTable& table, const std::string& caller_name,
                  const PlayerRecord& caller_row);
// Both tables belong to the same month (the month of row 1's start date).
bool SameMonthTable(const PlayerTable& a, const PlayerTable& b);

// The path a data or bulletin file is read and replaced at: `name` found as
// on a DOS file system, and the target of a symbolic link (so that a
// replacement keeps the link).
std::string ResolveFilePath(const std::string& name);

// The caller's row at start-up: the first of rows 2..50 whose stored name
// begins with `caller_name` (stopping at the first empty row); `found` says
// whether it is the caller's own. Not found: the first empty row, else 50.
int FindCallerAtStart(const PlayerTable& table, const std::string& caller_name, bool& found);
// After a save: the first row 2..50 whose name begins with `caller_name`, else 50.
int FindCallerRow(const PlayerTable& table, const std::string& caller_name);

}  // namespace game
