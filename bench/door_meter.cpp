// The measuring side of bench/report.sh: runs a door as a BBS runs it (on a
// pseudo-terminal, or on an inherited socket with nothing on its standard
// I/O) and prints one figure per line as "key value", for report.sh to lay
// out beside the goals. It measures, for the program given:
//
//   first-byte       exec -> the first byte on the line, median of 15 starts
//   start            CPU (ms) to the first wait, median of 15 starts, and the
//                    system calls to it (strace -f, one start on a new
//                    board, one where CARDIX.DAT is there)
//   idle             CPU (ms) and wake-ups (context switches) in 10 s at a wait
//   hangup           the line closed -> the process reaped, at a wait (median of 5)
//   key              a cursor key -> the last byte of its answer, median of 20
//   syscalls         writes and system calls per cursor key (strace -f -c), on
//                    a pty, a socket, and a socket with the sysop's view on a
//                    pty (the door's standard I/O): writes to the view counted
//                    apart
//   rss              the process's peak resident set (VmHWM) at the board
//   bytes            bytes sent for a deal and for one cursor move
//
//   door_meter cardix PROGRAM     every figure for Cardix (DOOR.SYS caller)
//   door_meter trivial PROGRAM    the same figures for bench/trivial_door
//   door_meter start PROGRAM      only Cardix's first byte and peak RSS (pty)
//   door_meter cost PROGRAM       Cardix's start, hang-up at the menu and keys
//                                 (no idle waits): quick, while working
//
// Cardix is led through the visit by its texts: the main menu ("Your
// Choice"), the board's move wait ("Waiting For Your Move" after 3), the
// quit prompt's input field ("YOU SURE" after q), the timed wait of a caller
// without ANSI ("Ansi not detected", 10 s), and a sysop's chat (F10 at the
// quit prompt, LOCAL on the pty, where the keyboard is the sysop's).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "door_meter: %s\n", why.c_str());
  std::exit(1);
}

// kSocketView: the caller on a socket, and the sysop's view on a pty as the
// door's standard I/O (what the meter reads of that view is thrown away).
enum class Line { kPty, kSocket, kSocketView };

// One run of a door: its process, our end of its line, what it has sent.
class Run {
 public:
  Run(const std::vector<std::string>& argv, Line line, const std::string& dir,
      const std::vector<std::string>& env = {}) {
    int child_end = -1;
    if (line == Line::kPty) {
      struct winsize size = {25, 80, 0, 0};
      if (openpty(&fd_, &child_end, nullptr, nullptr, &size) != 0) Fail("openpty");
    } else {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) Fail("socketpair");
      fd_ = sv[0];
      child_end = sv[1];
    }
    int view_end = -1;
    if (line == Line::kSocketView) {
      struct winsize size = {25, 80, 0, 0};
      if (openpty(&view_fd_, &view_end, nullptr, nullptr, &size) != 0) Fail("openpty");
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    start_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) Fail("fork");
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      setsid();
      if (line == Line::kPty) {
        ioctl(child_end, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(child_end, fd);
      } else {
        int null = open("/dev/null", O_RDWR);
        if (line == Line::kSocketView) {
          ioctl(view_end, TIOCSCTTY, 0);
          null = view_end;
        }
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        dup2(child_end, 3);
      }
      for (int fd = line == Line::kPty ? 3 : 4; fd < 64; ++fd) close(fd);
      execv(args[0], args.data());
      _exit(127);
    }
    close(child_end);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    fcntl(fd_, F_SETFD, FD_CLOEXEC);  // not into the tracer
    if (view_fd_ >= 0) {
      close(view_end);
      fcntl(view_fd_, F_SETFL, fcntl(view_fd_, F_GETFL) | O_NONBLOCK);
      fcntl(view_fd_, F_SETFD, FD_CLOEXEC);
    }
  }
  ~Run() {
    if (fd_ >= 0) close(fd_);
    if (view_fd_ >= 0) close(view_fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point start() const { return start_; }
  const std::string& seen() const { return seen_; }
  bool view_bytes() const { return view_bytes_; }
  Clock::time_point last_byte() const { return last_byte_; }

  // Reads what has come within `ms`; false at end of file.
  bool Pump(int ms) {
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {view_fd_, POLLIN, 0}};
    if (poll(p, view_fd_ >= 0 ? 2 : 1, ms) <= 0) return true;
    char buf[65536];
    if (view_fd_ >= 0 && (p[1].revents & POLLIN)) {
      if (read(view_fd_, buf, sizeof buf) > 0) view_bytes_ = true;
      if (!(p[0].revents & (POLLIN | POLLHUP))) return true;
    }
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, static_cast<size_t>(n));
    last_byte_ = Clock::now();
    return true;
  }
  // Waits until `text` appears after offset `from`; its end's offset.
  size_t WaitFor(const std::string& text, size_t from = 0, int timeout_ms = 20000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t at = seen_.find(text, from);
      if (at != std::string::npos) return at + text.size();
      if (Clock::now() > deadline) Fail("\"" + text + "\" never came");
      if (!Pump(50)) Fail("the door ended before \"" + text + "\"");
    }
  }
  // Reads until nothing has come for `quiet_ms`.
  void Settle(int quiet_ms) {
    for (;;) {
      size_t before = seen_.size();
      if (!Pump(quiet_ms)) return;
      if (seen_.size() == before) return;
    }
  }
  void Type(const std::string& bytes) {
    if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      Fail("a key could not be typed");
  }
  // Closes our end of the line; the time until the door has ended.
  double HangUp() {
    auto t0 = Clock::now();
    close(fd_);
    fd_ = -1;
    for (;;) {
      int status;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (Clock::now() - t0 > std::chrono::seconds(30)) Fail("the door did not end after hang-up");
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    pid_ = -1;
    return Ms(Clock::now() - t0);
  }

 private:
  int fd_ = -1;
  int view_fd_ = -1;  // the sysop's view (kSocketView)
  bool view_bytes_ = false;
  pid_t pid_ = -1;
  Clock::time_point start_, last_byte_;
  std::string seen_;
};

