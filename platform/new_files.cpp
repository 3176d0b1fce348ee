// POSIX side of making new files.
#include "platform/new_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptors.h"

namespace platform {

std::string CreateDirectoryPath(const std::string& dir) {
  if (dir.empty()) return "no directory named";
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : std::strerror(ENOTDIR);
  const size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = dir.substr(0, slash);
    std::string error = CreateDirectoryPath(parent);
    // The reason is tagged once, by the caller of the level that failed. For "a/b/c" where "a" is
    // a plain file, the innermost call returns the bare text, "a/b" puts "a: " before it, and
    // "a/b/c" finds ": " and passes it on.
    if (!error.empty())
      return error.find(": ") == std::string::npos ? parent + ": " + error : error;
  }
  // EEXIST covers a directory another process made since the stat, and "x/" with its trailing
  // slash, whose parent "x" the recursion has just made.
  if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return "";
  return std::strerror(errno);
}

std::string CreateNewFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::strerror(errno);
  // Kept in a variable because close and unlink below may change errno.
  int error = WriteAll(fd, bytes) ? 0 : (errno != 0 ? errno : EIO);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return "";
  ::unlink(path.c_str());
  return std::strerror(error);
}

bool NameTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace platform
