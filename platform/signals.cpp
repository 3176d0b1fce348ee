// The self-pipe: async-signal-safe handlers write one byte per signal.
#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {
// Turns asynchronous signals into something poll() can wait on. The handler sets a flag for the
// kind of signal and writes a byte to a pipe; Take empties the pipe and hands the flags over.
// Pipe, flags and saved handlers are global to the process, so SignalPipe objects share them, and
// a count lets the first install and the last restore.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_users{0};
volatile sig_atomic_t g_hup = 0, g_term = 0, g_winch = 0;
struct sigaction g_old_hup, g_old_term, g_old_int, g_old_quit, g_old_winch, g_old_pipe;

void OnSignal(int sig) {
  int saved = errno;
  if (sig == SIGHUP) g_hup = 1;
  if (sig == SIGTERM || sig == SIGINT || sig == SIGQUIT) g_term = 1;
  if (sig == SIGWINCH) g_winch = 1;
  char b = 1;
  // A failed write on a full pipe loses nothing: the pipe is readable already and the flag is set.
  if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], &b, 1);
  errno = saved;
}
}  // namespace

SignalPipe::SignalPipe() {
  if (g_users++ > 0) return;
  // Non-blocking, so that a full pipe cannot hang the handler and the read loop in Take ends once
  // the pipe is empty. Without a pipe both ends are -1, and the flags still work.
  if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &sa, &g_old_hup);
  ::sigaction(SIGTERM, &sa, &g_old_term);
  ::sigaction(SIGINT, &sa, &g_old_int);
  ::sigaction(SIGQUIT, &sa, &g_old_quit);
  ::sigaction(SIGWINCH, &sa, &g_old_winch);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGPIPE, &ign, &g_old_pipe);
}

SignalPipe::~SignalPipe() {
  if (--g_users > 0) return;
  ::sigaction(SIGHUP, &g_old_hup, nullptr);
  ::sigaction(SIGTERM, &g_old_term, nullptr);
  ::sigaction(SIGINT, &g_old_int, nullptr);
  ::sigaction(SIGQUIT, &g_old_quit, nullptr);
  ::sigaction(SIGWINCH, &g_old_winch, nullptr);
  ::sigaction(SIGPIPE, &g_old_pipe, nullptr);
  // Closed only after the old handlers are back, so OnSignal cannot write to a closed descriptor.
  if (g_pipe[0] >= 0) ::close(g_pipe[0]);
  if (g_pipe[1] >= 0) ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int SignalPipe::Fd() const { return g_pipe[0]; }

SignalPipe::Pending SignalPipe::Take() {
  char buf[64];
  // Drained before the flags are read: a signal landing in between leaves its byte, which at worst
  // wakes a later poll with nothing pending.
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], buf, sizeof buf) > 0) {
  }
  Pending p;
  p.hangup = g_hup;
  p.terminate = g_term;
  p.resize = g_winch;
  g_hup = 0;
  g_term = 0;
  g_winch = 0;
  return p;
}

}  // namespace platform