std::string ProcStatus(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream words(line.substr(field.size() + 1));
      std::string value;
      words >> value;
      return value;
    }
  return "0";
}

// Run time in ns of every thread, and every context switch (a wake-up each).
std::pair<double, long> CpuAndWakeups(pid_t pid) {
  double ns = 0;
  long switches = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream sched(task.path() / "schedstat");
    double run = 0;
    sched >> run;
    ns += run;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.find("ctxt_switches:") != std::string::npos)
        switches += std::atol(line.substr(line.find(':') + 1).c_str());
  }
  return {ns, switches};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Print(const std::string& key, double value) {
  std::printf("%s %.3f\n", key.c_str(), value);
}

// ---- Cardix ----

struct Visit {
  std::filesystem::path dir;
  std::string program;

  explicit Visit(const std::string& prog) : program(prog) {
    char pattern[] = "/tmp/cardix-meter-XXXXXX";
    if (!mkdtemp(pattern)) Fail("mkdtemp");
    dir = pattern;
  }
  ~Visit() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A fresh DOOR.SYS and configuration for each run (the write-back changes
  // the first) and no score file: a call that ended on the board saved the
  // day, and the caller would be refused today's turn. Line 20 is the
  // caller's graphics.
  // With `keep_data` the files the door made on an earlier run (CARDIX.DAT,
  // its lock, the log) stay: a start on a board that has been played on.
  std::vector<std::string> Prepare(bool ansi, const std::vector<std::string>& keywords,
                                   bool keep_data = false) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (!keep_data || entry.path().filename().string().rfind("CARDIX.", 0) != 0)
        std::filesystem::remove_all(entry.path());
    std::ofstream(dir / "cardix.cfg") << "door.sys\nMeter BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
    std::ofstream door(dir / "door.sys");
    for (const char* l : {"COM1:",
                          "38400",
                          "8",
                          "1",
                          "N",
                          "Y",
                          "N",
                          "Y",
                          "Y",
                          "JOHN SMITH",
                          "Springfield, IL",
                          "555-123-4567",
                          "555-765-4321",
                          "SECRET",
                          "100",
                          "12",
                          "12/20/26",
                          "3600",
                          "60",
                          ansi ? "GR" : "NG",
                          "24",
                          "N",
                          "1,2,3",
                          "1",
                          "12/31/99",
                          "7",
                          "Z",
                          "0",
                          "0",
                          "0",
                          "9999"})
      door << l << "\r\n";
    std::vector<std::string> argv = {program, "cardix.cfg"};
    argv.insert(argv.end(), keywords.begin(), keywords.end());
    return argv;
  }
  std::unique_ptr<Run> Start(Line line, bool ansi = true, bool local = false) {
    std::vector<std::string> keywords;
    if (line != Line::kPty) keywords.push_back("SOCKET=3");
    if (local) keywords.push_back("LOCAL");
    return std::make_unique<Run>(Prepare(ansi, keywords), line, dir.string(),
                                 std::vector<std::string>{"TZ=UTC", "TERM=xterm-256color"});
  }
};

