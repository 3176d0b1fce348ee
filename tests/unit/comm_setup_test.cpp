// OpenCommPort on a pty standing in for the serial device: the port table,
// the locked speed, the line settings and the fatal messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "door/door.h"
#include "drivers/serial.h"
#include "tests/support/door_parts.h"

namespace {

// Opens a real terminal device through OpenCommPort and looks at the result from three sides: the
// driver's port table and settings, the termios of the device, and the text on stderr when the
// open fails. SetUp makes a pty, names its slave as the serial path and fills a session for port 1
// at 2400 with 8 data bits. Each test changes what it needs in the session or the options, then
// calls OpenFails, which turns DoorExit into the message told before it.
class CommSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slave can be opened by its path once the master is granted and unlocked, hence the
    // order. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_path_ = ::ptsname(master_);
    slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);

    door::CommandLine options;
    options.serial = true;
    options.serial_path = slave_path_;
    door_.SetOptions(options);
    door::DoorSession& s = door_.Session();
    s.ComPort = 1;
    s.Line = door::LineMode::kRemote;
    s.PortSpeed = 2400;
    s.DataBits = 8;
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
  }

  // Changes a copy of the options and hands the whole set back, so the serial path from SetUp
  // stays unless the change replaces it. The parameter is a plain function pointer: lambdas passed
  // here cannot capture.
  void WithOptions(void (*change)(door::CommandLine&)) {
    door::CommandLine options = door_.Options();
    change(options);
    door_.SetOptions(options);
  }
  // What OpenCommPort told the sysop before it ended the program; "" when
  // it returned.
  std::string OpenFails(const std::string& irq = "", const std::string& addr = "") {
    // The capture is ended on both paths, after the catch, because gtest allows one stderr capture
    // at a time. Text written by an open that returned is dropped, so "" stands for success.
    testing::internal::CaptureStderr();
    bool ended = false;
    try {
      door_.OpenCommPort(irq, addr);
    } catch (const door::DoorExit&) {
      ended = true;
    }
    std::string said = testing::internal::GetCapturedStderr();
    return ended ? said : "";
  }
  // Terminal settings belong to the device, not to a descriptor, so the test's own slave
  // descriptor shows what the door set through its own.
  struct termios Line() const {
    struct termios t {};
    ::tcgetattr(slave_, &t);
    return t;
  }

  // Declared before door_, which is built on it and so must be destroyed first.
  platform::FakeClock clock_{platform::MakeTimestamp(2024, 3, 1, 12, 0, 0)};
  testing_support::TestDoor door_{clock_};
  int master_ = -1, slave_ = -1;
  std::string slave_path_;
};

TEST_F(CommSetupTest, IrqAndAddressSetTheTableEntryBeforeTheOpen) {
  door_.Session().ComPort = 3;
  EXPECT_EQ(OpenFails("IRQ=5", "ADDR=&H2F8"), "");
  // "&H2F8" is read as hexadecimal, giving 0x2F8. The entry held 0x3E8 and IRQ 4 before, as the
  // next test shows.
  drivers::PortAddress a = door_.Link().Line()->PortTableEntry(3);
  EXPECT_EQ(a.base, 0x2F8);
  EXPECT_EQ(a.irq, 5);
}

TEST_F(CommSetupTest, OnlyOneOfIrqAndAddressChangesNothing) {
  door_.Session().ComPort = 3;
  EXPECT_EQ(OpenFails("IRQ=5", ""), "");
  EXPECT_EQ(door_.Link().Line()->PortTableEntry(3).base, 0x3E8);
  EXPECT_EQ(door_.Link().Line()->PortTableEntry(3).irq, 4);
  EXPECT_EQ(OpenFails("", "ADDR=&H2F8"), "");
  EXPECT_EQ(door_.Link().Line()->PortTableEntry(3).base, 0x3E8);
  // Both texts are given here, yet an IRQ of 0 counts as none, so the address is not taken either.
  EXPECT_EQ(OpenFails("IRQ=X", "ADDR=&H2F8"), "");  // no number: 0
  EXPECT_EQ(door_.Link().Line()->PortTableEntry(3).base, 0x3E8);
}

TEST_F(CommSetupTest, Ps2KeywordSwitchesTheTable) {
  WithOptions([](door::CommandLine& o) { o.ps2 = true; });
  door_.Session().ComPort = 3;
  EXPECT_EQ(OpenFails(), "");
  EXPECT_EQ(door_.Link().Line()->PortTableEntry(3).base, 0x3220);
  EXPECT_EQ(door_.Link().Line()->PortTableEntry(3).irq, 3);
}

// Each half has one bad value: first IRQ 16 on a good port, then port 17 with an IRQ that is
// accepted elsewhere.
TEST_F(CommSetupTest, RefusedAddressEndsTheProgram) {
  EXPECT_EQ(OpenFails("IRQ=16", "ADDR=&H2F8"), "Not able to set new IRQ and Address\n");
  door_.Session().ComPort = 17;
  EXPECT_EQ(OpenFails("IRQ=5", "ADDR=&H2F8"), "Not able to set new IRQ and Address\n");
}

