// The web page's Telnet side (share/cardix/web/telnet.js), run by node on a
// table of the door's byte streams: what reaches the screen, what the page
// answers, how keys go out. The bytes are hex; a space splits the door's
// stream into WebSocket messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Case {
  const char* what;
  const char* opening;  // "start" when the page opened with its requests
  const char* door;     // the door's bytes, messages split by spaces
  const char* keys;     // typed
  const char* data;     // to the screen ("-" none)
  const char* replies;  // to the door
  const char* sent;     // the keys as sent
};

// IAC ff, DONT fe, DO fd, WONT fc, WILL fb, SB fa, SE f0; BINARY 00,
// ECHO 01, SGA 03, TTYPE 18, NAWS 1f.
const Case kCases[] = {
    {"text passes", "", "48690d0a", "", "48690d0a", "-", "-"},
    {"an escaped 0xFF is one data byte", "", "41ffff42", "", "41ff42", "-", "-"},
    {"the door's echo is agreed once", "", "fffb01 fffb01 43", "", "43", "fffd01", "-"},
    {"an option the page does not know is refused", "", "fffd18fffb1f", "", "-", "fffc18fffe1f",
     "-"},
    {"a command cut between messages", "", "ff fb 0141", "", "41", "fffd01", "-"},
    {"a subnegotiation is dropped whole", "", "fffa1801fff041", "", "41", "-", "-"},
    {"an escaped 0xFF inside one too", "", "fffa18 ffff00fff042", "", "42", "-", "-"},
    {"a broken subnegotiation ends at the next command", "", "fffa1801fffb0143", "", "43", "fffd01",
     "-"},
    {"NOP and GA are dropped", "", "41fff1fff942", "", "4142", "-", "-"},
    {"the door stops echoing: agreed once", "", "fffb01 fffc01 fffc01", "", "-", "fffd01fffe01",
     "-"},
    {"Enter is CR NUL before binary mode", "", "", "0d", "-", "-", "0d00"},
    {"a typed 0xFF is doubled", "", "", "41ff", "-", "-", "41ffff"},
    {"binary mode asked by the door: Enter is CR", "", "fffd00", "0d", "-", "fffb00", "0d"},
    {"after the opening the door's consent is not answered", "start",
     "fffb01fffb03fffb00fffd00fffd03", "0d", "-", "-", "0d"},
    {"after the opening a refusal is acknowledged", "start", "fffe00", "0d", "-", "fffc00", "0d00"},
};

std::string RunFilter(const std::string& input) {
  const std::string dir = CARDIX_FIXTURES "/../..";
  const std::string cases = testing::TempDir() + "web_telnet_cases.txt";
  std::ofstream(cases) << input;
  const std::string command = "node '" + dir + "/tests/unit/web_telnet.mjs' '" + dir +
                              "/share/cardix/web/telnet.js' < '" + cases + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    EXPECT_EQ(::pclose(p), 0) << out;
  }
  return out;
}

TEST(WebTelnet, TakesCommandsOutAnswersThemOnceAndSendsKeys) {
  std::string input;
  for (const Case& c : kCases) input += std::string(c.opening) + "|" + c.door + "|" + c.keys + "\n";
  std::istringstream out(RunFilter(input));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    std::istringstream fields(line);
    std::string start, data, replies, sent;
    fields >> start >> data >> replies >> sent;
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(sent, c.sent);
    // The opening: DO for what the door may do, WILL for what the page does.
    EXPECT_EQ(start, std::string(c.opening).empty() ? "-" : "fffd00fffd01fffd03fffb00fffb03");
  }
}

}  // namespace
