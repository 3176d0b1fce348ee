// Appending to a shared log file with rotation, on POSIX.
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/descriptors.h"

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
  int fd = OpenForAppend(path);
  if (fd < 0) return false;
  if (SizeOf(fd) >= rotate_at && TryLockWhole(fd)) {
    // Under the lock, look again: another node may have rotated the file
    // between our open and our lock, and then the name is a new file.
    if (StillNamed(fd, path) && SizeOf(fd) >= rotate_at &&
        ::rename(path.c_str(), RotatedLogPath(path).c_str()) == 0) {
      ::close(fd);  // also lets go of the lock on the old file
      fd = OpenForAppend(path);
      if (fd < 0) return false;
    }
  }
  const bool ok = WriteAll(fd, line);
  ::close(fd);
  return ok;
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