TEST_F(CommSetupTest, SpeedsHandedToTheDriver) {
  struct Case {
    int32_t port_speed, locked;
    // In these cases 38400 and above go as the speed divided by 100 and negated, so 57600 gives
    // -576; 9600 goes unchanged.
    int speed;  // the driver's value
    speed_t baud;
  };
  const Case cases[] = {
      {2400, 38400, -384, B38400},  // the locked speed replaces the caller's
      {57600, 0, -576, B57600},     {38400, 0, -384, B38400}, {115200, 0, -1152, B115200},
      {28800, 38400, -384, B38400},  // a speed the driver refuses, but locked
      {9600, 0, 9600, B9600},
  };
  for (const Case& c : cases) {
    door::DoorSession& s = door_.Session();
    s.PortSpeed = c.port_speed;
    s.LockedSpeed = c.locked;
    ASSERT_EQ(OpenFails(), "") << c.port_speed;
    struct termios t = Line();
    EXPECT_EQ(cfgetospeed(&t), c.baud) << c.port_speed;
    // A locked speed is also written back to the session: 2400 locked at 38400 leaves PortSpeed at
    // 38400. Both fields are therefore set anew for each case.
    EXPECT_EQ(s.PortSpeed, c.locked ? c.locked : c.port_speed);
    EXPECT_EQ(door_.Link().Line()->Settings(1).speed, c.speed);
    EXPECT_TRUE(Line().c_cflag & CRTSCTS);  // CTS flow control is switched on
  }
}

// The driver's code on the first line, as BBSes know it; on the second the
// line by its name, why, and what to do.
TEST_F(CommSetupTest, RefusedOpenEndsTheProgramWithTheDriversCode) {
  const std::string settings_fix =
      ". The speed and the line settings come from the drop file; LOCKED:n sets the speed.\n";
  struct Case {
    int32_t port_speed;
    float data_bits;
    float com;
    std::string first, why;
  };
  const Case cases[] = {
      {28800, 8, 1, "Error -2 opening comm port\n",
       ": 28800 bit/s is no speed a serial device takes"},
      {2400, 9, 1, "Error -4 opening comm port\n",
       ": the line settings of 9 data bits are refused (7 and 8 are known)"},
      {2400, 0, 1, "Error -4 opening comm port\n",
       ": the line settings of 0 data bits are refused (7 and 8 are known)"},
      {2400, 8, 0, "Error -1 opening comm port\n", ": COM0 is no port from 1 to 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + c.why);
    door_.Session().PortSpeed = c.port_speed;
    door_.Session().DataBits = c.data_bits;
    door_.Session().ComPort = c.com;
    std::string told = OpenFails();
    // Must stop the test on a mismatch: if the message were shorter than the first line, the
    // substr below would throw.
    ASSERT_EQ(told.substr(0, c.first.size()), c.first);
    std::string second = told.substr(c.first.size());
    // rfind from position 0 is a "starts with" check. The pty's number differs from run to run, so
    // the rest of the path is left out and the text from " at " on is searched for.
    EXPECT_EQ(second.rfind("The caller's line /dev/", 0), 0u) << second;
    EXPECT_NE(second.find(" at " + std::to_string(c.port_speed) + c.why + settings_fix),
              std::string::npos)
        << second;
  }
}

TEST_F(CommSetupTest, DeviceThatCannotBeOpened) {
  WithOptions([](door::CommandLine& o) { o.serial_path = "/nonexistent/ttyS0"; });
  // The system's own reason, here for a missing path, stands where a refused setting has its
  // explanation.
  EXPECT_EQ(OpenFails(),
            "Error -9 opening comm port\n"
            "The caller's line /nonexistent/ttyS0 at 2400: No such file or directory. Check "
            "SERIAL= (or the drop file's COM port) and that this user may open the device (the "
            "dialout group).\n");
}

TEST_F(CommSetupTest, LineSettingsFromDataBits) {
  struct Case {
    float data_bits;
    int data, parity, stop;
  };
  // The session gives just the number of data bits; parity follows from it, 2 for 7 bits and 0 for
  // 8, with one stop bit in both cases.
  const Case cases[] = {{7, 7, 2, 1}, {8, 8, 0, 1}};
  for (const Case& c : cases) {
    door_.Session().DataBits = c.data_bits;
    ASSERT_EQ(OpenFails(), "");
    drivers::PortSettings s = door_.Link().Line()->Settings(1);
    EXPECT_EQ(s.data_bits, c.data);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stop_bits, c.stop);
    EXPECT_TRUE(s.cts_flow);
  }
}

TEST_F(CommSetupTest, OpenLineReachesTheCaller) {
  ASSERT_EQ(OpenFails(), "");
  int err = 0;
  door_.Link().Line()->ComSend(1, "hi", err);
  EXPECT_EQ(err, 0);
  char buf[8] = {};
  // The master is in blocking mode, so this read would wait if ComSend had left nothing on the
  // line.
  EXPECT_EQ(::read(master_, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
}

}  // namespace
