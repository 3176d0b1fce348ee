// The score file's lock among nodes, as real processes: a node that waits
// marks itself on the lock file's second byte and one that comes while the
// mark is there lets it go first; the pauses between tries back off while
// one holder keeps the lock, start short again when it passes to another,
// and the door's wait for the score file waits them out on its own clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/score_file_wait.h"
#include "platform/files.h"
#include "tests/support/output_harness.h"
#include "tests/support/test_files.h"

namespace {

using platform::FileLock;
using platform::LockWaitState;

// The lock another process has on one byte of `path`: its type (F_UNLCK
// when none) and its process.
struct ByteLock {
  short type = F_UNLCK;
  pid_t pid = 0;
};

ByteLock LockOn(const std::string& path, off_t byte) {
  ByteLock found;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return found;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
    found.type = probe.l_type;
    found.pid = probe.l_pid;
  }
  ::close(fd);
  return found;
}

// Waits (up to two seconds) until `done` holds.
template <typename Done>
bool Within2s(Done done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    ::usleep(10000);
  }
  return done();
}

// A child process that runs `body` and is killed at the end.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) {
    pid_ = ::fork();
    if (pid_ == 0) {
      body();
      for (;;) ::pause();
    }
  }
  ~Child() { Kill(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A node waiting for the lock marks itself on byte 1 with a shared lock
// while it waits, and drops the mark once it holds byte 0.
TEST(LockFairness, AWaitingNodeMarksTheSecondByteUntilItHoldsTheLock) {
  testing_support::TempDir dir("cardix-lock");
  const std::string lock = dir / "CARDIX.LCK";
  // A node holding the lock as nodes do: byte 0 only.
  Child holder([&] {
    FileLock held(lock, platform::SleepingLockPause);
    for (;;) ::pause();
  });
  ASSERT_TRUE(Within2s([&] { return LockOn(lock, 0).pid == holder.pid(); }));
  Child waiter([&] {
    FileLock waiting(lock, platform::SleepingLockPause);
    for (;;) ::pause();
  });
  ASSERT_TRUE(Within2s([&] { return LockOn(lock, 1).pid == waiter.pid(); }))
      << "the waiting node's mark";
  EXPECT_EQ(LockOn(lock, 1).type, F_RDLCK) << "a shared mark: every waiter can hold one";
  EXPECT_EQ(LockOn(lock, 0).pid, holder.pid());
  holder.Kill();
  ASSERT_TRUE(Within2s([&] { return LockOn(lock, 0).pid == waiter.pid(); }))
      << "the waiter takes the lock once it is free";
  EXPECT_EQ(LockOn(lock, 1).type, F_UNLCK) << "the holder waits no more";
}

// A node that comes to a free lock while another node's mark is there
// pauses once before its first try (the waiter's chance); with no mark it
// takes the lock at once.
TEST(LockFairness, ANodeComingWhileOthersWaitLetsThemGoFirst) {
  testing_support::TempDir dir("cardix-lock");
  const std::string lock = dir / "CARDIX.LCK";
  for (bool others_wait : {true, false}) {
    SCOPED_TRACE(others_wait ? "another node's mark" : "no mark");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::unique_ptr<Child> marker;
    if (others_wait) {
      marker = std::make_unique<Child>([&] {
        int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 1;
        fl.l_len = 1;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
      });
      char c = 0;
      ASSERT_EQ(::read(ready[0], &c, 1), 1);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    std::vector<int> pauses;
    FileLock taken(lock, [&](const LockWaitState& wait) {
      pauses.push_back(wait.tries);
      return true;
    });
    EXPECT_TRUE(taken.held());
    EXPECT_EQ(pauses, others_wait ? std::vector<int>{1} : std::vector<int>{});
  }
}

// A waiter is woken when the holder lets go, not when its pause runs out:
// the pause is handed a descriptor that becomes readable at the release
// (the holder closing the lock file), and the next try takes the lock.
TEST(LockHandOff, TheReleaseWakesTheWaiter) {
  testing_support::TempDir dir("cardix-lock");
  const std::string lock = dir / "CARDIX.LCK";
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  Child holder([&] {
    auto held = std::make_unique<FileLock>(lock, platform::SleepingLockPause);
    char c = 0;
    if (::read(go[0], &c, 1) != 1) ::_exit(1);
    held.reset();  // lets go
  });
  ASSERT_TRUE(Within2s([&] { return LockOn(lock, 0).pid == holder.pid(); }));
  struct Look {
    bool readable_before = true, readable_after = false;
  };
  std::vector<Look> looks;
  FileLock taken(lock, [&](const LockWaitState& wait) {
    Look look;
    struct pollfd fd {
      wait.wake_fd, POLLIN, 0
    };
    look.readable_before = wait.wake_fd >= 0 && ::poll(&fd, 1, 0) == 1;
    if (looks.empty() && ::write(go[1], "x", 1) != 1) return false;
    // Far longer than any pause: only the release ends it in time.
    look.readable_after = wait.wake_fd >= 0 && ::poll(&fd, 1, 10000) == 1;
    looks.push_back(look);
    return looks.size() < 3;
  });
  EXPECT_TRUE(taken.held());
  ASSERT_EQ(looks.size(), 1u) << "one pause: the try after the wake-up takes the lock";
  EXPECT_FALSE(looks[0].readable_before) << "nothing to wake for while the holder holds";
  EXPECT_TRUE(looks[0].readable_after) << "woken by the release";
  ::close(go[0]);
  ::close(go[1]);
}

// The pause a try asks for: 5 ms, doubling with every try while one holder
// keeps the lock, up to a tenth of a second.
TEST(LockBackOff, PausesDoubleUpToATenthOfASecond) {
  struct Case {
    int step;
    double seconds;
  } cases[] = {{0, 0.005}, {1, 0.005}, {2, 0.01}, {3, 0.02},  {4, 0.04},
               {5, 0.08},  {6, 0.1},   {7, 0.1},  {100, 0.1}, {1 << 20, 0.1}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(platform::LockPauseSeconds(c.step), c.seconds) << "step " << c.step;
}

// The steps count the tries since the lock last passed to another holder:
// a lock that moves from node to node is tried briefly again.
TEST(LockBackOff, StepsStartAgainWhenTheLockPassesToAnotherHolder) {
  testing_support::TempDir dir("cardix-lock");
  const std::string lock = dir / "CARDIX.LCK";
  auto first = std::make_unique<testing_support::LockHolder>(lock);
  ASSERT_TRUE(first->held());
  std::unique_ptr<testing_support::LockHolder> second;
  std::vector<int> steps;
  FileLock busy(lock, [&](const LockWaitState& wait) {
    steps.push_back(wait.step);
    if (wait.tries == 3) {
      // The lock passes from the first holder to a second before the next try.
      first.reset();
      second = std::make_unique<testing_support::LockHolder>(lock);
    }
    return wait.tries < 6;
  });
  ASSERT_TRUE(second && second->held());
  EXPECT_TRUE(busy.busy());
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

// The door's wait for the score file while a stopped node keeps the lock:
// each pause is the back-off's, waited on the door's clock, and the wait
// gives up after a minute, having tried the lock a few hundred times, not
// thousands.
TEST(LockBackOff, TheScoreFileWaitBacksOffOnTheDoorsClock) {
  testing_support::OutputHarness h(testing_support::OutputHarness::Mode::kLocal);
  testing_support::TempDir dir("cardix-lock");
  const std::string lock = dir / "CARDIX.LCK";
  testing_support::LockHolder stopped(lock);
  ASSERT_TRUE(stopped.held());
  bool given_up = false;
  std::vector<double> at;  // the door's clock at each pause
  {
    game::ScoreFileWait wait(h.door, 42, given_up);
    platform::LockPause pause = wait.Pause();
    FileLock busy(lock, [&](const LockWaitState& state) {
      at.push_back(h.clock.Now().SecondsSinceMidnight());
      return pause(state);
    });
    EXPECT_TRUE(busy.busy());
    EXPECT_EQ(h.door.Screen().RowText(22).substr(41, 34), " Waiting For The Score File ...   ");
  }
  EXPECT_TRUE(given_up);
  ASSERT_GT(at.size(), 8u);
  const double expected[] = {0.005, 0.01, 0.02, 0.04, 0.08, 0.1, 0.1};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_NEAR(at[i + 1] - at[i], expected[i], 0.0015) << "pause " << i + 1;
  EXPECT_NEAR(at.back() - at.front(), 60, 0.2) << "a minute in all";
  // 0.155 s for the first five pauses, then a tenth of a second each.
  EXPECT_GT(at.size(), 550u);
  EXPECT_LT(at.size(), 650u);
}

}  // namespace
