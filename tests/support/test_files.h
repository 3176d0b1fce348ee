// Scratch directories and socket pairs shared by the unit tests.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

}  // namespace testing_support
