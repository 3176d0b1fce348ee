// CARDIX.DAT: last month's champion and up to 49 players of this month, 50
// records of 84 bytes at offsets 84*k - 1 (k = 1..50), 4,283 bytes in all.
// Several nodes share the file: loads and saves hold a lock on a lock file
// beside it, and a save replaces the file atomically.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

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
PlayerRecord DecodeRecord(std::string_view bytes);

// How a file operation waits while another node holds the lock (see
// platform::LockPause); the game passes the door's wait.
using LockPause = platform::LockPause;

// What became of an operation on the file.
enum class FileResult {
  kDone,    // done (or nothing needed doing)
  kBusy,    // another node held the lock until the wait gave up; nothing done
  kFailed,  // the file or its lock could not be read or written; nothing done
};

// The file as an operation under the lock found it.
enum class FileState {
  kWhole,       // 4,283 bytes or more
  kShort,       // there but shorter (zero-length included): it holds no table
  kMissing,     // not there
  kUnreadable,  // there, but it cannot be read (a directory, no access): the
                // table given is empty, and a change that returns true
                // fails, the file left alone
};

// The file operations. `path` is CARDIX.DAT in the current directory in the
// game; tests name other paths. The file is found as on a DOS file system
// and through a symbolic link (also one whose file is not made yet); each
// operation holds an exclusive lock on the file beside it with the
// extension .LCK (CARDIX.LCK), and every write replaces the file whole
// (temporary file CARDIX.DAT.TMP, fsync, rename), keeping bytes 0 to 82 and
// anything after record 50 as they were, so a crash at any moment leaves
// the old file or the new one. Nothing is ever half-written. (A new
// board's first table, with no day in it, is not waited for on the disk: a
// crash may leave it empty, which counts as no file.)
//
// The one locked step every write goes through: under the lock the file is
// read (a temporary file a killed node left is removed first), the days
// other nodes could not save (pending days, below) are merged in, `change`
// is given the table as the file holds it and says whether it changed it,
// and the table is written when it or the merge changed anything.
// `written`, when given, gets the table as written (left alone when
// nothing was).
FileResult UpdatePlayerFile(const std::string& path, const LockPause& pause,
                            const std::function<bool(PlayerTable& table, FileState state)>& change,
                            PlayerTable* written = nullptr);

// A file that is missing or holds nothing (zero bytes) counts as no file:
// it is created, not rolled over.
bool PlayerFileMissing(const std::string& path);
// What a creation found or made, for a start that goes on with the table
// without reading the file again.
struct CreatedTable {
  bool made = false;                 // this call wrote the new file
  std::optional<PlayerTable> table;  // the table the file holds now (none:
                                     // it could not be read)
};
// Creates the file with 50 empty records dated `today` and zero bytes 0 to
// 82, unless a file with a table is there by the time the lock is held
// (another node made it). A zero-length file is replaced. Under the same
// lock the temporary files of `stale_temporaries` are removed, as
// LoadPlayerTable does.
FileResult CreatePlayerFile(const std::string& path, const std::string& today,
                            const LockPause& pause, CreatedTable* created = nullptr,
                            const std::vector<std::string>& stale_temporaries = {});
bool CreatePlayerFile(const std::string& path, const std::string& today);
// Reads records 1 to 50; a record wholly or partly beyond the end of the
// file reads as zero bytes for the missing part. Pending days are merged
// into the file first. A lock that stays busy until `pause` gives up, or
// cannot be made, still lets the table be read (saves replace the file
// whole, so a reader always sees a whole file). `stale_temporaries` names
// other files written under this lock (the bulletins) whose temporary
// files a killed node may have left: they are removed.
bool LoadPlayerTable(const std::string& path, PlayerTable& table,
                     const LockPause& pause = platform::SleepingLockPause,
                     const std::vector<std::string>& stale_temporaries = {});
// Rows 2 to 50 by MonthTotal, highest first; equal totals keep their order.
void SortPlayerTable(PlayerTable& table);

// What a saved day did.
enum class DaySaved {
  kSaved,       // into the month's table
  kEndedMonth,  // another node rolled the file over to a new month during
                // the visit: counted for the month that ended, whose
                // champion stays
  kCrowned,     // as kEndedMonth, and the day lifted the caller above the
                // crowned champion: the caller is the champion now
  kCounted,     // the file's row has the day marked already (the same
                // caller played it on another node, or played it again):
                // not counted again, only LastOnDate set
};

