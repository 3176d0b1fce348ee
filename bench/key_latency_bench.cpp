// The time from a key to the last byte of its answer, end to end: the built
// cardix started as a BBS starts it for a remote caller (DOOR.SYS), keys
// typed as a caller types them, the caller's bytes read as they come. Three
// lines: standard I/O on a pseudo-terminal (no local view), and an
// inherited socket, a Unix socket pair or a TCP connection on the loopback
// address, with the sysop's ncurses view on the pty beside it.
//
// Every answer in the game ends with the message line "Waiting For Your
// Move"; the time of a key is taken from its write to the read that
// brought the last byte of that text. The player knows the cards: the decks
// come from the game's own shuffle for today's date (the door runs with
// TZ=UTC), so it can walk to a group, mark it and check it. Kinds of key:
//   move    a cursor step (erase the marker, draw it, the message line)
//   mark    the star of a marked card
//   check   a valid group: the cards covered from the deck, the new score
//   failed  a failed check: every marker and star of the board erased
//   deal    Y to "Play Another Game": the board cleared, a new deck dealt
// Reported per kind as counters: <kind>_median_us, <kind>_worst_us and the
// number of samples <kind>_n. Each run starts visits (one process each, the
// title's 3-second pause included) until it has 60 checks.
//
// The program is the cardix beside this benchmark's directory (the build
// tree's top), or the one named by CARDIX_PROGRAM.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "game/card_rules.h"
#include "game/visit_state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChecksWanted = 60;
constexpr int kGamesPerVisit = 10;  // the most the door allows a day
constexpr double kAnswerTimeout = 5.0;

const char kDoorSys[] =
    "COM1:\n38400\n8\n1\nN\nY\nN\nY\nY\nJOHN SMITH\nSpringfield, IL\n555-123-4567\n"
    "555-765-4321\nSECRET\n100\n12\n12/20/26\n3600\n60\nGR\n24\nN\n1,2,3\n1\n12/31/99\n7\nZ\n"
    "0\n0\n0\n9999\n";
const char kConfig[] = "DOOR.SYS\nCardix Latency BBS\nJane\nSysop\n0\n10\n1\nNONE\nNONE\n";
const char kWaiting[] = "Waiting For Your Move   ";

std::string ProgramPath() {
  if (const char* p = std::getenv("CARDIX_PROGRAM")) return p;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "cardix").string();
}

// One visit: the program in a pty (and on a socket), its caller's bytes.
class Visit {
 public:
  enum class Line { kStdio, kSocket, kTcp, kTcpNoDelay };

  ~Visit() { Stop(); }

