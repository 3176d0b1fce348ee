// POSIX side of the mailer's directories.
#include "platform/spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/descriptors.h"
#include "platform/files.h"

namespace platform {

// Thin wrappers over POSIX calls for listing, moving, creating and stamping files by path. They
// report a failed system call through the return value: false, nothing, an empty list or kFailed.
// The two that give an existing file a new name call ForgetLookups() before they touch the disk.
// The two that write content go through WriteAll and count a failed close() as a failed write.
std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (std::string& name : DirectoryNames(dir)) {
    struct stat st;
    if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  // Parents come first: for "a/b/c" the calls go down to "a", then create on the way back. The
  // slash > 0 test ends this at the root, so "/a" goes straight to mkdir.
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
    return false;
  // EEXIST is accepted because another process may create the directory after the stat above.
  return ::mkdir(dir.c_str(), 0775) == 0 || errno == EEXIST;
}

std::optional<std::string> MoveIntoDirectory(const std::string& from, const std::string& to_dir) {
  ForgetLookups();
  size_t slash = from.find_last_of('/');
  std::string leaf = slash == std::string::npos ? from : from.substr(slash + 1);
  for (int n = 0; n < 1000; ++n) {
    // For leaf "x" this tries "x", then "x.1" up to "x.999"; only a taken name leads to the next
    // try.
    std::string to = to_dir + "/" + leaf + (n ? "." + std::to_string(n) : "");
    // link() refuses to replace a file that is there; the unlink after it
    // makes the move. A crash between them leaves the file in both places,
    // never in neither.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return to;
    }
    if (errno != EEXIST) {
      if (::rename(from.c_str(), to.c_str()) == 0) return to;  // file systems without links
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<int64_t> FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

std::optional<int64_t> ModifiedTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

bool TouchFile(const std::string& path) {
  // A null times argument sets both access and modification time to now.
  return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0;
}

bool IsOwnDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenamePath(const std::string& from, const std::string& to) {
  ForgetLookups();
  return ::rename(from.c_str(), to.c_str()) == 0;
}

FlagResult CreateFlagFile(const std::string& path, const std::string& content, int mode) {
  // O_EXCL makes test and creation one step, so of two processes racing for the flag only one gets
  // kCreated.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return errno == EEXIST ? FlagResult::kTaken : FlagResult::kFailed;
  bool ok = WriteAll(fd, content);
  // close() stands first so that the descriptor is released even when the write failed.
  ok = ::close(fd) == 0 && ok;
  return ok ? FlagResult::kCreated : FlagResult::kFailed;
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0664);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return path;
  std::string dir = buf;
  if (path.empty() || path == ".") return dir;
  // From "/bbs", "./out/x" gives "/bbs/out/x"; from "/" no second slash is added.
  return dir + (dir.back() == '/' ? "" : "/") + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

int ProcessId() {
  return static_cast<int>(::getpid());
}

}  // namespace platform
