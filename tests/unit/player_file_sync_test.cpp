// Which writes of CARDIX.DAT wait for the disk: every one that holds a day
// (a save, pending days merged), and not the empty table a new board
// starts with. fsync is counted by taking its place in this program.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "game/player_file.h"
#include "platform/files.h"
#include "tests/support/test_files.h"
#include "text/text_helpers.h"

namespace {
// Counts the calls made in this process, from whichever code calls fsync. The test sets it back to
// 0 between preparing a case and the write it measures.
int fsyncs = 0;
}  // namespace

// The C linkage gives this definition the library function's own name, so calls to fsync bind here
// first. It counts the call, then hands it on and returns the real result, so a failing sync still
// shows as a failure to the code that asked for it.
extern "C" int fsync(int fd) {
  ++fsyncs;
  using Fsync = int (*)(int);
  // RTLD_NEXT searches the objects loaded after this one. A plain lookup could find this very
  // function, which would then call itself without end. The static keeps the address after the
  // first call.
  static Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  return real ? real(fd) : 0;
}

namespace game {
namespace {

const std::string kToday = "04-02-2026";

DayRecord DayOf(const std::string& name, float points) {
  DayRecord day;
  day.table_start = kToday;
  day.row = PlayerRecord::Empty(kToday);
  day.row.Name = text::FixedWidth(name, 25);
  day.row.MonthTotal = day.row.BestTurn = points;
  // Thirty zeros and a 1 make the 31 marks. The index is the day less one, so setting index 1
  // marks day 2, which has to agree with day.day below.
  day.row.DayMarks = std::string(30, '0') + "1";
  day.row.DayMarks[1] = '2';
  day.day = 2;
  day.points = points;
  return day;
}

TEST(PlayerFileSync, OnlyAnEmptyNewTableIsNotWaitedForOnTheDisk) {
  struct Case {
    const char* what;
    void (*before)(const std::string& data);  // what is there first
    // Plain function pointers suffice because the lambdas capture nothing. They return void, as
    // the ASSERT macros need; a failed ASSERT leaves just the lambda, and the loop goes on to the
    // checks below.
    void (*write)(const std::string& data);
    bool synced;
  };
  const Case cases[] = {
      {"a new board's empty table", [](const std::string&) {},
       [](const std::string& data) { ASSERT_TRUE(CreatePlayerFile(data, kToday)); }, false},
      {"a new table with another node's pending day merged in",
       [](const std::string& data) { ASSERT_TRUE(WritePendingDay(data, DayOf("ADA", 21))); },
       [](const std::string& data) { ASSERT_TRUE(CreatePlayerFile(data, kToday)); }, true},
      {"a day saved where the file had gone", [](const std::string&) {},
       [](const std::string& data) {
         // The table stays as constructed, since there is no file to load: the save itself has to
         // make one.
         PlayerTable table;
         bool pending = false;
         ASSERT_EQ(SavePlayerDay(data, table, DayOf("ADA", 21), platform::SleepingLockPause,
                                 nullptr, &pending),
                   FileResult::kDone);
       },
       true},
      {"a day saved into the new board's table",
       [](const std::string& data) { ASSERT_TRUE(CreatePlayerFile(data, kToday)); },
       [](const std::string& data) {
         PlayerTable table;
         ASSERT_TRUE(LoadPlayerTable(data, table));
         bool pending = false;
         ASSERT_EQ(SavePlayerDay(data, table, DayOf("ADA", 21), platform::SleepingLockPause,
                                 nullptr, &pending),
                   FileResult::kDone);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir("cardix-sync");
    const std::string data = dir.path() + "/CARDIX.DAT";
    c.before(data);
    // The preparation may sync too, as when it writes a pending day, and that must not count for
    // the write under test.
    fsyncs = 0;
    c.write(data);
    // Just whether there was a sync is compared, so a write that syncs more than once still
    // passes.
    EXPECT_EQ(fsyncs > 0, c.synced) << fsyncs << " fsyncs";
    PlayerTable table;
    ASSERT_TRUE(LoadPlayerTable(data, table));
  }
}

}  // namespace
}  // namespace game
