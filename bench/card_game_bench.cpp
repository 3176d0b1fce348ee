// What the card game sends a remote caller: the bytes of the deal, of one
// cursor move, of a mark, of a failed check, of a valid group with its
// replacement cards, and of the top-15 view and the board drawn again. The
// door runs the real game (game::PlayDay) for a caller on the standard-I/O
// line, whose bytes go into a pipe; keys come from a scripted local
// keyboard, the clock is a FakeClock at Monday 19 January 2026.
//
// The byte counts are exact and the same on every run: they are reported
// as counters (deal_bytes, move_bytes, ...). The time per iteration is the
// door's own work for the whole scripted game, from the shuffle to the last
// key, with the pipe read after every answer.
//
// The first deal of 19 January (position: card):
//    1 5D   2 7H   3 5S   4 TD
//    5 5C   6 AS   7 8H   8 8S
//    9 8C  10 QH  11 3S  12 9S
//   13 TH  14 AC  15 6D  16 5H
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "game/card_game.h"
#include "game/play_screen.h"
#include "game/player_file.h"
#include "game/visit_state.h"
#include "platform/clock.h"
#include "tests/support/door_parts.h"
#include "text/text_helpers.h"

namespace {

// A caller at the end of two pipes: the door's line on standard I/O.
class PipeLine {
 public:
  PipeLine() {
    ok_ = ::pipe(to_door_) == 0 && ::pipe(from_door_) == 0;
    if (!ok_) return;
    ::fcntl(from_door_[0], F_SETFL, ::fcntl(from_door_[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(from_door_[1], F_SETPIPE_SZ, 1 << 20);
  }
  ~PipeLine() {
    for (int fd : {to_door_[0], to_door_[1], from_door_[0], from_door_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool ok() const { return ok_; }

  bool Attach(testing_support::TestDoor& door, platform::Clock& clock) {
    drivers::LineOptions options;
    options.kind = drivers::LineOptions::Kind::kStdio;
    options.stdin_fd = to_door_[0];
    options.stdout_fd = from_door_[1];
    auto line = std::make_unique<drivers::SerialDriver>(options, clock);
    int err = 0;
    line->ComOpen(1, 38400, 0, 1, 8, err);
    if (err != 0) return false;
    door.AttachLine(std::move(line));
    return true;
  }

  // The bytes the caller has received so far, after the line's transmit
  // queue has been emptied into the pipe.
  int64_t Received(testing_support::TestDoor& door) {
    drivers::SerialDriver* line = door.Link().Line();
    for (int pass = 0; line && pass < 10000; ++pass) {
      line->Pump();
      ReadPipe();
      int sent = 0, queued = 0, err = 0;
      line->ComTxStatus(1, sent, queued, err);
      if (err != 0 || queued == 0) break;
    }
    ReadPipe();
    return received_;
  }

 private:
  void ReadPipe() {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(from_door_[0], buf, sizeof buf);
      if (n > 0) {
        received_ += n;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return;
    }
  }

  bool ok_ = false;
  int to_door_[2] = {-1, -1};
  int from_door_[2] = {-1, -1};
  int64_t received_ = 0;
};

struct ScriptEnded {};

// The keyboard of the script. Every key is preceded by one empty read, so
// that the game's key wait has nothing to throw away and then finds the
// key. The bytes the caller received between two keys are the answer to
// the first of them (the deal for the first key).
class ScriptConsole : public drivers::LocalConsole {
 public:
  ScriptConsole(testing_support::TestDoor& door, PipeLine& line, std::vector<std::string> keys)
      : door_(door), line_(line), keys_(std::move(keys)) {}

  bool HasTerminal() const override { return true; }
  int KeyFd() const override { return -1; }
  std::string ReadKey() override {
    if (!gap_) {
      gap_ = true;
      return "";
    }
    gap_ = false;
    const int64_t now = line_.Received(door_);
    answers_.push_back(now - mark_);
    mark_ = now;
    if (next_ >= keys_.size()) throw ScriptEnded{};
    return keys_[next_++];
  }
  void Show(const drivers::LocalScreen&) override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}

  // Where the first answer (the deal) begins.
  void Mark() { mark_ = line_.Received(door_); }
  // answers()[0] is the deal, answers()[k] the answer to key k - 1.
  const std::vector<int64_t>& answers() const { return answers_; }

 private:
  testing_support::TestDoor& door_;
  PipeLine& line_;
  std::vector<std::string> keys_;
  size_t next_ = 0;
  bool gap_ = false;
  int64_t mark_ = 0;
  std::vector<int64_t> answers_;
};

void PrepareDoor(testing_support::TestDoor& door, platform::FakeClock& clock) {
  door.SetUpLocalScreen();
  door::DoorSession& s = door.Session();
  s.BbsType = door::BbsType::kDoorSys;
  s.Line = door::LineMode::kRemote;
  s.PortSpeed = 38400;
  s.ComPort = 1;
  s.Graphics = door::GraphicsMode::kAnsi;
  s.UserName = "JOHN SMITH";
  s.ExpiryMinute = 10 * 60 + 120;
  s.MinutesLeft = 120;
  s.TimeStartDate = clock.Date();
}

void PrepareVisit(game::VisitState& v, const std::string& date) {
  v.Today = v.PlayDay = 19;
  v.month = 1;
  v.year = 2026;
  v.settings.GamesPerTurn = 2;
  v.settings.DaysPerVisit = 1;
  v.DaysLeft = 1;
  v.CallerName = text::FixedWidth("JOHN   SMITH", 25);
  v.DayMarks = std::string(31, '0');
  v.TopScorer = text::FixedWidth("No One Yet", 25);
  for (int row = 1; row <= game::kPlayerRows; ++row)
    v.table.Row(row) = game::PlayerRecord::Empty(date);
  v.table.Row(2).Name = v.CallerName;
}

// The keys, and which answer each figure is (index into answers()).
const std::vector<std::string> kKeys = {
    "6",                           // 1: move 1 -> 2
    "5",                           // 2: mark the 7 of hearts
    "2", "5", "0",                 // 5: the ace of spades too: a failed check
    "5", "9", "5", "2", "3", "5",  // mark 6, 3, 12 (5S AS 9S)
    "0",                           // 12: 21 points, three cards replaced
    "8", "8", "5", "6", "5",       // mark 4 and 1 (TD 5D)
    "0",                           // 18: 19 points, two cards replaced
    "v",                           // 19: the top-15 view
    "x",                           // 20: back: the board drawn again
};
const std::map<std::string, size_t> kFigures = {
    {"deal_bytes", 0},      {"move_bytes", 1},      {"mark_bytes", 2},  {"failed_check_bytes", 5},
    {"replace3_bytes", 12}, {"replace2_bytes", 18}, {"view_bytes", 19}, {"view_back_bytes", 20},
};

// The whole scripted game, one iteration each.
void BM_ScriptedGameBytes(benchmark::State& state) {
  std::vector<int64_t> answers;
  int64_t screen_bytes = 0;
  float score = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      PipeLine line;
      platform::FakeClock clock(platform::MakeTimestamp(2026, 1, 19, 10, 0, 0));
      testing_support::TestDoor door(clock);
      if (!line.ok() || (PrepareDoor(door, clock), !line.Attach(door, clock))) {
        state.SkipWithError("cannot open the line on pipes");
        break;
      }
      auto console = std::make_unique<ScriptConsole>(door, line, kKeys);
      ScriptConsole* keys = console.get();
      door.AttachConsole(std::move(console));
      game::VisitState v;
      PrepareVisit(v, clock.Date());
      const int64_t before = line.Received(door);
      state.ResumeTiming();

      // What the menu's choice 3 draws before the game starts.
      door.ClearScreen();
      game::DrawFrame(door);
      game::DrawCardBacks(door, v);
      screen_bytes = line.Received(door) - before;
      keys->Mark();
      try {
        game::PlayDay(door, v);
      } catch (const ScriptEnded&) {
      }

      state.PauseTiming();
      answers = keys->answers();
      score = v.GameScore;
    }
    state.ResumeTiming();
  }
  if (answers.size() != kKeys.size() + 1 || score != 40) {
    state.SkipWithError("the scripted game did not go as planned (deck or rules changed?)");
    return;
  }
  state.counters["play_screen_bytes"] = static_cast<double>(screen_bytes);
  for (const auto& [name, index] : kFigures)
    state.counters[name] = static_cast<double>(answers[index]);
}
BENCHMARK(BM_ScriptedGameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
