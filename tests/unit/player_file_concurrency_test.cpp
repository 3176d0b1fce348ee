// Several nodes on one CARDIX.DAT, as real processes: saves made at once
// keep every node's row, and a node killed in the middle of a save leaves
// the old file or the new one, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "game/player_file.h"
#include "platform/files.h"
#include "tests/support/test_files.h"

namespace game {
namespace {

using testing_support::TempDir;

namespace fs = std::filesystem;

const std::string kToday = "06-10-2024";

std::string Pad(const std::string& s) {
  std::string out = s.substr(0, 25);
  out.resize(25, ' ');
  return out;
}

// One node's visit, many days over: load, change its own row, save.
int NodeVisits(const std::string& path, const std::string& name, int rounds) {
  const std::string stored = Pad(name);
  for (int round = 1; round <= rounds; ++round) {
    PlayerTable t;
    if (!LoadPlayerTable(path, t)) return 1;
    bool found = false;
    int row = FindCallerAtStart(t, stored, found);
    PlayerRecord& r = t.Row(row);
    if (!found) {
      r = PlayerRecord::Empty(kToday);
      r.Name = stored;
    }
    r.MonthTotal += 10;
    r.BestTurn = static_cast<float>(round);
    r.DayMarks[static_cast<size_t>(round % 31)] = '2';
    if (!SavePlayerTable(path, t, stored, r)) return 2;
  }
  return 0;
}

TEST(PlayerFileNodes, SavesAtOnceKeepEveryNodesRow) {
  constexpr int kNodes = 12, kRounds = 25;
  TempDir dir;
  const std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int n = 0; n < kNodes; ++n) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      (void)!::read(gate[0], &c, 1);  // all start together when the gate closes
      ::_exit(NodeVisits(path, "Node " + std::to_string(n), kRounds));
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  ASSERT_EQ(platform::ReadWholeFile(path)->size(), 4283u);
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  for (int n = 0; n < kNodes; ++n) {
    int row = FindCallerRow(t, Pad("Node " + std::to_string(n)));
    ASSERT_LE(row, kNodes + 1) << n;
    EXPECT_EQ(t.Row(row).Name, Pad("Node " + std::to_string(n)));
    EXPECT_EQ(t.Row(row).MonthTotal, 10 * kRounds) << n;
    EXPECT_EQ(t.Row(row).BestTurn, kRounds) << n;
  }
  for (int k = kNodes + 2; k <= 50; ++k) EXPECT_TRUE(t.Row(k).IsEmpty()) << k;
}

// What the saving child tells the test through shared memory: the number of
// the save it has begun and of the last one it finished.
struct Progress {
  std::atomic<int> begun{0};
  std::atomic<int> done{0};
};

PlayerRecord SaverRow(int generation) {
  PlayerRecord r = PlayerRecord::Empty(kToday);
  r.Name = Pad("Saver");
  r.MonthTotal = static_cast<float>(generation);
  r.BestTurn = static_cast<float>(generation);
  std::string digits = std::to_string(generation);
  r.DayMarks = std::string(31 - digits.size(), '0') + digits;
  return r;
}

[[noreturn]] void SaveForever(const std::string& path, Progress* progress) {
  PlayerTable t;
  if (!LoadPlayerTable(path, t)) ::_exit(1);
  for (int g = progress->done.load() + 1;; ++g) {
    progress->begun.store(g);
    PlayerRecord r = SaverRow(g);
    if (!SavePlayerTable(path, t, r.Name, r)) ::_exit(2);
    progress->done.store(g);
  }
}

TEST(PlayerFileNodes, KilledInTheMiddleOfASaveLeavesOldOrNew) {
  constexpr int kKills = 800;
  constexpr int kOthers = 20;
  TempDir dir;
  const std::string path = dir / "CARDIX.DAT";
  ASSERT_TRUE(CreatePlayerFile(path, kToday));
  PlayerTable t;
  ASSERT_TRUE(LoadPlayerTable(path, t));
  for (int k = 0; k < kOthers; ++k) {
    PlayerRecord r = PlayerRecord::Empty(kToday);
    r.Name = Pad("Other " + std::to_string(k));
    r.MonthTotal = static_cast<float>(1000000 - k);
    ASSERT_TRUE(SavePlayerTable(path, t, r.Name, r));
  }
  PlayerRecord first = SaverRow(0);
  ASSERT_TRUE(SavePlayerTable(path, t, first.Name, first));
  const PlayerTable before = t;

  void* shared =
      ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Progress* progress = new (shared) Progress;

  std::mt19937 random(20240610);
  std::uniform_int_distribution<int> delay_us(0, 5000);
  int last_seen = 0, old_kept = 0, new_in = 0;
  auto start = std::chrono::steady_clock::now();
  for (int kill = 0; kill < kKills; ++kill) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) SaveForever(path, progress);
    // The kill comes at a random moment after the saver has begun saving,
    // however long the process took to start.
    const int before_start = progress->done.load();
    for (int waited = 0; progress->begun.load() == before_start; ++waited) {
      ASSERT_LT(waited, 100000) << "the saver never began";
      ::usleep(50);
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << status;

    int begun = progress->begun.load(), done = progress->done.load();
    progress->begun.store(done);  // the next saver goes on from the last finished save

    SCOPED_TRACE("kill " + std::to_string(kill));
    auto bytes = platform::ReadWholeFile(path);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 4283u);
    PlayerTable now;
    ASSERT_TRUE(LoadPlayerTable(path, now));
    for (int k = 1; k <= 50; ++k) {
      if (k == kOthers + 2) continue;
      ASSERT_EQ(EncodeRecord(now.Row(k)), EncodeRecord(before.Row(k))) << "row " << k;
    }
    const PlayerRecord& saver = now.Row(kOthers + 2);
    int g = static_cast<int>(saver.MonthTotal);
    ASSERT_EQ(EncodeRecord(saver), EncodeRecord(SaverRow(g))) << "a record of one save";
    // The old table (the last finished save) or the new one (the save begun).
    ASSERT_TRUE(g == done || g == begun) << g << " not " << done << " or " << begun;
    if (begun != done) ++(g == begun ? new_in : old_kept);
    ASSERT_GE(g, last_seen);
    last_seen = g;
    // A save that was finished is in the file; one begun may be too.
    if (g == begun) progress->done.store(g);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int strays = 0;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("CARDIX.DAT.", 0) == 0) ++strays;
  std::printf(
      "%d kills in %.1f s: %d left the old table, %d the new one (killed after the rename); "
      "%d saves finished in all; %d stray temporary files (killed before the rename)\n",
      kKills, seconds, old_kept, new_in, last_seen, strays);
  EXPECT_GT(last_seen, 0) << "the savers got saves done";
  EXPECT_LE(strays, 1) << "a killed save leaves at most the one temporary file";
  ::munmap(shared, sizeof(Progress));
}

}  // namespace
}  // namespace game
