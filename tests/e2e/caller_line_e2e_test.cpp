// A remote caller as Linux BBSes connect one: on standard I/O through a pty
// (no local view), or on an inherited socket with the sysop's view on the
// terminal beside it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

// DOOR.SYS as a Linux BBS writes it: LF line ends, COM1:, ANSI ("GR").
const std::string kDoorSys =
    "COM1:\n38400\n8\n1\nN\nY\nN\nY\nY\nJOHN SMITH\nSpringfield, IL\n555-123-4567\n"
    "555-765-4321\nSECRET\n100\n12\n12/20/26\n3600\n60\nGR\n24\nN\n1,2,3\n1\n12/31/99\n7\nZ\n"
    "0\n0\n0\n9999\n";

const std::string kConfig = "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";

Options CallerOptions(Line line) {
  Options o;
  o.line = line;
  o.files["cardix.cfg"] = kConfig;
  o.files["door.sys"] = kDoorSys;
  o.faketime += kFastClock;
  return o;
}

TEST(CallerLine, StandardIoCallerSeesTheMenuAndQuits) {
  auto s = Session::Start({"cardix.cfg"}, CallerOptions(Line::kStdio));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());
  ExpectMenu(*s, Side::kCaller);
  EXPECT_EQ(s->Cursor(Side::kCaller), std::make_pair(17, 48));
  // The caller's screen is drawn with ANSI sequences and FF, not curses.
  EXPECT_NE(s->Output(Side::kCaller).find("\x1b[17;34f"), std::string::npos);
  EXPECT_EQ(s->Output(Side::kCaller).find("\x1b[?1049h"), std::string::npos);

  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

TEST(CallerLine, MenuMovesUnderTheScoresAndTheInstructions) {
  auto s = Session::Start({"cardix.cfg"}, CallerOptions(Line::kStdio));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->Settle());

  s->Type("2");
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Last Month Champ")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "    Your Choice ?    # "));
  ASSERT_TRUE(s->Settle());
  const MenuLine under_scores[] = {
      {21, 14, "    1 -  View Instructions    "},
      {21, 44, "    3 -  Play Game           "},
      {22, 44, "    4 -  Quit to BBS         "},
      {22, 14, "    Your Choice ?    # "},
  };
  for (const MenuLine& m : under_scores)
    EXPECT_EQ(s->TextAt(Side::kCaller, m.row, m.col, m.text.size()), m.text);
  EXPECT_EQ(s->Cursor(Side::kCaller), std::make_pair(22, 36)) << s->ScreenDump(Side::kCaller);

  s->Type("1");
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "INSTRUCTIONS FOR PLAYING CARDIX !"))
      << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "2 -  View Scores"));
  ASSERT_TRUE(s->Settle());
  const MenuLine under_instructions[] = {
      {22, 14, "    2 -  View Scores         "},
      {21, 44, "    3 -  Play Game           "},
      {22, 44, "    4 -  Quit to BBS         "},
      {21, 14, "    Your Choice ?    # "},
  };
  for (const MenuLine& m : under_instructions)
    EXPECT_EQ(s->TextAt(Side::kCaller, m.row, m.col, m.text.size()), m.text);
  EXPECT_EQ(s->Cursor(Side::kCaller), std::make_pair(21, 36)) << s->ScreenDump(Side::kCaller);

  s->Type("4");
  EXPECT_EQ(s->WaitExit(), 0);
}

