// The game server's figures for bench/report.sh: Cardix started per
// connection by systemd-socket-activate (--inetd, as a socket unit with
// Accept=yes or inetd starts it), measured from the caller's side. Prints
// one figure per line as "key value":
//
//   server_first_byte_ms.rlogin   connect -> the first byte back (the zero
//                                 byte that accepts the RLogin handshake),
//                                 median of 15 calls
//   server_screen_ms.rlogin       connect -> the first byte of the screen,
//                                 after the calling board's password check
//   server_first_byte_ms.telnet   connect -> the first byte of a TELNET call
//   server_pss_kib                proportional set per door at the menu,
//                                 mean of 10 calls at once (shared pages
//                                 of the program counted once among them)
//   server_rss_kib                resident set per door at the menu, mean
//   server_hwm_kib                the highest peak resident set of them
//   listener_rss_kib              systemd-socket-activate's resident set
//   server_first_byte_ms.trivial  connect -> the first byte of the trivial
//                                 door behind the same listener: what the
//                                 activator's accept, fork and exec cost
//
//   server_meter PROGRAM [TRIVIAL_DOOR]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "server_meter: %s\n", why.c_str());
  std::exit(1);
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Print(const std::string& key, double value) {
  std::printf("%s %.3f\n", key.c_str(), value);
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Fail("no free port");
  close(fd);
  return ntohs(a.sin_port);
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads from `fd` into `seen` until `done(seen)` or 10 seconds.
template <typename Done>
void ReadUntil(int fd, std::string& seen, Done done) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!done(seen)) {
    if (Clock::now() > until) Fail("no answer from the door");
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) Fail("the door closed the connection");
    seen.append(buffer, static_cast<size_t>(n));
  }
}

std::vector<pid_t> Children(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

// A field of /proc/PID/status or /proc/PID/smaps_rollup, in KiB.
double KibOf(pid_t pid, const char* file, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
  return 0;
}

void WaitNoChildren(pid_t listener) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!Children(listener).empty()) {
    if (Clock::now() > until) Fail("a door did not end after its caller hung up");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct Listener {
  pid_t pid = -1;
  int port = 0;

  Listener(const std::string& dir, const std::string& program,
           const std::vector<std::string>& keywords, bool with_config = true) {
    port = FreePort();
    std::vector<std::string> words = {"/usr/bin/systemd-socket-activate",
                                      "-l",
                                      "127.0.0.1:" + std::to_string(port),
                                      "-a",
                                      "--inetd",
                                      "-E",
                                      "TZ=UTC",
                                      program};
    if (with_config) words.push_back("cardix.cfg");
    words.insert(words.end(), keywords.begin(), keywords.end());
    pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Listening once a connection is taken: that first door ends at once.
    const auto until = Clock::now() + std::chrono::seconds(10);
    int fd;
    while ((fd = Connect(port)) < 0) {
      if (Clock::now() > until) Fail("systemd-socket-activate does not listen");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fd);
    WaitNoChildren(pid);
  }
  ~Listener() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// Connection -> the first byte the listener's program sends, median of 15.
double FirstByteMs(const Listener& listener) {
  std::vector<double> first;
  for (int i = 0; i < 15; ++i) {
    const auto t0 = Clock::now();
    int fd = Connect(listener.port);
    if (fd < 0) Fail("no connection");
    std::string seen;
    ReadUntil(fd, seen, [](const std::string& s) { return !s.empty(); });
    first.push_back(Ms(Clock::now() - t0));
    close(fd);
    WaitNoChildren(listener.pid);
  }
  return Median(first);
}

std::string Handshake() {
  return std::string(1, '\0') + "secret" + '\0' + "[METER]John Smith" + '\0' + "ansi-bbs/38400" +
         '\0';
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc != 2 && argc != 3) Fail("usage: server_meter PROGRAM [TRIVIAL_DOOR]");
  const std::string program = std::filesystem::absolute(argv[1]).string();
  if (access("/usr/bin/systemd-socket-activate", X_OK) != 0)
    Fail("systemd-socket-activate is needed (Debian's systemd package)");
  char pattern[] = "/tmp/cardix-server-meter-XXXXXX";
  if (!mkdtemp(pattern)) Fail("mkdtemp");
  const std::string dir = pattern;
  setvbuf(stdout, nullptr, _IOLBF, 0);

  std::ofstream(dir + "/cardix.cfg") << "door.sys\nMeter BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
  FILE* hash = popen(("echo secret | " + program + " --hash-password").c_str(), "r");
  char line[256] = {};
  if (!hash || !fgets(line, sizeof line, hash)) Fail("cardix --hash-password gave nothing");
  pclose(hash);
  std::ofstream(dir + "/hosts") << "METER " << std::strtok(line, "\n") << " Meter BBS\n";

  {
    Listener rlogin(dir, program, {"RLOGIN=hosts", "NODES=64"});
    std::vector<double> first, screen;
    for (int i = 0; i < 15; ++i) {
      const auto t0 = Clock::now();
      int fd = Connect(rlogin.port);
      if (fd < 0) Fail("no connection");
      const std::string hs = Handshake();
      if (write(fd, hs.data(), hs.size()) != static_cast<ssize_t>(hs.size())) Fail("handshake");
      std::string seen;
      ReadUntil(fd, seen, [](const std::string& s) { return !s.empty(); });
      first.push_back(Ms(Clock::now() - t0));
      ReadUntil(fd, seen, [](const std::string& s) { return s.find('\f') != std::string::npos; });
      screen.push_back(Ms(Clock::now() - t0));
      close(fd);
      WaitNoChildren(rlogin.pid);
    }
    Print("server_first_byte_ms.rlogin", Median(first));
    Print("server_screen_ms.rlogin", Median(screen));

    // Ten callers at the menu at once.
    std::vector<int> calls;
    for (int i = 0; i < 10; ++i) {
      int fd = Connect(rlogin.port);
      const std::string hs = Handshake();
      if (fd < 0 || write(fd, hs.data(), hs.size()) != static_cast<ssize_t>(hs.size()))
        Fail("no connection");
      calls.push_back(fd);
    }
    for (int fd : calls) {
      std::string seen;
      ReadUntil(fd, seen, [](const std::string& s) { return s.find("Your Choice") != s.npos; });
    }
    std::vector<pid_t> doors = Children(rlogin.pid);
    if (doors.size() != calls.size()) Fail("not one door a call");
    double pss = 0, rss = 0, hwm = 0;
    for (pid_t door : doors) {
      pss += KibOf(door, "smaps_rollup", "Pss");
      rss += KibOf(door, "status", "VmRSS");
      hwm = std::max(hwm, KibOf(door, "status", "VmHWM"));
    }
    Print("server_pss_kib", pss / static_cast<double>(doors.size()));
    Print("server_rss_kib", rss / static_cast<double>(doors.size()));
    Print("server_hwm_kib", hwm);
    Print("listener_rss_kib", KibOf(rlogin.pid, "status", "VmRSS"));
    for (int fd : calls) close(fd);
    WaitNoChildren(rlogin.pid);
  }
  {
    Listener telnet(dir, program, {"TELNET", "NODES=64"});
    Print("server_first_byte_ms.telnet", FirstByteMs(telnet));
  }
  if (argc == 3) {
    Listener trivial(dir, std::filesystem::absolute(argv[2]).string(), {}, false);
    Print("server_first_byte_ms.trivial", FirstByteMs(trivial));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
