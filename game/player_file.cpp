// CARDIX.DAT: the record layout, the exchange sort, and the loads and saves
// that several nodes make on one file under a lock beside it.
#include "game/player_file.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "door/door_session.h"
#include "game/month_rollover.h"
#include "platform/files.h"
#include "platform/spool.h"
#include "text/text_helpers.h"

namespace game {

namespace fs = std::filesystem;

namespace {

constexpr size_t kHeaderSize = 83;  // bytes 0..82, never read, kept as found
// The most of a data file that is read: bytes after record 50 are kept,
// but a file this large is no data file of ours.
constexpr size_t kMaxDataFileBytes = 16 << 20;
constexpr size_t kNameWidth = 25, kDateWidth = 10, kMarksWidth = 31;

void PutSingle(std::string& out, float value) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

float GetSingle(std::string_view bytes, size_t at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  float value = std::bit_cast<float>(bits);
  // A damaged record must not carry NaN or infinity into the sort and the
  // bulletins.
  return std::isfinite(value) ? value : 0.0f;
}

// CARDIX.DAT is locked through CARDIX.LCK in the same directory. The data
// file itself cannot carry the lock: a save renames a new file over it.
std::string LockPath(const std::string& data_path) {
  size_t slash = data_path.rfind('/');
  size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = data_path.rfind('.');
  if (dot == std::string::npos || dot <= leaf) return data_path + ".LCK";
  return data_path.substr(0, dot) + ".LCK";
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

PlayerTable DecodeTable(std::string_view file) {
  PlayerTable table;
  for (int k = 1; k <= kPlayerRows; ++k) {
    size_t at = static_cast<size_t>(kRecordSize) * k - 1;
    table.Row(k) = DecodeRecord(at < file.size() ? file.substr(at, kRecordSize) : "");
  }
  return table;
}

// The whole file for `table`: bytes 0..82 and whatever follows record 50 are
// taken from `old` (zero bytes where it has none).
std::string EncodeFile(const std::string& old, const PlayerTable& table) {
  std::string out = old.substr(0, std::min(old.size(), kHeaderSize));
  out.resize(kHeaderSize, '\0');
  out.reserve(std::max(old.size(), static_cast<size_t>(kPlayerFileSize)));
  for (const PlayerRecord& r : table.rows) out += EncodeRecord(r);
  if (old.size() > static_cast<size_t>(kPlayerFileSize)) out += old.substr(kPlayerFileSize);
  return out;
}

// Pending day files: "CARDIX.PND." and a name no other process makes. A
// day's file holds the table's start, the caller's row, the day and its
// points; files of earlier versions
// (kWholeRowMagic) hold no day and put the row in whole.
constexpr char kPendingMagic[] = "CXPE";
constexpr char kWholeRowMagic[] = "CXPD";
constexpr size_t kWholeRowSize = 4 + 10 + kRecordSize + 4;
constexpr size_t kPendingSize = 4 + 10 + kRecordSize + 2 + 4 + 4;

std::string PendingPrefix(const std::string& data_path) {
  std::string lock = LockPath(data_path);  // the same stem as the lock file
  return lock.substr(0, lock.size() - 4) + ".PND.";
}

// FNV-1a: a torn or foreign file is never taken for a day.
uint32_t Checksum(const std::string& bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

uint32_t GetUint32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

std::string EncodePending(const DayRecord& day) {
  std::string out = day.day > 0 ? kPendingMagic : kWholeRowMagic;
  out += text::FixedWidth(day.table_start, 10);
  out += EncodeRecord(day.row);
  if (day.day > 0) {
    out += static_cast<char>('0' + day.day / 10);
    out += static_cast<char>('0' + day.day % 10);
    PutSingle(out, day.points);
  }
  uint32_t sum = Checksum(out);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((sum >> (8 * i)) & 0xFF);
  return out;
}

std::optional<DayRecord> DecodePending(const std::string& bytes) {
  const bool whole_row = bytes.size() == kWholeRowSize && bytes.compare(0, 4, kWholeRowMagic) == 0;
  const bool day_file = bytes.size() == kPendingSize && bytes.compare(0, 4, kPendingMagic) == 0;
  if (!whole_row && !day_file) return std::nullopt;
  if (GetUint32(bytes, bytes.size() - 4) != Checksum(bytes.substr(0, bytes.size() - 4)))
    return std::nullopt;
  DayRecord day;
  day.table_start = bytes.substr(4, 10);
  day.row = DecodeRecord(bytes.substr(14, kRecordSize));
  if (day_file) {
    const size_t at = 14 + kRecordSize;
    const char tens = bytes[at], ones = bytes[at + 1];
    if (tens < '0' || tens > '3' || ones < '0' || ones > '9') return std::nullopt;
    day.day = (tens - '0') * 10 + (ones - '0');
    if (day.day < 1 || day.day > 31) return std::nullopt;
    day.points = GetSingle(bytes, at + 2);
  }
  return day;
}

bool SameRows(const PlayerTable& a, const PlayerTable& b) {
  for (int k = 1; k <= kPlayerRows; ++k)
    if (EncodeRecord(a.Row(k)) != EncodeRecord(b.Row(k))) return false;
  return true;
}

// Every row as a new file has it: no name, no points, no day played.
bool HoldsNoDay(const PlayerTable& table) {
  const PlayerRecord none = PlayerRecord::Empty("");
  for (const PlayerRecord& r : table.rows)
    if (r.Name != none.Name || r.MonthTotal != 0 || r.BestTurn != 0 ||
        r.DayMarks.find_first_not_of('0') != std::string::npos)
      return false;
  return true;
}

// Merges every pending day beside `real` into `table`; the files merged
// are listed in `merged`, to be removed once the table is written. True
// when the table changed.
bool MergePendingDays(const std::string& real, PlayerTable& table,
                      std::vector<std::string>& merged) {
  bool changed = false;
  const std::string dir = text::DirectoryOf(real);
  for (const std::string& name : PendingDayFiles(real)) {
    const std::string file = dir + "/" + name;
    std::optional<std::string> bytes = platform::ReadWholeFile(file);
    std::optional<DayRecord> day = bytes ? DecodePending(*bytes) : std::nullopt;
    if (!day) continue;  // being written (no: written whole) or damaged: left as it is
    const PlayerTable before = table;
    if (MergeDay(table, *day) != DaySaved::kCounted || !SameRows(before, table)) changed = true;
    merged.push_back(file);
  }
  return changed;
}

}  // namespace

std::string PlayerLockPath(const std::string& path) {
  return LockPath(path);
}

std::string ResolveFilePath(const std::string& name) {
  std::string resolved = platform::ResolvePath(name);
  std::error_code ec;
  if (!std::filesystem::is_symlink(resolved, ec)) return resolved;
  std::filesystem::path target = std::filesystem::canonical(resolved, ec);
  if (!ec) return target.string();
  // A link to a file not made yet (a sysop pointing every node at a shared
  // file): the file is made where the link points, through a chain of links.
  std::filesystem::path at = resolved;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(at, ec); ++hops) {
    std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) return resolved;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  if (std::filesystem::is_symlink(at, ec)) return resolved;  // a loop
  return std::filesystem::weakly_canonical(at, ec).string();
}

PlayerRecord PlayerRecord::Empty(const std::string& date) {
  PlayerRecord r;
  r.Name = text::FixedWidth("No One Yet", kNameWidth);
  r.LastOnDate = date;
  r.StartDate = date;
  r.DayMarks = std::string(kMarksWidth, '0');
  return r;
}

std::string EncodeRecord(const PlayerRecord& r) {
  std::string out(kRecordSize, ' ');
  size_t at = 0;
  auto text = [&](const std::string& value, size_t width) {  // blank-filled, cut at width
    value.copy(out.data() + at, std::min(value.size(), width));
    at += width;
  };
  auto single = [&](float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[at++] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  };
  text(r.Name, kNameWidth);
  text(r.LastOnDate, kDateWidth);
  single(r.MonthTotal);
  single(r.BestTurn);
  text(r.StartDate, kDateWidth);
  text(r.DayMarks, kMarksWidth);
  return out;
}

PlayerRecord DecodeRecord(std::string_view bytes) {
  // A record cut short by the end of the file reads as zero bytes.
  char b[kRecordSize] = {};
  bytes.copy(b, std::min(bytes.size(), static_cast<size_t>(kRecordSize)));
  const std::string_view record(b, kRecordSize);
  PlayerRecord r;
  // Control bytes (an escape sequence, a bell) would reach other callers'
  // screens and the bulletins: shown and stored as blanks.
  r.Name = text::BlankControlBytes(record.substr(0, 25));
  r.LastOnDate.assign(b + 25, 10);
  r.MonthTotal = GetSingle(record, 35);
  r.BestTurn = GetSingle(record, 39);
  r.StartDate.assign(b + 43, 10);
  r.DayMarks.assign(b + 53, 31);
  return r;
}

FileResult UpdatePlayerFile(const std::string& path, const LockPause& pause,
                            const std::function<bool(PlayerTable& table, FileState state)>& change,
                            PlayerTable* written) {
  const std::string real = ResolveFilePath(path);
  // A FIFO or a device linked in place of the data file is never read, nor
  // a lock file made beside it.
  std::error_code ec;
  fs::file_status status = fs::status(real, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    PlayerTable none;
    return change(none, FileState::kUnreadable) ? FileResult::kFailed : FileResult::kDone;
  }
  platform::FileLock lock(LockPath(real), pause, real);
  if (lock.busy()) return FileResult::kBusy;
  if (!lock.held()) return FileResult::kFailed;
  // Under the lock no other node writes the data file: a temporary file
  // there is a killed node's.
  platform::RemoveStaleTemporary(real);

  std::optional<std::string> old = platform::ReadWholeFile(real, kMaxDataFileBytes);
  FileState state = FileState::kWhole;
  if (!old) {
    if (Exists(real)) {  // there, but it cannot be read: left alone
      PlayerTable none;
      return change(none, FileState::kUnreadable) ? FileResult::kFailed : FileResult::kDone;
    }
    state = FileState::kMissing;
  } else if (old->size() < static_cast<size_t>(kPlayerFileSize)) {
    state = FileState::kShort;
  }
  const std::string base = old.value_or("");
  PlayerTable table = DecodeTable(base);
  std::vector<std::string> merged;
  bool changed = false;
  // Pending days count in the table they belong to: merged before the
  // change (a rollover crowns the champion with them), or after it when
  // the file held no table to merge them into.
  if (state == FileState::kWhole) changed = MergePendingDays(real, table, merged);
  if (change(table, state)) changed = true;
  if (state != FileState::kWhole && changed)
    changed = MergePendingDays(real, table, merged) || changed;
  if (!changed) return FileResult::kDone;
  // A new board's first table holds no day a crash could lose: it is not
  // waited for on the disk (a crash may leave the file empty, which counts
  // as no file, and the first save waits for it and its name).
  const bool nothing_to_lose = base.empty() && merged.empty() && HoldsNoDay(table);
  if (!platform::ReplaceFileAtomically(
          real, EncodeFile(base, table), "",
          nothing_to_lose ? platform::Durability::kNoSync : platform::Durability::kSynced))
    return FileResult::kFailed;
  for (const std::string& file : merged) platform::RemoveFile(file);
  if (written) *written = std::move(table);
  return FileResult::kDone;
}

bool PlayerFileMissing(const std::string& path) {
  if (!platform::CanOpenForReading(path)) return true;
  std::error_code ec;
  auto size = std::filesystem::file_size(ResolveFilePath(path), ec);
  return !ec && size == 0;
}

FileResult CreatePlayerFile(const std::string& path, const std::string& today,
                            const LockPause& pause, CreatedTable* created,
                            const std::vector<std::string>& stale_temporaries) {
  PlayerTable written;
  bool wrote = false;
  FileResult result = UpdatePlayerFile(
      path, pause,
      [&](PlayerTable& table, FileState state) {
        for (const std::string& other : stale_temporaries) platform::RemoveStaleTemporary(other);
        // Another node may have created it while this one waited for the lock;
        // a file that holds anything is never replaced by an empty one. A
        // zero-length file holds no month: rolled over it would crown a name
        // of zero bytes.
        if (state == FileState::kShort) {
          std::error_code ec;
          if (std::filesystem::file_size(ResolveFilePath(path), ec) != 0 || ec) {
            if (created) created->table = table;
            return false;
          }
        } else if (state == FileState::kWhole) {
          if (created) created->table = table;
          return false;
        } else if (state == FileState::kUnreadable) {
          return false;
        }
        for (PlayerRecord& r : table.rows) r = PlayerRecord::Empty(today);
        wrote = true;
        return true;
      },
      &written);
  if (created && wrote && result == FileResult::kDone) {
    created->made = true;
    created->table = std::move(written);
  }
  return result;
}

bool CreatePlayerFile(const std::string& path, const std::string& today) {
  return CreatePlayerFile(path, today, platform::SleepingLockPause) == FileResult::kDone;
}

bool LoadPlayerTable(const std::string& path, PlayerTable& table, const LockPause& pause,
                     const std::vector<std::string>& stale_temporaries) {
  // Under the lock: the pending days merged, what killed nodes left
  // removed, and the table taken as it stands.
  bool taken = false;
  FileResult result = UpdatePlayerFile(path, pause, [&](PlayerTable& file, FileState state) {
    for (const std::string& other : stale_temporaries) platform::RemoveStaleTemporary(other);
    if (state == FileState::kWhole || state == FileState::kShort) {
      table = file;
      taken = true;
    }
    return false;
  });
  if (result == FileResult::kDone) return taken;
  // The lock held elsewhere or not to be made: saves replace the file
  // whole, so it is read without the lock.
  std::optional<std::string> file =
      platform::ReadWholeFile(ResolveFilePath(path), kMaxDataFileBytes);
  if (!file) return false;
  table = DecodeTable(*file);
  return true;
}

void SortPlayerTable(PlayerTable& table) {
  // The exchange sort the file has always been kept in: adjacent rows swap
  // only when the lower one is strictly higher, so equal totals keep their
  // order and a player who reached a total first stays above.
  int i = 2;
  while (i <= kPlayerRows - 1) {
    if (table.Row(i).MonthTotal < table.Row(i + 1).MonthTotal) {
      std::swap(table.Row(i), table.Row(i + 1));
      i = 2;
    } else {
      ++i;
    }
  }
}

int StoredRowOf(const PlayerTable& table, const std::string& caller_name) {
  const std::string stored = text::FixedWidth(caller_name, kNameWidth);
  for (int k = 2; k <= kPlayerRows; ++k)
    if (text::FixedWidth(table.Row(k).Name, kNameWidth) == stored) return k;
  return 0;
}

void PutCallerRow(PlayerTable& table, const std::string& caller_name,
                  const PlayerRecord& caller_row) {
  int row = StoredRowOf(table, caller_name);
  for (int k = 2; k <= kPlayerRows && row == 0; ++k)
    if (table.Row(k).IsEmpty()) row = k;
  if (row == 0) row = kPlayerRows;
  table.Row(row) = caller_row;
  SortPlayerTable(table);
}

bool SameMonthTable(const PlayerTable& a, const PlayerTable& b) {
  return MonthIndex(a.Row(1).StartDate) == MonthIndex(b.Row(1).StartDate);
}

int MonthIndex(const std::string& date) {
  if (date.size() < 10) return 0;
  for (int i : {0, 1, 6, 7, 8, 9})
    if (date[i] < '0' || date[i] > '9') return 0;
  int month = std::stoi(date.substr(0, 2)), year = std::stoi(date.substr(6, 4));
  if (month < 1 || month > 12) return 0;
  return year * 12 + month - 1;
}

DaySaved MergeDay(PlayerTable& table, const DayRecord& day) {
  const int file_month = MonthIndex(table.Row(1).StartDate);
  const int day_month = MonthIndex(day.table_start);
  if (file_month < day_month) {
    // The day belongs to a month the file has not been rolled over to (the
    // visit went on without the file when its rollover found the lock
    // busy): the rollover is made now, then the day put in.
    table = RolledOverTable(table, day.table_start);
    PutCallerRow(table, day.row.Name, day.row);
    return DaySaved::kSaved;
  }
  if (file_month > day_month) {
    // Another node began a new month while the caller played: the day
    // belongs to the month that ended, whose champion is record 1.
    PlayerRecord& champion = table.Row(1);
    if (!(day.row.MonthTotal > champion.MonthTotal)) return DaySaved::kEndedMonth;
    champion.Name = text::FixedWidth(day.row.Name, 25);
    champion.MonthTotal = day.row.MonthTotal;
    champion.BestTurn = day.row.BestTurn;
    champion.DayMarks = day.row.DayMarks;
    return DaySaved::kCrowned;
  }
  const int row = StoredRowOf(table, day.row.Name);
  if (row == 0) {
    // Not in the file (new, or pushed out of a full table): the row whole.
    PutCallerRow(table, day.row.Name, day.row);
    return DaySaved::kSaved;
  }
  PlayerRecord& r = table.Row(row);
  if (day.day < 1 || day.day > 31) {
    if (r.MonthTotal > day.row.MonthTotal) return DaySaved::kCounted;
    PutCallerRow(table, day.row.Name, day.row);
    return DaySaved::kSaved;
  }
  // The row as the file holds it gets the day's points, whatever the visit
  // loaded (a row read without the lock, another node's save since): every
  // day counts once.
  r.DayMarks.resize(kMarksWidth, '0');
  char& mark = r.DayMarks[static_cast<size_t>(day.day - 1)];
  if (mark == '2') {
    // Not counted again; the caller's turn of today is used all the same.
    r.LastOnDate = day.row.LastOnDate;
    return DaySaved::kCounted;
  }
  if (mark == '0') mark = '2';
  r.MonthTotal += day.points;
  r.BestTurn = std::max(r.BestTurn, day.points);
  r.LastOnDate = day.row.LastOnDate;
  SortPlayerTable(table);
  return DaySaved::kSaved;
}

FileResult SavePlayerDay(const std::string& path, PlayerTable& table, const DayRecord& day,
                         const LockPause& pause, DaySaved* saved, bool* pending) {
  DaySaved outcome = DaySaved::kSaved;
  PlayerTable written;
  FileResult result = UpdatePlayerFile(path, pause, [&](PlayerTable& file, FileState state) {
    // A file cut short or emptied since start-up (no node writes such a
    // file) holds no month to keep, and taken for another node's new month
    // it would drop this caller's day: written from the table in memory, as
    // is a file gone since start-up.
    if (state == FileState::kUnreadable) return true;
    if (state != FileState::kWhole) file = table;
    const PlayerTable before = file;
    outcome = MergeDay(file, day);
    written = file;
    return outcome != DaySaved::kCounted || !SameRows(before, file);
  });
  if (pending) *pending = false;
  bool kept = false;
  if (result == FileResult::kBusy && WritePendingDay(path, day)) {
    kept = true;
    result = FileResult::kDone;
  }
  if (pending) *pending = kept;
  if (result == FileResult::kDone && !kept &&
      (outcome == DaySaved::kSaved || outcome == DaySaved::kCounted))
    table = written;
  if (saved) *saved = outcome;
  return result;
}

FileResult SavePlayerTable(const std::string& path, PlayerTable& table,
                           const PlayerRecord& caller_row, const LockPause& pause, DaySaved* saved,
                           bool* pending) {
  return SavePlayerDay(path, table, DayRecord{table.Row(1).StartDate, caller_row}, pause, saved,
                       pending);
}

bool SavePlayerTable(const std::string& path, PlayerTable& table, const std::string& caller_name,
                     const PlayerRecord& caller_row) {
  PlayerRecord row = caller_row;
  row.Name = text::FixedWidth(caller_name, 25);
  return SavePlayerTable(path, table, row, platform::SleepingLockPause) == FileResult::kDone;
}

bool WritePendingDay(const std::string& path, const DayRecord& day) {
  static int made = 0;
  const std::string real = ResolveFilePath(path);
  // The process and a count make the name no other node makes; the time
  // (seconds since the epoch) keeps a later process of the same number
  // from meeting a file left.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const std::string name = PendingPrefix(real) + std::to_string(platform::ProcessId()) + "." +
                           std::to_string(++made) + "." + std::to_string(seconds.count());
  return platform::ReplaceFileAtomically(name, EncodePending(day), real);
}

std::vector<std::string> PendingDayFiles(const std::string& path) {
  const std::string real = ResolveFilePath(path);
  const std::string prefix = text::LeafOf(PendingPrefix(real));
  std::vector<std::string> names;
  for (std::string& n : platform::NamesStartingWith(text::DirectoryOf(real), prefix))
    if (n.size() < 4 || n.compare(n.size() - 4, 4, ".TMP") != 0) names.push_back(std::move(n));
  return names;
}

int FindCallerAtStart(const PlayerTable& table, const std::string& caller_name, bool& found) {
  const std::string stored = text::FixedWidth(caller_name, kNameWidth);
  for (int k = 2; k <= kPlayerRows; ++k) {
    if (table.Row(k).IsEmpty()) {
      found = false;
      return k;
    }
    // The whole stored name: "Ann Lee" is not "Ann Leeds".
    if (text::FixedWidth(table.Row(k).Name, kNameWidth) == stored) {
      found = true;
      return k;
    }
  }
  found = false;
  return kPlayerRows;
}

int FindCallerRow(const PlayerTable& table, const std::string& caller_name) {
  int row = StoredRowOf(table, caller_name);
  return row != 0 ? row : kPlayerRows;
}

}  // namespace game
