// The BBS entries of examples/bbs run as their BBS would run them: each
// entry's command line, with a test directory in place of /opt/..., the
// drop file where that BBS writes it and the node directory made by
// cardix --init, whose own sample drop file is taken away, so that only
// DROP= can find the node's. The door plays to the menu on the line the
// entry chooses and leaves; its log names the node and the drop file read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDoorDir = "/opt/bbs/doors/cardix";
const std::string kProgram = "/usr/games/cardix";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A node directory made by --init in `dir`, without its sample drop file.
fs::path InitNode(const fs::path& dir) {
  const fs::path node = dir / "doors/cardix";
  int status = 0;
  const std::string out =
      RunCommand(Quoted(CARDIX_PROGRAM) + " --init " + Quoted(node.string()) + " 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  fs::remove(node / "dropfiles/door.sys");
  return node;
}

void WriteDropFile(const fs::path& path, const std::string& sample) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << SourceFile("examples/dropfiles/" + sample);
}

// The door on standard I/O: the menu, then 4 to leave; the log names the
// drop file and the node.
void VisitOnStandardIo(std::unique_ptr<Session> s, const fs::path& node, const fs::path& drop) {
  ASSERT_TRUE(s->Started());
  Player p(*s, 22, 12);
  ASSERT_TRUE(p.Expect("Your Choice ?")) << s->Stderr();
  ExpectMenu(*s, Side::kCaller);
  ASSERT_TRUE(p.Key("4"));
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->Stderr(), "");
  const std::string log = ReadFile(node / "CARDIX.LOG");
  EXPECT_NE(log.find("node 3, line standard I/O, drop file " + drop.string()), std::string::npos)
      << log;
}

TEST(BbsEntries, SynchronetRunsTheCommandLineOfItsInstallFile) {
  SharedDir scratch("bbs-synchronet");
  const fs::path node = InitNode(scratch.path());
  const fs::path drop = fs::path(scratch.path()) / "sbbs/node3/DOOR.SYS";
  WriteDropFile(drop, "door.sys");
  const std::string ini = SourceFile("examples/bbs/synchronet-install-xtrn.ini");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(ini, m, std::regex("\\n\\[prog:CARDIX\\]\\n([^\\[]*)")));
  const std::string program = m[1];
  ASSERT_TRUE(std::regex_search(program, m, std::regex("(^|\\n)cmd *= *([^\\n]*)")));
  std::string cmd = m[2];
  // Drop file type 3 is DOOR.SYS; settings: several users, standard I/O
  // intercepted, a native program.
  EXPECT_TRUE(std::regex_search(program, std::regex("(^|\\n)type *= *3\\n"))) << program;
  EXPECT_TRUE(std::regex_search(program, std::regex("(^|\\n)settings *= *16389\\n"))) << program;
  cmd = Replaced(Replaced(cmd, "%f", drop.string()), "%#", "3");
  std::istringstream words(cmd);
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args[0], kProgram);
  args.erase(args.begin());
  Options o;
  o.line = Line::kStdio;
  o.faketime += kFastClock;
  o.work_dir = node;  // the start-up directory: the install file's own
  VisitOnStandardIo(Session::Start(args, o), node, drop);
}

TEST(BbsEntries, MysticRunsItsScriptWithTheNodesTemporaryDirectory) {
  SharedDir scratch("bbs-mystic");
  const fs::path node = InitNode(scratch.path());
  const fs::path temp = fs::path(scratch.path()) / "mystic/temp3";
  const fs::path drop = temp / "door32.sys";
  WriteDropFile(drop, "door32.sys");
  const std::string script = SourceFile("examples/bbs/mystic-cardix.sh");
  EXPECT_NE(script.find("Data      " + kDoorDir + "/mystic-cardix.sh %P %N"), std::string::npos)
      << script;
  const fs::path copy = node / "mystic-cardix.sh";
  std::ofstream(copy, std::ios::binary)
      << Replaced(Replaced(script, kDoorDir, node.string()), kProgram, CARDIX_PROGRAM);
  fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add);
  Options o;
  o.line = Line::kStdio;
  o.faketime += kFastClock;
  o.program = copy.string();
  o.work_dir = scratch.path();  // Mystic's own directory; the script changes to the door's
  // %P ends in a slash.
  VisitOnStandardIo(Session::Start({temp.string() + "/", "3"}, o), node, drop);
}

