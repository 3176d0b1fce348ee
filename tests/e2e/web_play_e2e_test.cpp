// The web page played end to end, as a web player reaches the game:
// headless Chromium loads the page from websockify (--web), whose WebSocket
// carries the connection to a socket where systemd-socket-activate starts
// the door for it as cardix-webplay.socket does (TELNET, the socket on its
// standard input and output). The test reads the screen from xterm.js's
// buffer and types into xterm.js's text field through chromedriver
// (tests/e2e/web_play.mjs): the page's terminal answers the door's test of
// UTF-8, a new player joins, and plays a game: the deal checked against the
// rules' model for the date, groups found with the model and marked with
// the arrow keys, the score read from the page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A program run in a process group of its own, with pipes to its standard
// input and from its standard output; standard error goes to a file. The
// group is ended (SIGTERM, then SIGKILL) when the object goes, so nothing
// it started stays behind.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
        const std::string& dir, const std::string& error_file) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv_text = args, env_text = env;
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      int err = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (err >= 0) ::dup2(err, 2);
      if (::chdir(dir.c_str()) == 0) ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (pid_ > 0) ::setpgid(pid_, pid_);
  }
  ~Child() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) ::usleep(20000);
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(to_, text.data(), text.size());
  }
  // The next line of its output, without the newline; nullopt at its end
  // or after `seconds`.
  std::optional<std::string> ReadLine(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      struct pollfd p = {from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(from_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
};

// The board's cells: a card's box at rows 3, 8, 13 and 18, columns 4, 13,
// 22 and 31; its face begins one column in with its value (A, 2 .. 9, 1 of
// 10, J, Q, K), and its suit's glyph stands in the box's first four rows.
constexpr int kBoardRow[5] = {0, 3, 8, 13, 18};
constexpr int kBoardCol[5] = {0, 4, 13, 22, 31};
const char* const kSuitGlyph[7] = {"", "", "", "\u2665", "\u2666", "\u2663", "\u2660"};

// The page in the browser, through web_play.mjs.
class WebPage {
 public:
  // `any_certificate`: the browser takes a certificate it cannot check.
  WebPage(const std::string& url, const std::string& dir, bool any_certificate = false)
      : driver_({"node", std::string(CARDIX_SOURCE_DIR) + "/tests/e2e/web_play.mjs", url, "360",
                 "740", any_certificate ? "any-certificate" : "checked-certificate"},
                {"PATH=/usr/bin:/bin", "HOME=" + dir, "LANG=C.UTF-8"}, dir, dir + "/node.err"),
        dir_(dir) {}

  // One answer: its lines before the ".", or a failure with what came.
  std::vector<std::string> Ask(const std::string& command, double seconds = 30) {
    if (!command.empty()) driver_.Send(command);
    std::vector<std::string> lines;
    for (;;) {
      std::optional<std::string> line = driver_.ReadLine(seconds);
      if (!line) {
        ADD_FAILURE() << "no answer to \"" << command << "\"\n"
                      << ReadFile(dir_ + "/node.err") << testing::PrintToString(lines);
        return lines;
      }
      if (*line == ".") break;
      if (line->rfind("error ", 0) == 0) ADD_FAILURE() << command << ": " << *line;
      lines.push_back(*line);
    }
    rows_.clear();
    for (const std::string& l : lines)
      if (l.rfind("row ", 0) == 0) rows_.push_back(l.substr(4));
    return lines;
  }
  bool Ready() {
    std::vector<std::string> a = Ask("", 60);
    return !a.empty() && a[0] == "ready";
  }
  // Waits until a row holds `text`.
  bool Wait(const std::string& text, double seconds = 15) {
    std::vector<std::string> a = Ask("wait " + std::to_string(seconds) + " " + text, seconds + 30);
    if (!a.empty() && a[0] == "ok") return true;
    ADD_FAILURE() << "no \"" << text << "\" on the page\n" << Dump();
    return false;
  }
  // Waits until the row shows `text` from `col` on.
  bool WaitAt(int row, int col, const std::string& text, double seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int cells = 0;
    for (size_t i = 0; i < text.size(); ++i)
      cells += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    do {
      Ask("rows");
      if (TextAt(row, col, cells) == text) return true;
      ::usleep(50000);
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "no \"" << text << "\" at row " << row << ", column " << col << "\n" << Dump();
    return false;
  }
  bool Keys(const std::string& json) {
    std::vector<std::string> a = Ask("keys " + json);
    if (!a.empty() && a[0] == "ok") return true;
    ADD_FAILURE() << "no answer to the keys " << json;
    return false;
  }
  bool Button(const std::string& label) {
    std::vector<std::string> a = Ask("button " + label);
    if (!a.empty() && a[0] == "ok") return true;
    ADD_FAILURE() << "no answer to the button " << label;
    return false;
  }
  // The row's text (1-based) from `col` (1-based) for `length` cells: the
  // rows are UTF-8, a cell one code point.
  std::string TextAt(int row, int col, int length) const {
    if (row < 1 || row > static_cast<int>(rows_.size())) return "";
    const std::string& r = rows_[row - 1];
    size_t at = 0;
    int cell = 1;
    std::string out;
    while (at < r.size() && cell < col + length) {
      size_t next = at + 1;
      while (next < r.size() && (static_cast<unsigned char>(r[next]) & 0xC0) == 0x80) ++next;
      if (cell >= col) out += r.substr(at, next - at);
      at = next, ++cell;
    }
    return out;
  }
  // The card at board position `p` shows `card`: its value, its suit.
  bool Shows(int p, int card) const {
    static const char kFirst[] = "?A234567891JQK";
    const int row = kBoardRow[(p - 1) / 4 + 1], col = kBoardCol[(p - 1) % 4 + 1];
    if (TextAt(row, col + 1, 1) != std::string(1, kFirst[model::ValueOf(card)])) return false;
    for (int r = row; r < row + 4; ++r)
      if (TextAt(r, col, 9).find(kSuitGlyph[model::SuitOf(card)]) != std::string::npos) return true;
    return false;
  }
  std::string Dump() const {
    std::string out;
    for (const std::string& r : rows_) out += "|" + r + "|\n";
    return out;
  }

 private:
  Child driver_;
  std::string dir_;
  std::vector<std::string> rows_;
};

std::string Field(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& l : lines)
    if (l.rfind(name + " ", 0) == 0) return l.substr(name.size() + 1);
  return "";
}

// The keys WebDriver types for a keypad step: the four straight ones as the
// arrow keys, the diagonals as their digits.
std::string StepKeys(char key) {
  switch (key) {
    case '8':
      return "\\uE013";
    case '2':
      return "\\uE015";
    case '4':
      return "\\uE012";
    case '6':
      return "\\uE014";
    default:
      return std::string(1, key);
  }
}

// The game server for web players in a directory of its own: the door for
// each connection on a socket of systemd-socket-activate (as
// cardix-webplay.socket starts it: TELNET, the socket on its standard input
// and output, its dates from libfaketime with the clock ten times as fast),
// and websockify serving the page (with `web_options` added) in front of it.
class WebServer {
 public:
  WebServer(const fs::path& root, const std::vector<std::string>& web_options)
      : root_(root),
        node_(root / "node"),
        door_port_(FreeLoopbackPort()),
        web_port_(FreeLoopbackPort()) {
    fs::create_directories(node_);
    std::ofstream(node_ / "cardix.cfg")
        << "dropfiles/door.sys\nCardix Web BBS\nJane\nSysop\n0\n3\n1\n";
    // (systemd-socket-activate gives the door only the environment named
    // with -E.)
    std::vector<std::string> activate = {"systemd-socket-activate", "-l",
                                         "127.0.0.1:" + std::to_string(door_port_), "-a",
                                         "--inetd"};
    for (const std::string& e :
         {std::string("TZ=UTC"), std::string("HOME=") + node_.string(),
          std::string("LD_PRELOAD=") + CARDIX_FAKETIME_LIB,
          std::string("FAKETIME=@2026-12-22 10:00:00") + kFastClock,
          std::string("FAKETIME_DONT_FAKE_MONOTONIC=1"), std::string("FAKETIME_NO_CACHE=1"),
          std::string("ASAN_OPTIONS=verify_asan_link_order=0")})
      activate.insert(activate.end(), {"-E", e});
    activate.insert(activate.end(), {CARDIX_PROGRAM, "cardix.cfg", "TELNET", "ACCOUNTS=accounts"});
    door_ = std::make_unique<Child>(activate,
                                    std::vector<std::string>{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"},
                                    node_.string(), (root / "activate.err").string());
    std::vector<std::string> web = {"websockify", "--web=" CARDIX_WEB_DIR};
    web.insert(web.end(), web_options.begin(), web_options.end());
    web.insert(web.end(), {"127.0.0.1:" + std::to_string(web_port_),
                           "127.0.0.1:" + std::to_string(door_port_)});
    web_ = std::make_unique<Child>(
        web,
        std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + root.string(), "LANG=C.UTF-8"},
        root.string(), (root / "websockify.err").string());
  }
  // True once both listen (a failure says why not).
  bool Up() {
    for (int i = 0; i < 200; ++i) {
      if (door_port_ > 0 && web_port_ > 0 && LoopbackAccepts(web_port_) &&
          ReadFile((root_ / "activate.err").string()).find("Listening on") != std::string::npos)
        return true;
      ::usleep(50000);
    }
    ADD_FAILURE() << "websockify or systemd-socket-activate did not listen (are the websockify "
                     "and systemd packages installed? scripts/install-deps.sh)\n"
                  << ReadFile((root_ / "websockify.err").string())
                  << ReadFile((root_ / "activate.err").string());
    return false;
  }
  int WebPort() const { return web_port_; }
  const fs::path& Node() const { return node_; }

 private:
  fs::path root_, node_;
  int door_port_, web_port_;
  std::unique_ptr<Child> door_, web_;
};

TEST(WebPage, PlaysAGameThroughWebsockifyOnAPhonesScreen) {
  SharedDir dir("web");
  const fs::path root(dir.path());
  WebServer server(root, {});
  ASSERT_TRUE(server.Up());
  const fs::path node = server.Node();
  const int web_port = server.WebPort();

  WebPage page("http://127.0.0.1:" + std::to_string(web_port) + "/", root.string());
  ASSERT_TRUE(page.Ready()) << ReadFile((root / "node.err").string());
  // The login: the door's test of the character set answered by xterm.js
  // (a cursor report), a new name joins with its password twice, Enter
  // from the keyboard; the password is never drawn.
  const std::string password = "Pl4ying-cards";
  ASSERT_TRUE(page.Wait("Name:", 30));
  ASSERT_TRUE(page.Keys("\"Web Player\\uE007\""));
  ASSERT_TRUE(page.Wait("Join as a new player (Y/N)?"));
  ASSERT_TRUE(page.Keys("\"Y\""));
  ASSERT_TRUE(page.Wait("Choose a password"));
  ASSERT_TRUE(page.Keys("\"" + password + "\\uE007\""));
  ASSERT_TRUE(page.Wait("Type the password again:"));
  ASSERT_TRUE(page.Keys("\"" + password + "\\uE007\""));
  ASSERT_TRUE(page.Wait("Your Choice ?", 30));
  const std::string log = ReadFile((node / "CARDIX.LOG").string());
  EXPECT_NE(log.find("login: the terminal reports UTF-8"), std::string::npos) << log;
  EXPECT_NE(log.find("WEB PLAYER enrolled as a new player"), std::string::npos) << log;
  for (const MenuLine& m : kMenu) EXPECT_EQ(page.TextAt(m.row, m.col, m.text.size()), m.text);
  // The title's frame: box drawing and blocks as code page 437 draws them.
  EXPECT_EQ(page.TextAt(1, 2, 3), "\u250c\u252c\u252c") << page.Dump();
  EXPECT_EQ(page.TextAt(2, 4, 3), "\u2591\u2591\u2591") << page.Dump();

  ASSERT_TRUE(page.Keys("\"3\""));
  ASSERT_TRUE(page.Wait("Waiting For Your Move"));
  model::Generator random;
  std::array<int, 53> deck = model::Shuffle(random, 22, 12);
  std::array<int, 17> board = model::Deal(deck);
  int pointer = 53 - 16;
  for (int p = 1; p <= 16; ++p)
    EXPECT_TRUE(page.Shows(p, board[p])) << "position " << p << " (is the date faked?)\n"
                                         << page.Dump();
  ASSERT_FALSE(testing::Test::HasFailure());

  // Two groups, the cursor moved with the arrow keys; its first step is
  // the page's own Right button (a phone's keyboard has no arrows).
  ASSERT_TRUE(page.Button("Right"));
  int cursor = 2, score = 0;
  for (int g = 0; g < 2; ++g) {
    const model::Group group = model::FindGroup(board);
    ASSERT_GT(group.points, 0) << "the deal of 22 December has two groups to take";
    // One key at a time, each once the door has answered the one before:
    // the game's key wait drops keys typed before it begins.
    for (int position : group.positions) {
      for (char k : model::Path(cursor, position))
        ASSERT_TRUE(page.Keys("\"" + StepKeys(k) + "\""));
      ASSERT_TRUE(page.Keys("\"5\""));
      cursor = position;
    }
    if (group.positions.size() < 5) {
      ASSERT_TRUE(page.Keys("\"0\""));
    }
    for (auto it = group.positions.rbegin(); it != group.positions.rend(); ++it)
      board[*it] = deck[--pointer];
    score += group.points;
    const std::string shown = " " + std::to_string(score);
    ASSERT_TRUE(page.WaitAt(18, 60, shown)) << "after group " << g + 1;
  }
  for (int p = 1; p <= 16; ++p)
    EXPECT_TRUE(page.Shows(p, board[p])) << "position " << p << " after two groups\n"
                                         << page.Dump();

  // The screenshot of a game in play, and the page's measures: the 80
  // columns within the phone's 360 pixels, nothing wider than the screen,
  // and nothing drawn that Telnet or a broken character would leave.
  const std::string shot = (root / "web.png").string();
  std::vector<std::string> a = page.Ask("shot " + shot);
  EXPECT_EQ(Field(a, "screenshot"), "360 740");
  if (const char* keep = std::getenv("CARDIX_WEB_SCREENSHOT"))
    fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  a = page.Ask("facts " + password);
  std::istringstream width(Field(a, "width"));
  int scroll = 0, inner = 0, screen = 0;
  width >> scroll >> inner >> screen;
  EXPECT_EQ(scroll, 360);
  EXPECT_EQ(inner, 360);
  EXPECT_GE(screen, 300) << "the 80 columns should fill most of the width";
  EXPECT_LE(screen, 360);
  EXPECT_EQ(Field(a, "controls"), "0");
  EXPECT_EQ(Field(a, "found"), "0") << "the password was drawn";
  EXPECT_EQ(Field(a, "replacements"), "0");

  // The game quit with Q, the day ends and the caller leaves without the
  // scores; the page says the call ended.
  ASSERT_TRUE(page.Keys("\"Q\""));
  ASSERT_TRUE(page.Wait("QUIT GAME !  YOU SURE? (Y/N)"));
  ASSERT_TRUE(page.Keys("\"Y\""));
  ASSERT_TRUE(page.Wait("DO YOU WANT TO SEE THE SCORES?"));
  ASSERT_TRUE(page.Keys("\"N\""));
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    a = page.Ask("rows");
    ended = Field(a, "state").rfind("ended ", 0) == 0;
    if (!ended) ::usleep(100000);
  }
  EXPECT_TRUE(ended) << Field(a, "state");
  // The day is saved under the account's name, as any caller's.
  const std::vector<DataRecord> records = ParseDataFile(ReadFile((node / "CARDIX.DAT").string()));
  auto row = std::find_if(records.begin() + 1, records.end(),
                          [](const DataRecord& r) { return r.name == Padded25("WEB PLAYER"); });
  ASSERT_NE(row, records.end());
  EXPECT_EQ(row->total, score);
}

// The page with TLS, as game-server.md sets it up: websockify with a
// certificate and --ssl-only refuses anything in the clear, so the page
// reaching the login means it came over https and its WebSocket over wss.
TEST(WebPage, ComesOverTlsWithItsWebSocket) {
  SharedDir dir("web-tls");
  const fs::path root(dir.path());
  int status = 0;
  const std::string made =
      RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                     Quoted((root / "key.pem").string()) + " -out " +
                     Quoted((root / "cert.pem").string()) + " 2>&1",
                 status);
  ASSERT_EQ(status, 0) << made;
  WebServer server(root, {"--ssl-only", "--cert=" + (root / "cert.pem").string(),
                          "--key=" + (root / "key.pem").string()});
  ASSERT_TRUE(server.Up());
  // The certificate is the test's own: the browser is told to take it.
  WebPage page("https://127.0.0.1:" + std::to_string(server.WebPort()) + "/", root.string(), true);
  ASSERT_TRUE(page.Ready()) << ReadFile((root / "node.err").string());
  ASSERT_TRUE(page.Wait("Name:", 30));
  EXPECT_NE(ReadFile((root / "websockify.err").string()).find("SSL/TLS (wss://) WebSocket"),
            std::string::npos)
      << ReadFile((root / "websockify.err").string());
  // In the clear, the same address serves nothing.
  const std::string plain = RunCommand(
      "node -e 'fetch(process.argv[1]).then(() => process.exit(0), () => process.exit(3))' " +
          Quoted("http://127.0.0.1:" + std::to_string(server.WebPort()) + "/") + " 2>&1",
      status);
  EXPECT_EQ(status, 3) << plain;
}

}  // namespace
}  // namespace e2e
