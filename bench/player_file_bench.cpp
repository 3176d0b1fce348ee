// One save of CARDIX.DAT under the node lock (re-read, merge, sort, write a
// temporary file, fsync, rename), alone and with other nodes saving at the
// same time on the same file. The figure is the wall time of one save as
// the caller waits for it, the wait for the lock included.
//
// BM_HandOff: N nodes start one save each at the same moment. Its figures
// are the wall time from the start to the last save done, the sum of the
// holds (each node's time from the lock taken to the save done), and their
// ratio: the time the lock stands free between holders. Goal: ratio <= 1.5
// at 8, 32 and 64 nodes.
//
//   cmake -S . -B build -DCARDIX_BENCH=ON && make -C build player_file_bench
//   build/bench/player_file_bench [--benchmark_filter=HandOff]
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "game/player_file.h"
#include "text/text_helpers.h"

namespace {

const std::string kToday = "06-10-2024";

game::PlayerRecord Row(const std::string& name, float total) {
  game::PlayerRecord r = game::PlayerRecord::Empty(kToday);
  r.Name = text::FixedWidth(name, 25);
  r.MonthTotal = total;
  return r;
}

// A node that saves its own row over and over until it is stopped.
[[noreturn]] void Contend(const std::string& path, int node) {
  game::PlayerTable t;
  if (!game::LoadPlayerTable(path, t)) ::_exit(1);
  for (float total = 0;; total += 1) {
    game::PlayerRecord r = Row("Node " + std::to_string(node), total);
    if (!game::SavePlayerTable(path, t, r.Name, r)) ::_exit(2);
  }
}

// state.range(0): the number of nodes on the file, this one included.
void BM_SaveUnderLock(benchmark::State& state) {
  char tmpl[] = "/tmp/cardix_bench_XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string path = dir + "/CARDIX.DAT";
  game::CreatePlayerFile(path, kToday);
  game::PlayerTable t;
  game::LoadPlayerTable(path, t);
  // A month well under way: 40 players in the table.
  for (int k = 0; k < 40; ++k) {
    game::PlayerRecord r = Row("Player " + std::to_string(k), static_cast<float>(k * 37 % 500));
    game::SavePlayerTable(path, t, r.Name, r);
  }

  std::vector<pid_t> others;
  for (int node = 1; node < state.range(0); ++node) {
    pid_t pid = ::fork();
    if (pid == 0) Contend(path, node);
    others.push_back(pid);
  }
  ::usleep(20000);  // let the others get going

  float total = 0;
  for (auto _ : state) {
    game::PlayerRecord me = Row("Measured Node", total += 1);
    if (!game::SavePlayerTable(path, t, me.Name, me)) state.SkipWithError("save failed");
  }
  for (pid_t pid : others) ::kill(pid, SIGKILL);
  for (pid_t pid : others) ::waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(dir);
  state.SetLabel(std::to_string(state.range(0)) + " nodes");
}
BENCHMARK(BM_SaveUnderLock)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

double Now() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// What each node tells the measuring process, in shared memory.
struct NodeTimes {
  double taken = 0;  // the lock taken (the last pause ended)
  double done = 0;   // the save done, the lock let go
};
struct Shared {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  NodeTimes nodes[128];
};

// state.range(0) nodes save one row each at the same moment.
void BM_HandOff(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  char tmpl[] = "/tmp/cardix_bench_XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string path = dir + "/CARDIX.DAT";
  game::CreatePlayerFile(path, kToday);
  game::PlayerTable t;
  game::LoadPlayerTable(path, t);
  for (int k = 0; k < 40; ++k) {
    game::PlayerRecord r = Row("Player " + std::to_string(k), static_cast<float>(k * 37 % 500));
    game::SavePlayerTable(path, t, r.Name, r);
  }
  void* memory =
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* shared = new (memory) Shared;
  double wall_total = 0, holds_total = 0;
  for (auto _ : state) {
    shared->ready = 0;
    shared->go = false;
    std::vector<pid_t> nodes;
    for (int node = 0; node < n; ++node) {
      pid_t pid = ::fork();
      if (pid == 0) {
        game::PlayerTable own;
        if (!game::LoadPlayerTable(path, own)) ::_exit(1);
        game::PlayerRecord r = Row("Node " + std::to_string(node), static_cast<float>(node));
        NodeTimes& times = shared->nodes[node];
        // The pause as the door's: a try, then a wait for the holder to
        // let go. The lock is taken when the last pause is over, so the
        // hold starts there (or at the start when there was none).
        auto pause = [&times](const platform::LockWaitState& wait) {
          bool go_on = platform::SleepingLockPause(wait);
          times.taken = Now();
          return go_on;
        };
        ++shared->ready;
        while (!shared->go) {
        }
        times.taken = Now();
        bool ok = game::SavePlayerTable(path, own, r, pause) == game::FileResult::kDone;
        times.done = Now();
        ::_exit(ok ? 0 : 2);
      }
      nodes.push_back(pid);
    }
    while (shared->ready < n) ::usleep(100);
    const double start = Now();
    shared->go = true;
    bool ok = true;
    for (pid_t pid : nodes) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!ok) state.SkipWithError("a save failed");
    double last = start, holds = 0;
    for (int node = 0; node < n; ++node) {
      last = std::max(last, shared->nodes[node].done);
      holds += shared->nodes[node].done - shared->nodes[node].taken;
    }
    wall_total += last - start;
    holds_total += holds;
    state.SetIterationTime(last - start);
  }
  ::munmap(memory, sizeof(Shared));
  std::filesystem::remove_all(dir);
  const double runs = static_cast<double>(state.iterations());
  state.counters["wall_ms"] = wall_total / runs * 1e3;
  state.counters["holds_ms"] = holds_total / runs * 1e3;
  state.counters["ratio"] = holds_total > 0 ? wall_total / holds_total : 0;
  state.SetLabel(std::to_string(n) + " nodes");
}
BENCHMARK(BM_HandOff)
    ->Arg(8)
    ->Arg(32)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