enum class Wait { kMenu, kBoard, kInput, kTimed, kChat };
const char* Name(Wait w) {
  switch (w) {
    case Wait::kMenu:
      return "menu";
    case Wait::kBoard:
      return "board";
    case Wait::kInput:
      return "input";
    case Wait::kTimed:
      return "timed";
    case Wait::kChat:
      return "chat";
  }
  return "";
}

// Leads a fresh visit to the wait; returns the run standing in it.
std::unique_ptr<Run> Reach(Visit& visit, Line line, Wait wait) {
  const bool local = wait == Wait::kChat;
  auto run = visit.Start(line, wait != Wait::kTimed, local);
  if (local) {
    run->WaitFor("complete name");
    run->Type("jane doe\r");
    run->WaitFor("ANSI graphics");
    run->Type("Y\r");
  }
  if (wait == Wait::kTimed) {
    run->WaitFor("Ansi not detected");
    run->Settle(300);
    return run;
  }
  size_t at = run->WaitFor("Your Choice");
  run->Settle(700);  // the menu's key wait throws away keys typed before it
  if (wait == Wait::kMenu) return run;
  run->Type("3");
  at = run->WaitFor("Waiting For Your Move", at);
  run->Settle(500);
  if (wait == Wait::kBoard) return run;
  run->Type("q");
  at = run->WaitFor("YOU SURE", at);
  run->Settle(500);
  if (wait == Wait::kInput) return run;
  run->Type("\x1b[21~");  // F10 as an xterm sends it
  run->WaitFor("Sysop started chat", at);
  run->Settle(500);
  return run;
}

void Idle(Run& run, const std::string& key, double seconds) {
  auto [ns0, sw0] = CpuAndWakeups(run.pid());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  auto [ns1, sw1] = CpuAndWakeups(run.pid());
  // Given per 10 s: the timed wait lasts 10 s from its text, so it is
  // measured over a shorter stretch.
  Print("idle_cpu_ms." + key, (ns1 - ns0) / 1e6 * 10 / seconds);
  Print("idle_wakeups_per_s." + key, static_cast<double>(sw1 - sw0) / seconds);
}

// Cursor keys at the board, answered up to their message line.
template <typename Each>
void CursorKeys(Run& run, int n, Each each) {
  size_t at = run.seen().size();
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    run.Type(i % 2 == 0 ? "6" : "4");
    size_t end = run.WaitFor("Waiting For Your Move", at);
    run.Settle(30);
    each(t0, run.last_byte(), run.seen().size() - at);
    at = std::max(end, run.seen().size());
  }
}

struct Counts {
  double writes = 0, calls = 0;
  double terminal_writes = 0;  // write/writev: the pty's, not a socket's sendto
};

// strace -f -c attached to the running door while `act` runs.
template <typename Act>
Counts Trace(pid_t pid, Act act) {
  std::string out = "/tmp/cardix-meter-strace-" + std::to_string(getpid());
  pid_t tracer = fork();
  if (tracer == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execlp("strace", "strace", "-f", "-c", "-o", out.c_str(), "-p", std::to_string(pid).c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // attached
  act();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(tracer, SIGINT);
  int status;
  waitpid(tracer, &status, 0);
  Counts c;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::vector<std::string> f;
    for (std::string s; w >> s;) f.push_back(s);
    // % time, seconds, usecs/call, calls, [errors], syscall
    if (f.size() < 5 || f[0] == "%" || f[0].rfind("---", 0) == 0 || f.back() == "total") continue;
    double calls = std::atof(f[3].c_str());
    const std::string& name = f.back();
    c.calls += calls;
    if (name == "write" || name == "writev" || name == "sendto" || name == "sendmsg")
      c.writes += calls;
    if (name == "write" || name == "writev") c.terminal_writes += calls;
  }
  std::remove(out.c_str());
  if (c.calls == 0) Fail("strace counted nothing (is ptrace allowed?)");
  return c;
}

// CPU (ms) the process has used, from /proc/PID/schedstat.
double CpuMs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  sched >> ns;
  return ns / 1e6;
}