  bool Start(Line line, std::string& error) {
    line_ = line;
    char dir[] = "/tmp/cardix-latency-XXXXXX";
    if (!::mkdtemp(dir)) return Fail(error, "mkdtemp");
    dir_ = dir;
    std::ofstream(dir_ + "/cardix.cfg") << kConfig;
    std::ofstream(dir_ + "/door.sys") << kDoorSys;

    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return Fail(error, "openpty");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    int door_socket = -1;
    if (line == Line::kSocket) {
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return Fail(error, "socketpair");
      socket_ = pair[0];
      door_socket = pair[1];
    } else if (line == Line::kTcp || line == Line::kTcpNoDelay) {
      // A telnet connection as a BBS hands it over: the accepted end of a
      // TCP connection on the loopback address, with the socket's defaults.
      int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof addr;
      if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
          ::listen(listener, 1) != 0 ||
          ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return Fail(error, "listen on the loopback address");
      socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (socket_ < 0 || ::connect(socket_, reinterpret_cast<sockaddr*>(&addr), len) != 0)
        return Fail(error, "connect");
      door_socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      ::close(listener);
      if (door_socket < 0) return Fail(error, "accept");
      // line:3: Nagle's algorithm already off when the door gets the
      // socket, as some BBSes hand it over (the door turns it off itself
      // too; line:2 shows that it does).
      int on = 1;
      if (line == Line::kTcpNoDelay &&
          ::setsockopt(door_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return Fail(error, "TCP_NODELAY");
    }
    if (socket_ >= 0) ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);

    std::string program = ProgramPath();
    if (::access(program.c_str(), X_OK) != 0)
      return Fail(error, "no program at " + program + " (set CARDIX_PROGRAM)");
    std::vector<std::string> args = {program, "cardix.cfg"};
    if (line != Line::kStdio) args.push_back("SOCKET=3");
    std::vector<std::string> env = {
        "TERM=xterm-256color", "LINES=25",     "COLUMNS=80", "HOME=" + dir_,
        "PATH=/usr/bin:/bin",  "LANG=C.UTF-8", "TZ=UTC"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) return Fail(error, "fork");
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      if (door_socket >= 0) ::dup2(door_socket, 3);
      if (::chdir(dir_.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(slave);
    if (door_socket >= 0) ::close(door_socket);
    return true;
  }

  // Reads what has come (waiting at most `ms`); false when the program is gone.
  bool Pump(int ms) {
    std::vector<pollfd> fds = {{master_, POLLIN, 0}};
    if (socket_ >= 0) fds.push_back({socket_, POLLIN, 0});
    ::poll(fds.data(), fds.size(), ms);
    bool alive = true;
    for (const pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const bool caller = line_ == Line::kStdio ? p.fd == master_ : p.fd == socket_;
      char buf[65536];
      for (;;) {
        ssize_t n = ::read(p.fd, buf, sizeof buf);
        if (n > 0) {
          if (caller) {
            caller_.append(buf, static_cast<size_t>(n));
            last_byte_ = Clock::now();
          }
          continue;
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) alive = !caller && alive;
        break;
      }
    }
    return alive;
  }

  // Waits until the caller's bytes after `from` hold `text`.
  bool WaitFor(const std::string& text, size_t from, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (caller_.find(text, from) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      if (!Pump(50)) return caller_.find(text, from) != std::string::npos;
    }
    return true;
  }

  // Waits until the program sleeps (in its key wait) with everything read.
  void Settle() {
    for (int i = 0; i < 2000; ++i) {
      Pump(1);
      if (Sleeping()) {
        Pump(2);
        if (Sleeping()) return;
      }
    }
  }

  // Types one key and waits for `end` after it: the seconds from the write
  // to the read of the answer's last byte, or nothing on a time-out.
  std::optional<double> Key(const std::string& key, const std::string& end = kWaiting) {
    const size_t from = caller_.size();
    const int fd = line_ == Line::kStdio ? master_ : socket_;
    const Clock::time_point start = Clock::now();
    if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) return {};
    if (!WaitFor(end, from, kAnswerTimeout)) return {};
    // The answer's last byte came with the read that completed `end`.
    std::chrono::duration<double> took = last_byte_ - start;
    Settle();
    return took.count();
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);  // the door closes at once, without its pauses
      for (int i = 0; i < 300; ++i) {
        Pump(10);
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
    for (int* fd : {&master_, &socket_})
      if (*fd >= 0) ::close(*fd), *fd = -1;
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      dir_.clear();
    }
  }

  size_t Received() const { return caller_.size(); }

 private:
  static bool Fail(std::string& error, const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
  }
  bool Sleeping() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text;
    std::getline(stat, text);
    size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
  }

  Line line_ = Line::kStdio;
  std::string dir_;
  pid_t pid_ = -1;
  int master_ = -1, socket_ = -1;
  std::string caller_;
  Clock::time_point last_byte_{};
};

// The player's knowledge of the board.
struct Table {
  std::array<int, 53> deck{};
  int pointer = 53;
  std::array<int, 17> board{};
  int cursor = 1;

  void Deal(game::DeckRandom& random, int day, int month) {
    game::ShuffleDeck(random, day, month, deck);
    pointer = 53;
    for (int p = 1; p <= 16; ++p) board[p] = deck[--pointer];
    cursor = 1;
  }
  int Value(int p) const { return game::CardValue(board[p]); }
  int Suit(int p) const { return game::CardSuit(board[p]); }

  // The smallest group the board has (four of a face value counts as
  // four), or none.
  std::vector<int> FindGroup() const {
    game::CardGame g;
    for (int p = 1; p <= 16; ++p) {
      g.Board[p].value = Value(p);
      g.Board[p].suit = Suit(p);
    }
    std::vector<int> best;
    for (int mask = 1; mask < (1 << 16); ++mask) {
      const int n = __builtin_popcount(static_cast<unsigned>(mask));
      if (n < 2 || n > 5 || (!best.empty() && n >= static_cast<int>(best.size()))) continue;
      std::vector<int> ps;
      for (int p = 1; p <= 16; ++p)
        if (mask >> (p - 1) & 1) ps.push_back(p);
      g.MarkSlots.fill(0);
      for (size_t i = 0; i < ps.size(); ++i) g.MarkSlots[i] = ps[i];
      if (game::CheckMarks(g) > 0) best = ps;
    }
    return best;
  }
  // Two cards that make no group.
  std::vector<int> FailingPair() const {
    for (int a = 1; a <= 16; ++a)
      for (int b = a + 1; b <= 16; ++b)
        if (Value(a) <= 10 && Value(b) <= 10 && Suit(a) != Suit(b)) return {a, b};
    return {};
  }
};