// The title's logo: code page 437 bytes by default, UTF-8 with the keyword.
TEST(CallerLine, CodePage437OrUtf8OnTheWire) {
  const std::string logo = "╓───╖";
  {
    auto s = Session::Start({"cardix.cfg"}, CallerOptions(Line::kStdio));
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->WaitForText(Side::kCaller, logo)) << s->ScreenDump(Side::kCaller);
    EXPECT_NE(s->Output(Side::kCaller).find("\xd6\xc4\xc4\xc4\xb7"), std::string::npos);
    ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?"));
    ASSERT_TRUE(s->Settle());  // the menu throws away keys typed before it
    s->Type("4");
    EXPECT_EQ(s->WaitExit(), 0);
  }
  {
    Options o = CallerOptions(Line::kStdio);
    o.caller_utf8 = true;
    auto s = Session::Start({"cardix.cfg", "UTF8"}, o);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->WaitForText(Side::kCaller, logo)) << s->ScreenDump(Side::kCaller);
    EXPECT_NE(s->Output(Side::kCaller).find(logo), std::string::npos);
    EXPECT_EQ(s->Output(Side::kCaller).find("\xd6\xc4"), std::string::npos);
    ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?"));
    ASSERT_TRUE(s->Settle());  // the menu throws away keys typed before it
    s->Type("4");
    EXPECT_EQ(s->WaitExit(), 0);
  }
}

TEST(CallerLine, StandardIoCallerWhoHangsUpEndsTheDoor) {
  auto s = Session::Start({"cardix.cfg"}, CallerOptions(Line::kStdio));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  s->HangUp();
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST(CallerLine, SocketCallerAndSysopViewBothShowTheMenu) {
  auto s = Session::Start({"cardix.cfg", "DOORSYS"}, CallerOptions(Line::kSocket));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Your Choice ?")) << s->ScreenDump(Side::kSysop);
  ASSERT_TRUE(s->Settle());
  ExpectMenu(*s, Side::kCaller);
  ExpectMenu(*s, Side::kSysop);

  s->Type(Side::kCaller, "4");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

TEST(CallerLine, SocketCallerWhoHangsUpEndsTheDoor) {
  auto s = Session::Start({"cardix.cfg", "DOORSYS"}, CallerOptions(Line::kSocket));
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitForText(Side::kCaller, "Your Choice ?")) << s->ScreenDump(Side::kCaller);
  s->HangUp();
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->ModesNow(), s->ModesBefore());
}

// CONNECT=port: the door dials the port the BBS listens on (127.0.0.1, as
// ENiGMA's socket doors expect) and speaks telnet there, the sysop's view
// on the terminal beside it; the log names the line.
TEST(CallerLine, ConnectDialsTheBbsPortAndSpeaksTelnet) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  auto s = Session::Start({"cardix.cfg", "CONNECT=" + port}, CallerOptions(Line::kLocal));
  ASSERT_TRUE(s->Started());
  struct pollfd dialled = {listener, POLLIN, 0};
  ASSERT_EQ(::poll(&dialled, 1, 10000), 1) << s->Stderr();
  int bbs = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  ASSERT_GE(bbs, 0);

  // The caller's terminal reads the connection; the sysop's side is read
  // meanwhile, so the view never waits on a full pty.
  Terminal caller(Terminal::Kind::kBbsCp437, /*telnet=*/true);
  auto read_caller = [&](std::function<bool()> done) {
    return ReadConnection(*s, bbs, caller, done);
  };
  ASSERT_TRUE(read_caller([&] { return caller.Contains("Your Choice ?"); })) << caller.Dump();
  for (const MenuLine& m : kMenu)
    EXPECT_EQ(caller.TextAt(m.row, m.col, static_cast<int>(m.text.size())), m.text);
  ASSERT_TRUE(s->WaitForText(Side::kSysop, "Your Choice ?")) << s->ScreenDump(Side::kSysop);
  ASSERT_TRUE(s->Settle());
  ASSERT_EQ(::send(bbs, "4", 1, MSG_NOSIGNAL), 1);
  EXPECT_TRUE(read_caller([] { return false; })) << "the door never closed the connection";
  ::close(bbs);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_NE(s->FileText("CARDIX.LOG").value_or("").find("line 127.0.0.1:" + port + ", drop file"),
            std::string::npos);
}

}  // namespace
}  // namespace e2e