// One day to put into the file: the caller's whole row, the table it
// belongs to (the StartDate of row 1 of the table the visit loaded), and
// the day itself, by which it is merged.
struct DayRecord {
  std::string table_start;  // "MM-DD-YYYY"
  PlayerRecord row;         // its Name is the stored name; the day marked
  // The day of the month saved (1..31) and its points. 0: no day, the row
  // is put in as a whole (tools, and pending files of earlier versions).
  int day = 0;
  float points = 0;
};

// The merge of one day into `table` as the file holds it:
// - the same month: when the file has the caller's row (by stored name),
//   the day's points are added to that row as it stands, the day marked,
//   the best day kept and LastOnDate set, unless the row has the day
//   marked already (kCounted: only LastOnDate set, the turn used); a row
//   the file lacks is put in whole, in the first empty row, else in row
//   50; sorted. A record without a day (day 0) puts the row in place
//   unless the file's row holds a higher MonthTotal (kCounted);
// - the file belongs to a later month (another node rolled it over): the
//   day counts for the month that ended; when the row's MonthTotal (the
//   row as loaded plus this day) is above the champion's in record 1,
//   record 1 becomes the caller's name, MonthTotal, BestTurn and DayMarks,
//   its dates as the rollover wrote them;
// - the file belongs to an earlier month than the day's table (the visit
//   went on without the file when its rollover found the lock busy): the
//   file is rolled over to the day's month first, then the day put in.
DaySaved MergeDay(PlayerTable& table, const DayRecord& day);

// Saves one day. Under the lock the file is read again and the day merged
// in (MergeDay), so other nodes' saves are kept; in the month's table
// `table` becomes the table written (or the file as it stands, kCounted).
// A file that is missing or cut short since start-up is written from
// `table` with the day merged in. When the lock stays busy until `pause`
// gives up, the day is written to a pending file beside the data file
// instead (WritePendingDay) and `*pending` is set, `table` left as it is:
// the day is counted at the next locked operation of any node.
FileResult SavePlayerDay(const std::string& path, PlayerTable& table, const DayRecord& day,
                         const LockPause& pause, DaySaved* saved = nullptr,
                         bool* pending = nullptr);
// The caller's whole row put in (a DayRecord without a day).
FileResult SavePlayerTable(const std::string& path, PlayerTable& table,
                           const PlayerRecord& caller_row, const LockPause& pause,
                           DaySaved* saved = nullptr, bool* pending = nullptr);
bool SavePlayerTable(const std::string& path, PlayerTable& table, const std::string& caller_name,
                     const PlayerRecord& caller_row);

// Pending days: one small file per day, CARDIX.PND.<process>.<n>.<seconds
// since the epoch> beside the data file, written whole (temporary file,
// fsync, rename) with the data file's mode and group, merged and removed
// by the next node that holds the lock. False when it could not be written.
bool WritePendingDay(const std::string& path, const DayRecord& day);
// The pending files of the data file `path` (the names beside it).
std::vector<std::string> PendingDayFiles(const std::string& path);

// The row of rows 2..50 whose stored name is exactly `caller_name` blank-filled
// to 25, or 0.
int StoredRowOf(const PlayerTable& table, const std::string& caller_name);
// The merge step of a save: the caller's row in place of the row with the
// same stored name, else in the first empty row, else in row 50; sorted.
void PutCallerRow(PlayerTable& table, const std::string& caller_name,
                  const PlayerRecord& caller_row);
// Both tables belong to the same month (the month and year of row 1's
// start date).
bool SameMonthTable(const PlayerTable& a, const PlayerTable& b);
// The month of a "MM-DD-YYYY" date as a number that grows with time (year
// times 12 plus the month); 0 for a text that is no date.
int MonthIndex(const std::string& date);

// The lock file of the data file `path` (as ResolveFilePath gives it): the
// same name with the extension .LCK, in the same directory.
std::string PlayerLockPath(const std::string& path);

// The path a data or bulletin file is read and replaced at: `name` found as
// on a DOS file system, and the file a symbolic link names, also when that
// file is not made yet (so that a replacement keeps the link, and a link
// made before the file is followed).
std::string ResolveFilePath(const std::string& name);

// The caller's row at start-up: the first of rows 2..50 whose stored name is
// `caller_name` (its first 25 characters, blank-filled), stopping at the
// first empty row; `found` says whether it is the caller's own. Not found:
// the first empty row, else 50.
int FindCallerAtStart(const PlayerTable& table, const std::string& caller_name, bool& found);
// After a save: the row whose stored name is `caller_name`, else 50.
int FindCallerRow(const PlayerTable& table, const std::string& caller_name);

}  // namespace game
