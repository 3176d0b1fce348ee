// The game server's platform side: the node pool's locks, the RLogin
// handshake's read through its zero bytes, the peer's address and the
// password hashes.
#include "platform/server_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/password_hash.h"

namespace platform {
namespace {

// Gives each test a directory of its own, so lock files left by one test cannot make nodes look
// busy in the next.
class NodePool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/cardix-nodes-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    prefix_ = dir_ + "/CARDIX-NODE";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_, prefix_;
};

TEST_F(NodePool, TakesTheLowestFreeNodeUntilAllAreHeld) {
  int error = -1;
  NodeLock first = NodeLock::TakeFree(prefix_, 3, error);
  EXPECT_EQ(first.Node(), 1);
  EXPECT_EQ(error, 0);
  NodeLock second = NodeLock::TakeFree(prefix_, 3, error);
  NodeLock third = NodeLock::TakeFree(prefix_, 3, error);
  EXPECT_EQ(second.Node(), 2);
  EXPECT_EQ(third.Node(), 3);
  NodeLock none = NodeLock::TakeFree(prefix_, 3, error);
  EXPECT_EQ(none.Node(), 0);
  EXPECT_EQ(error, 0) << "all busy is no error";
  // A node let go is taken again, the lowest first.
  second = NodeLock();
  // Nodes 1 and 3 are still held by first and third, so 2 is the lowest free. The unnamed lock
  // lasts just for this statement.
  EXPECT_EQ(NodeLock::TakeFree(prefix_, 3, error).Node(), 2);
  EXPECT_TRUE(std::filesystem::exists(prefix_ + "1.LCK"));
}

TEST_F(NodePool, ANodeOfAProcessThatEndsIsFreeAgain) {
  int error = 0;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit status, since a failed EXPECT in it would not reach the
  // parent. _exit runs no destructors, so it is the end of the process that frees node 1, not
  // NodeLock.
  if (child == 0) {
    NodeLock held = NodeLock::TakeFree(prefix_, 2, error);
    ::_exit(held.Node() == 1 ? 0 : 1);
  }
  int status = 0;
  // The parent has to wait first: with the child still running, node 1 could be held and TakeFree
  // would give 2.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(NodeLock::TakeFree(prefix_, 2, error).Node(), 1);
}

TEST_F(NodePool, ADirectoryThatCannotHoldTheLocksIsAnError) {
  int error = 0;
  NodeLock none = NodeLock::TakeFree(dir_ + "/missing/CARDIX-NODE", 2, error);
  EXPECT_EQ(none.Node(), 0);
  EXPECT_EQ(error, ENOENT);
}

TEST(ReadThroughZeros, StopsAtTheLastZeroAndLeavesTheRest) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The length is given because a plain literal would end at its first zero. 1 + 3 + 5 + 10 bytes
  // reach the fourth zero, which makes 19, and the 4 bytes of keys bring it to 23.
  const std::string sent("\0pw\0user\0ansi/9600\0keys", 23);
  ASSERT_EQ(::write(pair[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  std::string got;
  EXPECT_EQ(ReadThroughZeros(pair[0], 4, 400, 1000, -1, got, true), ZerosRead::kDone);
  EXPECT_EQ(got, sent.substr(0, 19));
  char rest[8] = {};
  // The buffer has room for 8, so a count of 4 shows that exactly the bytes behind the fourth zero
  // were left in the socket.
  EXPECT_EQ(::read(pair[0], rest, sizeof rest), 4);
  EXPECT_EQ(std::string(rest, 4), "keys");

  // Each call wants four zeros within 40 bytes. Two zeros and an open peer run into the timeout,
  // the same bytes with a closed peer give kClosed, and 1 + 50 bytes pass the limit.
  struct Case {
    std::string bytes;
    bool close_after;
    ZerosRead result;
  } cases[] = {
      {std::string("x\0", 2), false, ZerosRead::kNotZeroFirst},
      {std::string("\0a\0b", 4), false, ZerosRead::kTimeout},
      {std::string("\0a\0b", 4), true, ZerosRead::kClosed},
      {std::string(1, '\0') + std::string(50, 'a'), false, ZerosRead::kTooLong},
  };
  for (const Case& c : cases) {
    int p[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
    ASSERT_EQ(::write(p[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    if (c.close_after) ::close(p[1]);
    std::string out;
    EXPECT_EQ(ReadThroughZeros(p[0], 4, 40, 200, -1, out, true), c.result) << c.bytes;
    ::close(p[0]);
    if (!c.close_after) ::close(p[1]);
  }
  // A signal's pipe wakes the wait.
  int p[2], wake[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
  ASSERT_EQ(::pipe(wake), 0);
  // The byte is in the pipe before the call, so the wait ends early instead of running to its 5000
  // limit.
  ASSERT_EQ(::write(wake[1], "x", 1), 1);
  std::string out;
  EXPECT_EQ(ReadThroughZeros(p[0], 4, 40, 5000, wake[0], out, true), ZerosRead::kWoken);
  for (int fd : {p[0], p[1], wake[0], wake[1], pair[0], pair[1]}) ::close(fd);
}

TEST(PeerAddress, OfAUnixSocketAndOfNone) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(PeerAddress(pair[0]), "local");
  EXPECT_EQ(PeerAddress(-1), "unknown");
  // One open file under two numbers, as inetd hands a connection over.
  int again = ::dup(pair[0]);
  EXPECT_TRUE(SameOpenFile(pair[0], again));
  EXPECT_FALSE(SameOpenFile(pair[0], pair[1]));
  EXPECT_FALSE(SameOpenFile(pair[0], -1));
  ::close(again);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(SshClientAddress, TheAddressAndPortSshdGives) {
  // An IPv6 address goes in brackets to keep its colons apart from the port's. A missing or
  // non-numeric port, or an escape sequence in place of the address, gives unknown.
  struct Case {
    const char* value;  // nullptr: unset
    const char* shown;
  } cases[] = {
      {"192.0.2.7 51234 22", "192.0.2.7:51234"},
      {"2001:db8::1 40000 22", "[2001:db8::1]:40000"},
      {nullptr, "unknown"},
      {"", "unknown"},
      {"192.0.2.7", "unknown"},
      {"\x1b[2J 1 22", "unknown"},
      {"192.0.2.7 port 22", "unknown"},
  };
  for (const Case& c : cases) {
    if (c.value)
      ::setenv("SSH_CLIENT", c.value, 1);
    else
      ::unsetenv("SSH_CLIENT");
    EXPECT_EQ(SshClientAddress(), c.shown) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("SSH_CLIENT");
}

TEST(PasswordHash, YescryptHashesThatOnlyTheirPasswordMatches) {
  std::string hash = HashPassword("correct horse");
  ASSERT_EQ(hash.rfind("$y$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("correct"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("correct horse", hash));
  EXPECT_FALSE(PasswordMatches("correct horsf", hash));
  EXPECT_FALSE(PasswordMatches("", hash));
  // A fresh salt each time.
  EXPECT_NE(HashPassword("correct horse"), hash);
  // One made before, by cardix --hash-password.
  EXPECT_TRUE(PasswordMatches(
      "secret", "$y$j9T$Ry47eq5eju7n/JviGkptw1$hMOYhSLs6BIyNJYS8h.m9/s8OjcdTBTat1OqSRTtDZC"));
  // The last value is the hash above cut off after its salt: with no digest to compare, it must
  // not match.
  for (const char* bad : {"", "*", "!", "$y$", "plain", "$y$j9T$Ry47eq5eju7n/JviGkptw1$"})
    EXPECT_FALSE(PasswordMatches("secret", bad)) << bad;
  EXPECT_FALSE(PasswordMatches(std::string("sec\0ret", 7), hash));
}

}  // namespace
}  // namespace platform
