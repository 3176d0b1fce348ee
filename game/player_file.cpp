// CARDIX.DAT: the record layout, the exchange sort, and the loads and saves
// that several nodes make on one file under a lock beside it.
#include "game/player_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "door/door_session.h"
#include "door/host.h"
#include "text/text_helpers.h"

namespace game {

namespace {

constexpr size_t kHeaderSize = 83;  // bytes 0..82, never read, kept as found
constexpr size_t kNameWidth = 25, kDateWidth = 10, kMarksWidth = 31;

void PutText(std::string& out, const std::string& text, size_t width) {
  out += door::FixedWidth(text, width);
}

void PutSingle(std::string& out, float value) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

float GetSingle(const std::string& bytes, size_t at) {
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

PlayerTable DecodeTable(const std::string& file) {
  PlayerTable table;
  for (int k = 1; k <= kPlayerRows; ++k) {
    size_t at = static_cast<size_t>(kRecordSize) * k - 1;
    table.Row(k) = DecodeRecord(at < file.size() ? file.substr(at, kRecordSize) : std::string());
  }
  return table;
}

// The whole file for `table`: bytes 0..82 and whatever follows record 50 are
// taken from `old` (zero bytes where it has none).
std::string EncodeFile(const std::string& old, const PlayerTable& table) {
  std::string out = old.substr(0, std::min(old.size(), kHeaderSize));
  out.resize(kHeaderSize, '\0');
  for (const PlayerRecord& r : table.rows) out += EncodeRecord(r);
  if (old.size() > static_cast<size_t>(kPlayerFileSize)) out += old.substr(kPlayerFileSize);
  return out;
}

int MonthOf(const std::string& date) {
  return static_cast<int>(door::NumberValue(date.substr(0, 2)));
}

}  // namespace

std::string ResolveFilePath(const std::string& name) {
  std::string resolved = door::ResolvePath(name);
  std::error_code ec;
  if (std::filesystem::is_symlink(resolved, ec)) {
    std::filesystem::path target = std::filesystem::canonical(resolved, ec);
    if (!ec) return target.string();
  }
  return resolved;
}

PlayerRecord PlayerRecord::Empty(const std::string& date) {
  PlayerRecord r;
  r.Name = door::FixedWidth("No One Yet", kNameWidth);
  r.LastOnDate = date;
  r.StartDate = date;
  r.DayMarks = std::string(kMarksWidth, '0');
  return r;
}

std::string EncodeRecord(const PlayerRecord& r) {
  std::string out;
  out.reserve(kRecordSize);
  PutText(out, r.Name, kNameWidth);
  PutText(out, r.LastOnDate, kDateWidth);
  PutSingle(out, r.MonthTotal);
  PutSingle(out, r.BestTurn);
  PutText(out, r.StartDate, kDateWidth);
  PutText(out, r.DayMarks, kMarksWidth);
  return out;
}

PlayerRecord DecodeRecord(const std::string& bytes) {
  std::string b = bytes.substr(0, std::min(bytes.size(), static_cast<size_t>(kRecordSize)));
  b.resize(kRecordSize, '\0');
  PlayerRecord r;
  r.Name = b.substr(0, 25);
  r.LastOnDate = b.substr(25, 10);
  r.MonthTotal = GetSingle(b, 35);
  r.BestTurn = GetSingle(b, 39);
  r.StartDate = b.substr(43, 10);
  r.DayMarks = b.substr(53, 31);
  return r;
}

bool CreatePlayerFile(const std::string& path, const std::string& today) {
  std::string real = ResolveFilePath(path);
  door::FileLock lock(LockPath(real));
  if (!lock.held()) return false;
  // Another node may have created it while this one waited for the lock;
  // a file that is there (readable or not) is never replaced by an empty one.
  if (Exists(real)) return true;
  PlayerTable table;
  for (PlayerRecord& r : table.rows) r = PlayerRecord::Empty(today);
  return door::ReplaceFileAtomically(real, EncodeFile("", table), real + ".TMP");
}

bool LoadPlayerTable(const std::string& path, PlayerTable& table) {
  std::string real = ResolveFilePath(path);
  // Saves replace the file whole by rename, so a reader always sees a whole
  // file; the lock keeps the order of loads and saves among nodes, and a
  // directory where no lock file can be made still lets the table be read.
  door::FileLock lock(LockPath(real));
  std::optional<std::string> file = door::ReadWholeFile(real);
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
  const std::string stored = door::FixedWidth(caller_name, kNameWidth);
  for (int k = 2; k <= kPlayerRows; ++k)
    if (door::FixedWidth(table.Row(k).Name, kNameWidth) == stored) return k;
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
  return MonthOf(a.Row(1).StartDate) == MonthOf(b.Row(1).StartDate);
}

bool SavePlayerTable(const std::string& path, PlayerTable& table, const std::string& caller_name,
                     const PlayerRecord& caller_row) {
  std::string real = ResolveFilePath(path);
  door::FileLock lock(LockPath(real));
  if (!lock.held()) return false;

  std::optional<std::string> old = door::ReadWholeFile(real);
  PlayerTable fresh;
  std::string base;
  if (old && old->size() < static_cast<size_t>(kPlayerFileSize)) {
    // Cut short or emptied since start-up (no node writes such a file): it
    // holds no month to keep, and taken for another node's new month it
    // would drop this caller's day without a word. Written from the table.
    base = *old;
    fresh = table;
  } else if (old) {
    base = *old;
    fresh = DecodeTable(base);
    // Another node started a new month since this visit loaded the table:
    // the caller's row belongs to the month that was closed, and carried into
    // the new one it would count last month's total and marks there.
    if (MonthOf(fresh.Row(1).StartDate) != MonthOf(table.Row(1).StartDate)) return true;
  } else if (Exists(real)) {
    return false;  // there, but it cannot be read: leave it alone
  } else {
    fresh = table;  // gone since start-up: written anew from the table in memory
  }

  PutCallerRow(fresh, caller_name, caller_row);
  if (!door::ReplaceFileAtomically(real, EncodeFile(base, fresh), real + ".TMP")) return false;
  table = fresh;
  return true;
}

bool StartNewMonth(const std::string& path, const PlayerTable& loaded, const std::string& today) {
  std::string real = ResolveFilePath(path);
  door::FileLock lock(LockPath(real));
  if (!lock.held()) return false;

  // Decided again under the lock: the first node of the new month rolls
  // over, every other finds the new month's file and leaves it.
  std::optional<std::string> old = door::ReadWholeFile(real);
  PlayerTable current = loaded;
  std::string base;
  if (old) {
    base = *old;
    current = DecodeTable(base);
    if (MonthOf(current.Row(1).StartDate) == MonthOf(today)) return true;
  } else if (Exists(real)) {
    return false;
  }

  PlayerTable next;
  const PlayerRecord& leader = current.Row(2);
  PlayerRecord& champion = next.Row(1);
  champion.Name = leader.Name;
  champion.MonthTotal = leader.MonthTotal;
  champion.BestTurn = leader.BestTurn;
  champion.DayMarks = leader.DayMarks;
  champion.LastOnDate = champion.StartDate = today;
  for (int k = 2; k <= kPlayerRows; ++k) {
    next.Row(k) = PlayerRecord::Empty(today);
    next.Row(k).StartDate = current.Row(1).StartDate;
  }
  return door::ReplaceFileAtomically(real, EncodeFile(base, next), real + ".TMP");
}

int FindCallerAtStart(const PlayerTable& table, const std::string& caller_name, bool& found) {
  for (int k = 2; k <= kPlayerRows; ++k) {
    const std::string& name = table.Row(k).Name;
    if (table.Row(k).IsEmpty()) {
      found = false;
      return k;
    }
    if (name.compare(0, caller_name.size(), caller_name) == 0 &&
        name.size() >= caller_name.size()) {
      found = true;
      return k;
    }
  }
  found = false;
  return kPlayerRows;
}

int FindCallerRow(const PlayerTable& table, const std::string& caller_name) {
  for (int k = 2; k <= kPlayerRows; ++k) {
    const std::string& name = table.Row(k).Name;
    if (name.size() >= caller_name.size() && name.compare(0, caller_name.size(), caller_name) == 0)
      return k;
  }
  return kPlayerRows;
}

}  // namespace game
