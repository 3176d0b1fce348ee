// POSIX side of the unflushed replacement (platform/quick_replace.h).
#include "platform/quick_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/descriptors.h"
#include "platform/files.h"

namespace platform {

namespace {

bool Exchange(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// The path of `name` and its lstat: the name as written when it is there
// (one look), else as ResolvePath folds its letter case.
bool LookAt(const std::string& name, std::string& path, struct stat& st) {
  if (name.empty()) return false;
  path = name;
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno != ENOENT) return false;
  path = ResolvePath(name);
  return path != name && ::lstat(path.c_str(), &st) == 0;
}

// The written temporary `tmp` into the place of `file`.
Replaced Swap(const std::string& tmp, const std::string& file) {
  if (Exchange(tmp, file)) {
    // The old file has the temporary's name now.
    if (::unlink(tmp.c_str()) == 0 || errno != EISDIR) return Replaced::kDone;
    // A directory took the file's place after the look: it is put back.
    Exchange(tmp, file);
    ::unlink(tmp.c_str());
    return Replaced::kGone;
  }
  if (errno == ENOENT) {  // the file went after the look
    ::unlink(tmp.c_str());
    return Replaced::kGone;
  }
  // A file system without the exchange (EINVAL): the rename over it.
  if (::rename(tmp.c_str(), file.c_str()) == 0) return Replaced::kDone;
  ::unlink(tmp.c_str());
  return Replaced::kFailed;
}

}  // namespace

Replaced ReplaceUnflushed(const std::string& name, const std::string& bytes) {
  // One look gives whether the file is there, whether it is a link, and
  // the mode and group the new file takes over.
  std::string path;
  struct stat st;
  if (!LookAt(name, path, st)) return Replaced::kGone;
  std::string file = path;
  if (S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return Replaced::kGone;  // a link to nothing
    file = real;
    std::free(real);
    if (::stat(file.c_str(), &st) != 0) return Replaced::kGone;
  }
  if (!S_ISREG(st.st_mode)) return Replaced::kGone;
  const std::string tmp = TemporaryPathFor(file);
  // A temporary file left by a killed writer is taken over; a link put in
  // its place is not followed.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Replaced::kFailed;
  ::fchmod(fd, st.st_mode & 07777);
  if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Not a member of that group: the file keeps ours.
  }
  bool ok = WriteAll(fd, bytes);
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return Replaced::kFailed;
  }
  const Replaced result = Swap(tmp, file);
  ForgetLookups();  // names this process made and removed
  return result;
}

bool IsRegularFile(const std::string& name) {
  std::string path;
  struct stat st;
  if (!LookAt(name, path, st)) return false;
  return S_ISREG(st.st_mode) ||
         (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

}  // namespace platform
