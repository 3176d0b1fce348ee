// Scratch directories (also as the working directory), socket pairs and a
// stopped lock holder, shared by the unit tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "cardix") {
    std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A fresh TempDir made the working directory for the object's life; the
// directory before is the working directory again at the end, and then the
// scratch directory goes.
class WorkInTempDir {
 public:
  explicit WorkInTempDir(const std::string& prefix = "cardix")
      : before_(std::filesystem::current_path()), dir_(prefix) {
    std::filesystem::current_path(dir_.path());  // throws when there is none
  }
  ~WorkInTempDir() {
    std::error_code ec;
    std::filesystem::current_path(before_, ec);
  }
  WorkInTempDir(const WorkInTempDir&) = delete;
  WorkInTempDir& operator=(const WorkInTempDir&) = delete;
  std::string operator/(const std::string& leaf) const { return dir_ / leaf; }
  const std::string& path() const { return dir_.path(); }

 private:
  std::filesystem::path before_;
  TempDir dir_;
};

// A socket pair whose first end the door speaks on; that end is closed
// afterwards only when the door has not closed it already.
class SocketPair {
 public:
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) return;
    struct stat st;
    if (::fstat(fds_[0], &st) == 0) ino_ = st.st_ino;
  }
  ~SocketPair() {
    struct stat st;
    if (fds_[0] >= 0 && ::fstat(fds_[0], &st) == 0 && st.st_ino == ino_) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  int DoorEnd() const { return fds_[0]; }
  // The caller's end closes: the caller hangs up.
  void HangUp() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
  ino_t ino_ = 0;
};

// Another process holding the write lock on a lock file and then stopped
// (SIGSTOP, as a node in a debugger or on a hung NFS): the lock stays held
// until Release() or the end, when the process is killed.
class LockHolder {
 public:
  explicit LockHolder(const std::string& lock_path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Nothing of the test's kept open but the pipe: a caller's line (a
      // pty a test hangs up by closing) is not held open by the holder.
      for (int other = 3; other < 1024; ++other)
        if (other != ready[1]) ::close(other);
      int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0) ::_exit(1);
      if (::write(ready[1], "x", 1) != 1) ::_exit(1);
      ::raise(SIGSTOP);
      for (;;) ::pause();
    }
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    held_ = false;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace testing_support
