// CARDIX.DAT as any bytes: each record decoded, encoded and decoded again is
// the same; the file loads as its records read alone; a save keeps bytes 0
// to 82 and everything after record 50, leaves the rows sorted with the
// caller's row among them and no temporary file; a month rollover makes the
// leader champion and empties the table, and a second one changes nothing.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/month_rollover.h"
#include "game/player_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/text_helpers.h"

namespace {

namespace fs = std::filesystem;
using game::kPlayerFileSize;
using game::kPlayerRows;
using game::kRecordSize;
using game::PlayerRecord;
using game::PlayerTable;

bool SameRecord(const PlayerRecord& a, const PlayerRecord& b) {
  return a.Name == b.Name && a.LastOnDate == b.LastOnDate && a.StartDate == b.StartDate &&
         a.DayMarks == b.DayMarks && std::memcmp(&a.MonthTotal, &b.MonthTotal, 4) == 0 &&
         std::memcmp(&a.BestTurn, &b.BestTurn, 4) == 0;
}

std::string RecordBytes(std::string_view file, int k) {
  size_t at = static_cast<size_t>(kRecordSize) * k - 1;
  return at < file.size() ? std::string(file.substr(at, kRecordSize)) : std::string();
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Bytes 0 to 82 and everything after record 50 of `before` in `after`.
void CheckKeptBytes(std::string_view before, const std::string& after) {
  const size_t size = std::max(before.size(), static_cast<size_t>(kPlayerFileSize));
  FUZZ_CHECK(after.size() == size);
  std::string header(before.substr(0, 83));
  header.resize(83, '\0');
  FUZZ_CHECK(after.compare(0, 83, header) == 0);
  if (before.size() > static_cast<size_t>(kPlayerFileSize))
    FUZZ_CHECK(after.compare(kPlayerFileSize, std::string::npos, before, kPlayerFileSize) == 0);
}

// Only the data file and its lock file are left in the directory.
void CheckNoStrays(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string leaf = entry.path().filename().string();
    FUZZ_CHECK(leaf == "CARDIX.DAT" || leaf == "CARDIX.LCK");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file = fuzzing::BytesOf(data, size);
  PlayerTable decoded;
  for (int k = 1; k <= kPlayerRows; ++k) {
    decoded.Row(k) = game::DecodeRecord(RecordBytes(file, k));
    const std::string encoded = game::EncodeRecord(decoded.Row(k));
    FUZZ_CHECK(encoded.size() == static_cast<size_t>(kRecordSize));
    FUZZ_CHECK(SameRecord(game::DecodeRecord(encoded), decoded.Row(k)));
  }

  const std::string& dir = fuzzing::ScratchDir("player_file");
  const std::string path = dir + "/CARDIX.DAT";
  WriteFile(path, file);
  PlayerTable table;
  FUZZ_CHECK(game::LoadPlayerTable(path, table));
  for (int k = 1; k <= kPlayerRows; ++k) FUZZ_CHECK(SameRecord(table.Row(k), decoded.Row(k)));

  // The caller is the player in row 2, back with one point more.
  const std::string caller_name = table.Row(2).Name;
  PlayerRecord caller = table.Row(2);
  caller.MonthTotal += 1;
  FUZZ_CHECK(game::SavePlayerTable(path, table, caller_name, caller));
  const std::string saved = FileBytes(path);
  CheckKeptBytes(file, saved);
  CheckNoStrays(dir);
  PlayerTable reloaded;
  FUZZ_CHECK(game::LoadPlayerTable(path, reloaded));
  FUZZ_CHECK(SameRecord(reloaded.Row(1), decoded.Row(1)));
  bool caller_found = false;
  for (int k = 2; k <= kPlayerRows; ++k) {
    if (k < kPlayerRows) FUZZ_CHECK(reloaded.Row(k).MonthTotal >= reloaded.Row(k + 1).MonthTotal);
    caller_found =
        caller_found || SameRecord(reloaded.Row(k), game::DecodeRecord(game::EncodeRecord(caller)));
  }
  FUZZ_CHECK(caller_found);

  const std::string today = "07-01-2027";
  FUZZ_CHECK(game::StartNewMonth(path, reloaded, today));
  const std::string rolled = FileBytes(path);
  CheckKeptBytes(file, rolled);
  CheckNoStrays(dir);
  if (rolled != saved) {
    PlayerTable next;
    FUZZ_CHECK(game::LoadPlayerTable(path, next));
    FUZZ_CHECK(next.Row(1).Name == text::FixedWidth(reloaded.Row(2).Name, 25));
    FUZZ_CHECK(next.Row(1).StartDate == today);
    for (int k = 2; k <= kPlayerRows; ++k) FUZZ_CHECK(next.Row(k).IsEmpty());
  }
  FUZZ_CHECK(game::StartNewMonth(path, reloaded, today));
  FUZZ_CHECK(FileBytes(path) == rolled);
  return 0;
}
