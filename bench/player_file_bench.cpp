// One save of CARDIX.DAT under the node lock (re-read, merge, sort, write a
// temporary file, fsync, rename), alone and with other nodes saving at the
// same time on the same file. The figure is the wall time of one save as
// the caller waits for it, the wait for the lock included.
//
//   cmake -S . -B build -DCARDIX_BENCH=ON && make -C build player_file_bench
//   build/bench/player_file_bench
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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
  r.Name = door::FixedWidth(name, 25);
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

}  // namespace

BENCHMARK_MAIN();
