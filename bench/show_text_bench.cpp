// Door::ShowText on colour-coded text: in local mode (the local screen only)
// and for a caller on the standard-I/O line, whose bytes go into a pipe that
// a second thread drains as fast as a terminal would read them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "door/door.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "platform/clock.h"
#include "tests/support/door_parts.h"

namespace {

// A line as the game writes them: a few colour codes, text, a line end.
const std::string kLine =
    "@X0B    1 -  View Instructions    @X0E Top Score: @X0F 1234 @X0A Top Scorer: "
    "@X0CJANE DOE@X07\r\n";

// Counts the colour codes so that bytes per second mean text bytes.
int64_t TextBytes(const std::string& line) {
  int64_t n = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "@X") == 0) {
      i += 3;
      continue;
    }
    ++n;
  }
  return n;
}

void PrepareSession(testing_support::TestDoor& door, int port_speed) {
  door::DoorSession& s = door.Session();
  s.Line = port_speed == 1 ? door::LineMode::kLocal : door::LineMode::kRemote;
  s.PortSpeed = port_speed;
  s.ComPort = port_speed == 1 ? 0 : 1;
  s.Graphics = door::GraphicsMode::kAnsi;
  s.MinutesAtStart = 500;
  s.UserName = s.UserFirstName = "JANE";
  door.SetUpLocalScreen();
}

void BM_ShowTextLocal(benchmark::State& state) {
  platform::SystemClock clock;
  testing_support::TestDoor door(clock);
  PrepareSession(door, 1);
  for (auto _ : state) door.ShowText(kLine);
  state.SetBytesProcessed(state.iterations() * TextBytes(kLine));
}
BENCHMARK(BM_ShowTextLocal);

// Reads the pipe until it closes.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Drain() { thread_.join(); }
  int64_t bytes() const { return bytes_.load(); }

 private:
  void Run() {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      bytes_ += n;
    }
  }
  int fd_;
  std::atomic<int64_t> bytes_{0};
  std::thread thread_;
};

void BM_ShowTextStdioLine(benchmark::State& state) {
  int out[2], in[2];
  if (::pipe(out) != 0 || ::pipe(in) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  int64_t sent = 0;
  {
    Drain drain(out[0]);
    {
      platform::SystemClock clock;
      testing_support::TestDoor door(clock);
      PrepareSession(door, 38400);
      drivers::LineOptions line;
      line.kind = drivers::LineOptions::Kind::kStdio;
      line.stdin_fd = in[0];
      line.stdout_fd = out[1];
      auto driver = std::make_unique<drivers::SerialDriver>(line, clock);
      int err = 0;
      driver->ComOpen(1, 38400, 0, 1, 8, err);
      if (err != 0) {
        state.SkipWithError("ComOpen failed");
      } else {
        door.AttachLine(std::move(driver));
        for (auto _ : state) door.ShowText(kLine);
        door.Link().Drain();
      }
    }  // the door closes the line
    ::close(out[1]);
    sent = drain.bytes();
  }
  ::close(out[0]);
  ::close(in[0]);
  ::close(in[1]);
  state.SetBytesProcessed(state.iterations() * TextBytes(kLine));
  state.counters["wire_bytes"] = static_cast<double>(sent);
}
BENCHMARK(BM_ShowTextStdioLine);

}  // namespace

BENCHMARK_MAIN();
