// fork, exec and wait for the command interpreter, with the terminal's
// foreground handed over and taken back.
#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

constexpr int kTerminal = 0;

// Signals put back to their defaults in the shell: the door ignores SIGPIPE,
// and an ignored signal would stay ignored across exec.
constexpr int kResetSignals[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP,  SIGTTIN,
                                 SIGTTOU, SIGHUP, SIGTERM, SIGWINCH, SIGCHLD};

// Closes every descriptor from 3 up except `keep`.
void CloseAllBut(int keep) {
  auto close_range_of = [](unsigned first, unsigned last) {
    if (first > last) return;
    if (::close_range(first, last, 0) != 0)
      for (unsigned fd = first; fd <= last && fd < 4096; ++fd) ::close(static_cast<int>(fd));
  };
  close_range_of(3, static_cast<unsigned>(keep) - 1);
  close_range_of(static_cast<unsigned>(keep) + 1, ~0U);
}

// In the child. `report` is close-on-exec: it closes unseen when a shell
// starts, and carries a byte back when none could.
[[noreturn]] void ExecShell(const std::string& shell, bool own_group, int report) {
  if (own_group) {
    ::setpgid(0, 0);
    ::tcsetpgrp(kTerminal, ::getpgrp());  // SIGTTOU is still blocked here
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : kResetSignals) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Only the terminal goes to the shell: not the caller's line, not the
  // door's files.
  CloseAllBut(report);

  char* argv[] = {const_cast<char*>(shell.c_str()), nullptr};
  ::execv(shell.c_str(), argv);
  char sh[] = "/bin/sh";
  char* fallback[] = {sh, nullptr};
  ::execv(sh, fallback);
  char failed = 1;
  (void)!::write(report, &failed, 1);
  ::_exit(127);
}

}  // namespace

int RunShell() {
  std::string shell = "/bin/sh";
  if (const char* s = std::getenv("SHELL"); s && *s) shell = s;

  // Hand over the terminal only when it is ours to hand: the door is in the
  // foreground of the terminal on descriptor 0.
  const bool own_group = ::isatty(kTerminal) == 1 && ::tcgetpgrp(kTerminal) == ::getpgrp();

  // SIGTTOU blocked while the foreground changes hands, so that taking it
  // back from the background never stops the door.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &old);

  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ExecShell(shell, own_group, report[1]);
  }
  ::close(report[1]);
  int result = -1;
  if (pid > 0) {
    if (own_group) {
      ::setpgid(pid, pid);  // both sides set it: no race with the exec
      ::tcsetpgrp(kTerminal, pid);
    }
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid, &status, WUNTRACED);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (WIFSTOPPED(status)) {
        // ^Z in a shell without job control: the door has no job control
        // either, so the shell goes on where it stopped.
        if (own_group) ::tcsetpgrp(kTerminal, pid);
        ::kill(own_group ? -pid : pid, SIGCONT);
        continue;
      }
      if (WIFEXITED(status))
        result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        result = 128 + WTERMSIG(status);
      break;
    }
    if (own_group) ::tcsetpgrp(kTerminal, ::getpgrp());
    char failed = 0;
    ssize_t n;
    while ((n = ::read(report[0], &failed, 1)) < 0 && errno == EINTR) {
    }
    if (n == 1) result = -1;  // no shell could be started
  }
  ::close(report[0]);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return result;
}

}  // namespace platform
