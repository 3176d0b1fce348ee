// ComPort: the serial driver's calls with their results returned, on a port
// that is not open and on one open on a pair of pipes.
#include "drivers/com_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "drivers/serial.h"
#include "platform/clock.h"

namespace drivers {
namespace {

// Drives ComPort over a real SerialDriver whose line is two pipes. The test plays the caller: it
// writes to to_door_[1] and reads from from_door_[0], while the driver is given the other two
// ends. Between a write at one end and the check at the other, the tests pump the driver. The
// clock is a fake one.
class ComPortTest : public ::testing::Test {
 protected:
  ComPortTest() : clock_(platform::MakeTimestamp(2026, 1, 2, 12)) {
    EXPECT_EQ(::pipe(to_door_), 0);
    EXPECT_EQ(::pipe(from_door_), 0);
    ::fcntl(from_door_[0], F_SETFL, O_NONBLOCK);
    LineOptions options;
    options.kind = LineOptions::Kind::kStdio;
    options.stdin_fd = to_door_[0];
    options.stdout_fd = from_door_[1];
    driver_ = std::make_unique<SerialDriver>(options, clock_);
  }
  ~ComPortTest() override {
    // The driver goes first, so it is destroyed while the descriptors it was given are still open.
    driver_.reset();
    for (int fd : {to_door_[0], to_door_[1], from_door_[0], from_door_[1]}) ::close(fd);
  }

  platform::FakeClock clock_;
  int to_door_[2] = {-1, -1};
  int from_door_[2] = {-1, -1};
  std::unique_ptr<SerialDriver> driver_;
};

TEST_F(ComPortTest, APortNotOpenGivesNothingAndSaysWhy) {
  ComPort port(*driver_, 1);
  EXPECT_EQ(port.RxCount(), std::nullopt);
  EXPECT_EQ(port.Read(1), std::nullopt);
  EXPECT_FALSE(port.Tx());
  EXPECT_FALSE(port.ModemStatus());
  EXPECT_EQ(port.Send("x"), kComNotOpen);
  EXPECT_EQ(port.Suspend(), kComNotOpen);
  EXPECT_EQ(port.Resume(), kComNotOpen);
  EXPECT_EQ(ComPort(*driver_, 17).Open(2400, 0, 1, 8), kComBadPort);
}

TEST_F(ComPortTest, AnOpenPortCountsReadsAndSends) {
  ComPort port(*driver_, 1);
  ASSERT_EQ(port.Open(2400, 0, 1, 8), kComOk);
  EXPECT_EQ(port.SetCtsFlow(true), kComOk);
  EXPECT_EQ(port.RxCount(), 0);
  ASSERT_EQ(::write(to_door_[1], "ab", 2), 2);
  driver_->Pump();
  EXPECT_EQ(port.RxCount(), 2);
  // Takes one of the two waiting bytes; "b" stays, so the count drops to 1.
  EXPECT_EQ(port.Read(1), "a");
  EXPECT_EQ(port.RxCount(), 1);

  EXPECT_EQ(port.Send("hello"), kComOk);
  driver_->Pump();
  std::optional<TxStatus> tx = port.Tx();
  ASSERT_TRUE(tx);
  EXPECT_EQ(tx->queued, 0);
  EXPECT_EQ(tx->sent, 5);
  char got[16] = {};
  // This end is non-blocking: if nothing was sent, the read fails at once instead of hanging the
  // test.
  EXPECT_EQ(::read(from_door_[0], got, sizeof got), 5);
  EXPECT_EQ(std::string(got), "hello");
  // The queue is empty here, as tx->queued showed, so one byte over its size is refused for length
  // alone.
  EXPECT_EQ(port.Send(std::string(kQueueSize + 1, 'x')), kComNoRoom);
  ASSERT_TRUE(port.ModemStatus());
  EXPECT_EQ((*port.ModemStatus())[0], 1) << "carrier detect while the caller is there";
}

}  // namespace
}  // namespace drivers