// The arguments of one door entry of the ENiGMA½ menu file.
std::vector<std::string> EnigmaArgs(const std::string& menu, const std::string& entry,
                                    std::string& config) {
  const size_t start = menu.find("\n        " + entry + ": {");
  EXPECT_NE(start, std::string::npos) << entry;
  if (start == std::string::npos) return {};
  const size_t end = menu.find("\n        }", start);
  config = menu.substr(start, end - start);
  const size_t open = config.find("args: [");
  const size_t close = config.find("]", open);
  std::vector<std::string> args;
  const std::string list = config.substr(open, close - open);
  const std::regex quoted("\"([^\"]*)\"");
  for (std::sregex_iterator i(list.begin(), list.end(), quoted), e; i != e; ++i)
    args.push_back((*i)[1]);
  return args;
}

TEST(BbsEntries, EnigmaEntriesConnectToThePortTheBbsListensOn) {
  const std::string menu = SourceFile("examples/bbs/enigma-doors.hjson");
  struct Entry {
    std::string command, entry;
    Terminal::Kind terminal;
  };
  for (const Entry& e : {Entry{"CARDIX", "doorCardix", Terminal::Kind::kBbsCp437},
                         Entry{"CARDIXU", "doorCardixUtf8", Terminal::Kind::kBbsUtf8}}) {
    SCOPED_TRACE(e.entry);
    // The doors menu starts the entry; ENiGMA½ needs its name.
    EXPECT_TRUE(std::regex_search(menu, std::regex("value: \\{ command: \"" + e.command +
                                                   "\" \\}\\s*action: @menu:" + e.entry + "\\s")))
        << menu;
    std::string config;
    std::vector<std::string> args = EnigmaArgs(menu, e.entry, config);
    for (const char* field : {"name: Cardix\n", "dropFileType: DOOR\n", "io: socket\n"})
      EXPECT_NE(config.find(field), std::string::npos) << field << config;
    EXPECT_NE(config.find("cmd: " + kProgram + "\n"), std::string::npos) << config;
    EXPECT_NE(config.find("cwd: " + kDoorDir + "\n"), std::string::npos) << config;
    const bool utf8 = e.terminal == Terminal::Kind::kBbsUtf8;
    EXPECT_EQ(config.find("encoding: utf8\n") != std::string::npos, utf8) << config;

    SharedDir scratch("bbs-enigma");
    const fs::path node = InitNode(scratch.path());
    const fs::path enigma = fs::path(scratch.path()) / "enigma-bbs";
    const fs::path drop = enigma / "drop/node3/DOOR.SYS";
    WriteDropFile(drop, "door.sys");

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
    for (std::string& a : args)
      a = Replaced(Replaced(Replaced(Replaced(a, "{node}", "3"), "{srvPort}", port),
                            "/opt/enigma-bbs", enigma.string()),
                   kDoorDir, node.string());

    Options o;
    o.line = Line::kLocal;  // the terminal ENiGMA½ was started on: the sysop's view
    o.faketime += kFastClock;
    o.work_dir = node;  // cwd
    auto s = Session::Start(args, o);
    ASSERT_TRUE(s->Started());
    struct pollfd dialled = {listener, POLLIN, 0};
    ASSERT_EQ(::poll(&dialled, 1, 10000), 1) << s->Stderr();
    int bbs = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(bbs, 0);
    Terminal caller(e.terminal, /*telnet=*/true);
    auto read_caller = [&](std::function<bool()> done) {
      return ReadConnection(*s, bbs, caller, done);
    };
    ASSERT_TRUE(read_caller([&] { return caller.Contains("Your Choice ?"); })) << caller.Dump();
    for (const MenuLine& m : kMenu)
      EXPECT_EQ(caller.TextAt(m.row, m.col, static_cast<int>(m.text.size())), m.text);
    // UTF-8 goes out only to the entry that says so: the title's box lines.
    EXPECT_EQ(caller.Raw().find("\xe2\x94") != std::string::npos, utf8);
    ASSERT_TRUE(s->WaitForText(Side::kSysop, "Your Choice ?")) << s->ScreenDump(Side::kSysop);
    ASSERT_TRUE(s->Settle());
    ASSERT_EQ(::send(bbs, "4", 1, MSG_NOSIGNAL), 1);
    EXPECT_TRUE(read_caller([] { return false; })) << "the door never closed the connection";
    ::close(bbs);
    EXPECT_EQ(s->WaitExit(), 0);
    const std::string log = ReadFile(node / "CARDIX.LOG");
    const std::string line = "127.0.0.1:" + port + (utf8 ? ", UTF-8" : "");
    EXPECT_NE(log.find("node 3, line " + line + ", drop file " + drop.string()), std::string::npos)
        << log;
  }
}

}  // namespace
}  // namespace e2e
