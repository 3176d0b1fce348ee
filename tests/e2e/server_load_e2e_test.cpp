// The game server under load: many RLogin calls at once, each started by
// systemd-socket-activate as a socket unit with Accept=yes starts them, all
// on one CARDIX.DAT and one node pool. While every node is held, a flood of
// further calls is refused without the data file changing; then every
// caller plays a day, and afterwards each day is in the file once and no
// process is left.
//
// The month's table holds 49 players (row 1 is last month's champion), so
// 49 callers play at once, and the flood comes on top of them
// (CARDIX_LOAD_CALLS=n plays n instead). It takes about 8 s on two cores
// with the sanitizers.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

// The yescrypt hash of "secret", made once with `cardix --hash-password`.
constexpr char kSecretHash[] =
    "$y$j9T$Ry47eq5eju7n/JviGkptw1$hMOYhSLs6BIyNJYS8h.m9/s8OjcdTBTat1OqSRTtDZC";
constexpr char kConfig[] =
    "door.sys\nCardix Test BBS\nJane\nSysop\n0\n1\n1\nBULLETIN.TXT\nBULLETIN.ANS\n";

std::string Handshake(const std::string& user) {
  return std::string(1, '\0') + "secret" + '\0' + user + '\0' + "ansi-bbs/38400" + '\0';
}

int Calls() {
  const char* n = std::getenv("CARDIX_LOAD_CALLS");
  int calls = n ? std::atoi(n) : 49;
  return calls >= 1 && calls <= 49 ? calls : 49;
}

