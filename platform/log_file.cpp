// Appending to a shared log file with rotation, on POSIX.
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/descriptors.h"
#include "platform/files.h"

namespace platform {

namespace {

int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
}

bool TryLockWhole(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLK, &fl) == 0;
}

// True when `path` still names the file open on `fd` (no node has rotated
// it away since it was opened).
bool StillNamed(int fd, const std::string& path) {
  struct stat open_st, path_st;
  return ::fstat(fd, &open_st) == 0 && ::stat(path.c_str(), &path_st) == 0 &&
         open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

int64_t SizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

std::string RotatedLogPath(const std::string& path) {
  return path + ".1";
}

bool AppendLogLine(const std::string& path, const std::string& line, int64_t rotate_at) {
  LogAppender log;
  return log.Append(path, line, rotate_at);
}

LogAppender::~LogAppender() {
  Close();
}

void LogAppender::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LogAppender::Open(const std::string& path) {
  fd_ = OpenForAppend(path);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    Close();
    return false;
  }
  path_ = path;
  dev_ = static_cast<unsigned long>(st.st_dev);
  ino_ = static_cast<unsigned long>(st.st_ino);
  return true;
}

bool LogAppender::Append(const std::string& path, const std::string& line, int64_t rotate_at) {
  // The name as it is now: the file still open when it is the same one.
  struct stat st;
  const bool named = ::stat(path.c_str(), &st) == 0;
  if (fd_ >= 0 && (path != path_ || !named || st.st_dev != dev_ || st.st_ino != ino_)) Close();
  const bool kept = fd_ >= 0;
  if (!kept && !Open(path)) return false;
  const int64_t size = kept ? static_cast<int64_t>(st.st_size) : SizeOf(fd_);
  if (size >= rotate_at && TryLockWhole(fd_)) {
    // Under the lock, look again: another node may have rotated the file
    // between our look and our lock, and then the name is a new file.
    if (StillNamed(fd_, path) && SizeOf(fd_) >= rotate_at &&
        ::rename(path.c_str(), RotatedLogPath(path).c_str()) == 0) {
      ForgetLookups();
      Close();  // also lets go of the lock on the old file
      if (!Open(path)) return false;
    } else {
      struct flock fl {};
      fl.l_type = F_UNLCK;
      fl.l_whence = SEEK_SET;
      ::fcntl(fd_, F_SETLK, &fl);
    }
  }
  return WriteAll(fd_, line);
}

bool StandardErrorIsOutput() {
  struct stat out, err;
  if (::fstat(1, &out) != 0 || ::fstat(2, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

void WriteStandardError(const std::string& text) {
  std::fflush(stderr);
  WriteAll(2, text);
}

}  // namespace platform