// The system calls from exec to the first wait that blocks (a poll with a
// timeout that is not zero): strace -f writes each call, the door is
// stopped once it waits. Without `keep_data` the board is new (the door
// makes CARDIX.DAT); with it, the files of the run before are there.
double StartCalls(Visit& visit, Line line, bool keep_data) {
  std::string out = "/tmp/cardix-meter-start-" + std::to_string(getpid());
  auto argv = visit.Prepare(
      true,
      line == Line::kSocket ? std::vector<std::string>{"SOCKET=3"} : std::vector<std::string>{},
      keep_data);
  argv.insert(argv.begin(), {"strace", "-f", "-o", out});
  {
    std::string strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0) strace = "/bin/strace";
    argv[0] = strace;
    Run run(argv, line, visit.dir.string(), {"TZ=UTC", "TERM=xterm-256color"});
    while (run.seen().empty())
      if (!run.Pump(5000)) Fail("no first byte under strace");
    run.Settle(500);
    run.HangUp();  // the door ends, and the tracer with it
  }
  std::ifstream in(out);
  std::string l;
  double calls = 0;
  bool exec_seen = false;
  while (std::getline(in, l)) {
    if (!exec_seen) {
      exec_seen =
          l.find("execve(") != std::string::npos && l.find(visit.program) != std::string::npos;
      continue;
    }
    if (l.find("+++") != std::string::npos || l.find("---") != std::string::npos ||
        l.find("resumed>") != std::string::npos)
      continue;
    size_t poll = l.find(" poll([");
    if (poll != std::string::npos) {
      size_t close = l.find("], ", poll);
      size_t comma = close == std::string::npos ? close : l.find(", ", close + 3);
      if (comma != std::string::npos && std::atoi(l.c_str() + comma + 2) != 0) break;
    }
    ++calls;
  }
  std::remove(out.c_str());
  if (!exec_seen) Fail("strace saw no exec of the door");
  return calls;
}

void MeasureStart(Visit& visit, const std::vector<Line>& lines) {
  const char* names[] = {"pty", "socket"};
  for (Line line : lines) {
    std::vector<double> firsts, cpu;
    for (int i = 0; i < 15; ++i) {
      auto run = visit.Start(line);
      while (run->seen().empty())
        if (!run->Pump(1000)) Fail("no first byte");
      firsts.push_back(Ms(run->last_byte() - run->start()));
      run->Settle(300);  // standing in its first wait
      cpu.push_back(CpuMs(run->pid()));
    }
    const std::string l = names[static_cast<int>(line)];
    Print("first_byte_ms." + l, Median(firsts));
    Print("start_cpu_ms." + l, Median(cpu));
    Print("start_calls." + l, StartCalls(visit, line, false));  // the board's first visit
    Print("start_calls_played." + l, StartCalls(visit, line, true));
  }
}

enum class Scope { kAll, kStart, kCost };

// Hang-ups measured at each wait: a tenth of a millisecond comes and goes
// with the disk and the machine's other work, and three left the median
// swinging across the goal from one report to the next.
constexpr size_t kHangUps = 5;

