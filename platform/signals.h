// Signals turned into bytes on a pipe, so that every wait's poll() sees them:
// SIGHUP (the line hung up), SIGTERM, SIGINT and SIGQUIT (the BBS wants the
// door closed: all three close it in order, the terminal put back),
// SIGWINCH (the local terminal changed size). SIGPIPE is ignored.
#pragma once

namespace platform {

class SignalPipe {
 public:
  SignalPipe();   // installs the handlers
  ~SignalPipe();  // puts the old handlers back
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int Fd() const;  // readable when a signal came
  struct Pending {
    bool hangup = false, terminate = false, resize = false;
  };
  // Drains the pipe and tells which signals came since the last call.
  Pending Take();
};

}  // namespace platform