std::vector<char> PathKeys(int from, int to) {
  std::map<int, std::vector<char>> seen{{from, {}}};
  std::queue<int> todo;
  todo.push(from);
  while (!todo.empty()) {
    int p = todo.front();
    todo.pop();
    if (p == to) return seen[p];
    for (char k : std::string("78946123")) {
      int q = game::CursorStep(p, k);
      if (seen.count(q)) continue;
      seen[q] = seen[p];
      seen[q].push_back(k);
      todo.push(q);
    }
  }
  return {};
}

using Samples = std::map<std::string, std::vector<double>>;

// Plays one visit; false with `error` set when the door did not answer.
bool PlayVisit(Visit::Line line, int checks_wanted, Samples& samples, std::string& error) {
  Visit visit;
  if (!visit.Start(line, error)) return false;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  const int day = utc.tm_mday, month = utc.tm_mon + 1;

  if (!visit.WaitFor("Your Choice ?", 0, 15)) {
    error = "no menu";
    return false;
  }
  visit.Settle();
  if (!visit.Key("3")) {
    error = "no deal";
    return false;
  }
  game::DeckRandom random;
  Table t;
  t.Deal(random, day, month);

  auto key = [&](char k, const char* kind, const std::string& end = kWaiting) {
    std::optional<double> s = visit.Key(std::string(1, k), end);
    if (!s) {
      error = std::string("no answer to ") + k + " (" + (kind ? kind : "prompt") + ")";
      return false;
    }
    if (kind) samples[kind].push_back(*s);
    return true;
  };
  auto walk_and_mark = [&](const std::vector<int>& cards, bool last_checks) {
    for (size_t i = 0; i < cards.size(); ++i) {
      for (char k : PathKeys(t.cursor, cards[i])) {
        if (!key(k, "move")) return false;
        t.cursor = game::CursorStep(t.cursor, k);
      }
      const bool checks = last_checks && i == 4;  // the fifth mark checks at once
      if (!key('5', checks ? "check" : "mark")) return false;
    }
    return true;
  };

  for (int games = 1;; ++games) {
    // A failed check first: two cards of different suits.
    if (!walk_and_mark(t.FailingPair(), false) || !key('0', "failed")) return false;
    // Then the groups, as long as the deck can cover them.
    for (;;) {
      std::vector<int> group = t.FindGroup();
      if (group.empty() || t.pointer - 1 < static_cast<int>(group.size())) break;
      if (!walk_and_mark(group, true)) return false;
      if (group.size() < 5 && !key('0', "check")) return false;
      for (auto it = group.rbegin(); it != group.rend(); ++it) t.board[*it] = t.deck[--t.pointer];
      if (static_cast<int>(samples["check"].size()) >= checks_wanted) return true;
    }
    if (games == kGamesPerVisit) return true;
    if (!key('n', nullptr, "Play Another Game ?  (Y/N)  ") || !key('y', "deal")) return false;
    t.Deal(random, day, month);
  }
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void BM_KeyLatency(benchmark::State& state) {
  const auto line = static_cast<Visit::Line>(state.range(0));
  ::signal(SIGPIPE, SIG_IGN);
  Samples samples;
  for (auto _ : state) {
    samples.clear();
    for (int visits = 0; static_cast<int>(samples["check"].size()) < kChecksWanted; ++visits) {
      std::string error;
      if (visits == 5 || !PlayVisit(line, kChecksWanted, samples, error)) {
        state.SkipWithError((error.empty() ? "too few groups" : error).c_str());
        return;
      }
    }
  }
  for (const auto& [kind, v] : samples) {
    if (v.empty()) continue;
    state.counters[kind + "_median_us"] = Percentile(v, 0.5) * 1e6;
    state.counters[kind + "_worst_us"] = *std::max_element(v.begin(), v.end()) * 1e6;
    state.counters[kind + "_n"] = static_cast<double>(v.size());
  }
}
// line:0 standard I/O on a pty, line:1 a Unix socket pair, line:2 a TCP
// connection on the loopback address, line:3 the same with TCP_NODELAY set
// on the door's end before the door starts.
BENCHMARK(BM_KeyLatency)
    ->ArgName("line")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