void MeasureCardix(const std::string& program, Scope scope) {
  const bool start_only = scope == Scope::kStart;
  Visit visit(program);
  const char* lines[] = {"pty", "socket", "socket_view"};
  if (start_only) {
    MeasureStart(visit, {Line::kPty});
    auto run = Reach(visit, Line::kPty, Wait::kBoard);
    Print("rss_kib.pty", std::atof(ProcStatus(run->pid(), "VmHWM").c_str()));
    return;
  }
  MeasureStart(visit, {Line::kPty, Line::kSocket});

  for (Line line : {Line::kPty, Line::kSocket}) {
    std::vector<double> hangups;
    for (size_t i = 0; i < kHangUps && scope == Scope::kCost; ++i)
      hangups.push_back(Reach(visit, line, Wait::kMenu)->HangUp());
    if (!hangups.empty())
      Print(std::string("hangup_ms.") + lines[static_cast<int>(line)] + ".menu", Median(hangups));
  }
  // Idle at each wait, on the pty; hang-up -> exit at each wait on both
  // lines, the median of kHangUps (the write-back's disk work varies).
  std::map<std::string, std::vector<double>> hangups;
  for (Wait wait : {Wait::kMenu, Wait::kBoard, Wait::kInput, Wait::kTimed, Wait::kChat}) {
    if (scope == Scope::kCost) break;
    auto run = Reach(visit, Line::kPty, wait);
    // The menu and the board wake only for the status line's minute: a
    // longer stretch shows it.
    const bool long_idle = wait == Wait::kMenu || wait == Wait::kBoard;
    Idle(*run, Name(wait), wait == Wait::kTimed ? 8.0 : long_idle ? 30.0 : 10.0);
    // The chat is the sysop's, in local mode: there is no caller to hang up.
    if (wait != Wait::kChat) hangups[std::string("pty.") + Name(wait)].push_back(run->HangUp());
  }
  for (Line line : {Line::kPty, Line::kSocket})
    for (Wait wait : {Wait::kMenu, Wait::kBoard, Wait::kInput, Wait::kTimed}) {
      if (scope == Scope::kCost) break;
      const std::string key = std::string(lines[static_cast<int>(line)]) + "." + Name(wait);
      while (hangups[key].size() < kHangUps) hangups[key].push_back(Reach(visit, line, wait)->HangUp());
      Print("hangup_ms." + key, Median(hangups[key]));
    }

  // Keys, bytes, system calls and memory at the board.
  for (Line line : {Line::kPty, Line::kSocket, Line::kSocketView}) {
    const std::string l = lines[static_cast<int>(line)];
    auto run = Reach(visit, Line(line), Wait::kMenu);
    size_t before = run->seen().size();
    run->Type("3");
    run->WaitFor("Waiting For Your Move", before);
    run->Settle(300);
    if (line == Line::kPty) Print("deal_bytes", static_cast<double>(run->seen().size() - before));
    std::vector<double> latencies, sizes;
    CursorKeys(*run, 20, [&](Clock::time_point t0, Clock::time_point last, size_t bytes) {
      latencies.push_back(Ms(last - t0));
      sizes.push_back(static_cast<double>(bytes));
    });
    Print("key_ms." + l, Median(latencies));
    if (line == Line::kPty) Print("move_bytes", Median(sizes));
    const int keys = 20;
    Counts c = Trace(run->pid(), [&] { CursorKeys(*run, keys, [](auto, auto, size_t) {}); });
    Print("writes_per_key." + l, c.writes / keys);
    Print("syscalls_per_key." + l, c.calls / keys);
    if (line == Line::kSocketView) {
      if (!run->view_bytes()) Fail("the sysop's view showed nothing");
      Print("terminal_writes_per_key." + l, c.terminal_writes / keys);
    }
    Print("rss_kib." + l, std::atof(ProcStatus(run->pid(), "VmHWM").c_str()));
  }
}

// ---- The trivial door ----

void MeasureTrivial(const std::string& program) {
  Visit visit(program);
  const char* names[] = {"pty", "socket"};
  for (Line line : {Line::kPty, Line::kSocket}) {
    const std::string l = names[static_cast<int>(line)];
    std::vector<std::string> argv = {program};
    if (line == Line::kSocket) argv.push_back("3");
    std::vector<double> firsts;
    for (int i = 0; i < 15; ++i) {
      Run run(argv, line, visit.dir.string());
      while (run.seen().empty())
        if (!run.Pump(1000)) Fail("no first byte");
      firsts.push_back(Ms(run.last_byte() - run.start()));
    }
    Print("first_byte_ms." + l, Median(firsts));

    Run run(argv, line, visit.dir.string());
    run.WaitFor("press keys");
    if (line == Line::kPty) Idle(run, "menu", 10.0);
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
      size_t before = run.seen().size();
      auto t0 = Clock::now();
      run.Type("6");
      while (run.seen().size() < before + 79)
        if (!run.Pump(1000)) Fail("no answer");
      latencies.push_back(Ms(run.last_byte() - t0));
    }
    Print("key_ms." + l, Median(latencies));
    Counts c = Trace(run.pid(), [&] {
      for (int i = 0; i < 20; ++i) {
        size_t before = run.seen().size();
        run.Type("6");
        while (run.seen().size() < before + 79)
          if (!run.Pump(1000)) Fail("no answer");
      }
    });
    Print("writes_per_key." + l, c.writes / 20);
    Print("syscalls_per_key." + l, c.calls / 20);
    Print("rss_kib." + l, std::atof(ProcStatus(run.pid(), "VmHWM").c_str()));
    Print("hangup_ms." + l + ".menu", run.HangUp());
  }
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc != 3) Fail("usage: door_meter cardix|trivial|start|cost PROGRAM");
  std::string program = std::filesystem::absolute(argv[2]).string();
  if (access(program.c_str(), X_OK) != 0) Fail(program + " is not a program");
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (std::strcmp(argv[1], "cardix") == 0) {
    MeasureCardix(program, Scope::kAll);
  } else if (std::strcmp(argv[1], "start") == 0) {
    MeasureCardix(program, Scope::kStart);
  } else if (std::strcmp(argv[1], "cost") == 0) {
    MeasureCardix(program, Scope::kCost);
  } else if (std::strcmp(argv[1], "trivial") == 0) {
    MeasureTrivial(program);
  } else {
    Fail("usage: door_meter cardix|trivial|start|cost PROGRAM");
  }
  return 0;
}
