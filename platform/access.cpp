// Access checks and their reasons, for the sysop's messages.
#include "platform/access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace platform {

std::string ErrorText(int error) {
  return std::strerror(error);
}

std::string ReadProblem(const std::string& name, size_t limit) {
  if (name.empty()) return ErrorText(ENOENT);
  std::string path = ResolvePath(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ErrorText(errno);
  struct stat st;
  std::string problem;
  if (::fstat(fd, &st) != 0)
    problem = ErrorText(errno);
  else if (!S_ISREG(st.st_mode))
    problem = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
  else if (static_cast<size_t>(st.st_size) > limit)
    problem = "larger than " + std::to_string(limit) + " bytes";
  ::close(fd);
  return problem;
}

int CreateAndReplaceError(const std::string& dir, const std::string& replace) {
  const std::string base = (dir.empty() ? "." : dir) + "/.cardix-write-test." +
                           std::to_string(static_cast<long>(::getpid()));
  const std::string first = base + ".1", second = base + ".2";
  int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {  // left by a killed check of this pid
    ::unlink(first.c_str());
    fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) return errno;
  ::close(fd);
  int error = 0;
  // A save writes a new file and renames it over the old one.
  fd = ::open(second.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    error = errno;
  else
    ::close(fd);
  if (error == 0 && ::rename(first.c_str(), second.c_str()) != 0) error = errno;
  ::unlink(first.c_str());
  ::unlink(second.c_str());
  if (error != 0 || replace.empty()) return error;
  // In a sticky directory (as /tmp) only the owner of a file, or of the
  // directory, may rename over it.
  struct stat d, f;
  const std::string target = ResolvePath((dir.empty() ? "." : dir) + "/" + replace);
  if (::stat(dir.empty() ? "." : dir.c_str(), &d) == 0 && (d.st_mode & S_ISVTX) &&
      ::lstat(target.c_str(), &f) == 0) {
    uid_t me = ::geteuid();
    if (me != 0 && f.st_uid != me && d.st_uid != me) return EPERM;
  }
  return 0;
}

int OpenForWritingError(const std::string& path) {
  int fd = ::open(ResolvePath(path).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

namespace {

// The name of `id` in /etc/passwd or /etc/group (field 3 is the number), or
// the number itself. Read directly: the static program has no NSS modules.
std::string NameOf(const char* file, unsigned id) {
  std::string name = std::to_string(id);
  auto lines = ReadTextLines(file);
  if (!lines) return name;
  for (const std::string& line : *lines) {
    size_t first = line.find(':');
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    size_t third = second == std::string::npos ? second : line.find(':', second + 1);
    if (third == std::string::npos) continue;
    if (line.compare(second + 1, third - second - 1, name) == 0) return line.substr(0, first);
  }
  return name;
}

}  // namespace

std::string OwnerAndMode(const std::string& path) {
  struct stat st;
  if (::stat(ResolvePath(path).c_str(), &st) != 0) return "";
  std::string user = NameOf("/etc/passwd", st.st_uid), group = NameOf("/etc/group", st.st_gid);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "owned by " + user + ":" + group + ", mode " + mode;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(ResolvePath(path.empty() ? "." : path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