std::vector<std::string> ListenerWords(int port, int nodes) {
  std::vector<std::string> words = {"-l", "127.0.0.1:" + std::to_string(port), "-a", "--inetd"};
  for (const char* name :
       {"LD_PRELOAD", "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC", "FAKETIME_NO_CACHE", "TZ", "LANG",
        "PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    words.push_back("-E");
    words.push_back(name);
  }
  for (const char* word : {CARDIX_PROGRAM, "cardix.cfg", "RLOGIN=hosts"}) words.push_back(word);
  words.push_back("NODES=" + std::to_string(nodes));
  return words;
}

Options ListenerOptions(const std::string& dir, int port, const std::string& first) {
  Options o;
  o.line = Line::kSocket;
  o.program = "/usr/bin/systemd-socket-activate";
  o.work_dir = dir;
  o.dial_port = port;
  o.dial_first = first;
  o.caller_telnet = false;
  o.faketime = std::string("@2026-12-22 10:00:00") + kFastClock;
  return o;
}

// The processes whose working directory is `dir`: the doors and their
// listeners.
std::vector<std::string> ProcessesIn(const std::string& dir) {
  std::vector<std::string> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* e = ::readdir(proc)) {
    std::string pid = e->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    char cwd[4096];
    ssize_t n = ::readlink(("/proc/" + pid + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n > 0 && std::string(cwd, static_cast<size_t>(n)) == dir) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// A raw RLogin client of the flood: everything the door sends until it
// closes (or 20 seconds).
std::string FloodCall(int port) {
  int fd = -1;
  for (int tries = 0; tries < 200 && fd < 0; ++tries)
    if ((fd = DialLoopback(port)) < 0) ::usleep(50000);
  if (fd < 0) return "(no connection)";
  std::string first = Handshake("[DEMO]Late Comer");
  if (::write(fd, first.data(), first.size()) != static_cast<ssize_t>(first.size()))
    return "(handshake not sent)";
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(fd);
  return got;
}

TEST(ServerLoad, CallsAtOnceEachPlayADayAndAFloodBeyondTheNodesIsRefused) {
  const int calls = Calls();
  const int flood = 10;
  SharedDir dir("server-load");
  {
    std::FILE* f = std::fopen((dir.path() + "/cardix.cfg").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kConfig, f);
    std::fclose(f);
    f = std::fopen((dir.path() + "/hosts").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "DEMO %s Demo Board BBS\n", kSecretHash);
    std::fclose(f);
  }
  const auto start = std::chrono::steady_clock::now();

  // Every caller at the menu first: then every node is held.
  std::mutex m;
  std::condition_variable cv;
  int at_menu = 0;
  bool go = false;
  std::vector<std::unique_ptr<Session>> sessions(calls);
  std::vector<int> scored(calls, -1);
  std::vector<std::string> names(calls);
  for (int i = 0; i < calls; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Caller %02d", i + 1);
    names[i] = name;
    int port = FreeLoopbackPort();
    sessions[i] = Session::Start(ListenerWords(port, calls),
                                 ListenerOptions(dir.path(), port, Handshake("[DEMO]" + names[i])));
    ASSERT_TRUE(sessions[i]->Started());
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < calls; ++i) {
    threads.emplace_back([&, i] {
      Session& s = *sessions[i];
      Player p(s, 22, 12);
      bool menu = p.Expect("Your Choice ?", 60);
      {
        std::unique_lock<std::mutex> lock(m);
        ++at_menu;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
      }
      if (!menu) return;
      if (!p.Key("3") || !p.Dealt()) return;
      int points = p.ScoreGroup();
      if (points <= 0) return;
      if (!p.Key("Q") || !p.Expect(" QUIT GAME !  YOU SURE? (Y/N) ", 60) || !p.Key("Y")) return;
      if (!p.Expect("DO YOU WANT TO SEE THE SCORES?", 60) || !p.Key("N")) return;
      scored[i] = p.GameScore();
    });
  }
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return at_menu == calls; });
  }

  // The flood, through one more listener, while every node is held.
  const std::string before = dir.Read("CARDIX.DAT");
  struct stat file_before {};
  ::stat((dir.path() + "/CARDIX.DAT").c_str(), &file_before);
  int flood_port = FreeLoopbackPort();
  auto listener = Session::Start(ListenerWords(flood_port, calls),
                                 ListenerOptions(dir.path(), flood_port, Handshake("[DEMO]First")));
  std::vector<std::string> refused(flood);
  std::vector<std::thread> flooders;
  for (int k = 0; k < flood; ++k)
    flooders.emplace_back([&, k] { refused[k] = FloodCall(flood_port); });
  for (std::thread& t : flooders) t.join();
  const std::string busy = std::string(1, '\0') + "All " + std::to_string(calls) +
                           " nodes of Cardix Test BBS are busy. Please call again later.\r\n";
  for (int k = 0; k < flood; ++k) EXPECT_EQ(refused[k], busy) << "flood call " << k;
  ASSERT_TRUE(listener->WaitForOutput(Side::kCaller, busy, 20));
  listener.reset();
  struct stat file_after {};
  ::stat((dir.path() + "/CARDIX.DAT").c_str(), &file_after);
  EXPECT_EQ(dir.Read("CARDIX.DAT"), before);
  EXPECT_EQ(file_after.st_ino, file_before.st_ino) << "CARDIX.DAT was replaced";
  EXPECT_EQ(file_after.st_mtim.tv_nsec, file_before.st_mtim.tv_nsec);

  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  for (std::thread& t : threads) t.join();
  // Every door ends by itself after its goodbye: only the listeners stay.
  std::vector<std::string> left;
  for (int waited = 0; waited < 300; ++waited) {
    left = ProcessesIn(dir.path());
    if (left.size() <= static_cast<size_t>(calls)) break;
    ::usleep(100000);
  }
  EXPECT_EQ(left.size(), static_cast<size_t>(calls)) << "doors still running";
  sessions.clear();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::vector<DataRecord> rows = ParseDataFile(dir.Read("CARDIX.DAT"));
  ASSERT_EQ(rows.size(), 51u);
  for (int i = 0; i < calls; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_GT(scored[i], 0) << "the visit did not go through";
    const std::string stored = Padded25(names[i] + " [DEMO]");
    int found = 0;
    for (int k = 2; k <= 50; ++k) {
      if (rows[k].name != stored) continue;
      ++found;
      EXPECT_EQ(rows[k].total, scored[i]);
      EXPECT_EQ(rows[k].marks, DayMarks(31, {22}));
    }
    EXPECT_EQ(found, 1);
  }
  std::string log = dir.Read("CARDIX.LOG");
  size_t refusals = 0;
  for (size_t at = 0; (at = log.find("refused: all ", at)) != std::string::npos; ++at) ++refusals;
  EXPECT_EQ(refusals, static_cast<size_t>(flood) + 1);  // the listener's own first call too

  // Every listener is gone with its session, and nothing else is left.
  for (int waited = 0; waited < 100; ++waited) {
    left = ProcessesIn(dir.path());
    if (left.empty()) break;
    ::usleep(100000);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " processes left, the first " << left.front();
  std::printf("%d calls at once and a flood of %d, %.1f s\n", calls, flood, seconds);
  RecordProperty("calls", calls);
  RecordProperty("seconds", std::to_string(seconds));
}

}  // namespace
}  // namespace e2e
