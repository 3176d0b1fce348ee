// Case-insensitive lookup, whole-file I/O and locks on POSIX.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/descriptors.h"

namespace platform {

static bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The names found as written while the door works between two waits: a
// start-up asks for its data file a dozen times. Forgotten at every wait,
// when this process removes or renames a file through this layer, and
// after 50 ms at most, so that what another node did is seen as soon as
// the door next waits.
//
// A name not found as written is looked for in its directory's entries,
// and those are kept for the same stretch: a start on a new board asks
// for its data file, its lock and its log, none there yet, a dozen times.
// They are also forgotten when this process makes a file through this
// layer, and before and after a lock is taken: what another node did
// before this one held the lock is looked at again under it, and a lock
// file is always looked for afresh.
namespace {

struct Listing {
  std::string dir;
  std::vector<std::string> names;  // in the directory's own order
};

struct Found {
  std::mutex mutex;
  std::chrono::steady_clock::time_point since;
  std::vector<std::string> names;
  std::vector<Listing> listings;
};

Found& Lookups() {
  static Found found;
  return found;
}

constexpr auto kFoundFor = std::chrono::milliseconds(50);

// Under the lock: forgets what is too old to keep.
void Age(Found& f) {
  auto now = std::chrono::steady_clock::now();
  if (now - f.since > kFoundFor) {
    f.names.clear();
    f.listings.clear();
  }
  if (f.names.empty() && f.listings.empty()) f.since = now;
}

void ForgetListings() {
  Found& f = Lookups();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.listings.clear();
}

}  // namespace

void ForgetLookups() {
  Found& f = Lookups();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.names.clear();
  f.listings.clear();
}

// The entries of `dir` (with . and ..), kept for the stretch described
// above; nothing when it cannot be read.
static std::optional<std::vector<std::string>> Entries(const std::string& dir) {
  const std::string where = dir.empty() ? "." : dir;
  Found& f = Lookups();
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    Age(f);
    for (const Listing& l : f.listings)
      if (l.dir == where) return l.names;
  }
  DIR* d = ::opendir(where.c_str());
  if (!d) return std::nullopt;
  Listing listing{where, {}};
  while (struct dirent* e = ::readdir(d)) listing.names.emplace_back(e->d_name);
  ::closedir(d);
  std::lock_guard<std::mutex> lock(f.mutex);
  Age(f);
  f.listings.push_back(listing);
  return std::move(listing.names);
}

// The entry of `dir` whose name equals `leaf` but for letter case.
static std::optional<std::string> FindFolded(const std::string& dir, const std::string& leaf) {
  auto names = Entries(dir);
  if (!names) return std::nullopt;
  for (const std::string& n : *names)
    if (::strcasecmp(n.c_str(), leaf.c_str()) == 0) return n;
  return std::nullopt;
}

static std::string ResolveFolded(const std::string& name);

std::string ResolvePath(const std::string& name) {
  if (name.empty()) return name;
  Found& f = Lookups();
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    Age(f);
    if (std::find(f.names.begin(), f.names.end(), name) != f.names.end()) return name;
  }
  if (!Exists(name)) return ResolveFolded(name);
  std::lock_guard<std::mutex> lock(f.mutex);
  Age(f);
  f.names.push_back(name);
  return name;
}

// `name`, missing as written, with each missing component's letter case
// folded.
static std::string ResolveFolded(const std::string& name) {
  // Walk the components, folding the case of each that is missing.
  std::string done = name[0] == '/' ? "/" : "";
  size_t pos = name[0] == '/' ? 1 : 0;
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    std::string part =
        name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? name.size() + 1 : slash + 1;
    if (part.empty()) continue;
    std::string candidate =
        done.empty() ? part : (done.back() == '/' ? done + part : done + "/" + part);
    // The whole name was looked for first: not again for its last part.
    const bool known_missing = slash == std::string::npos && candidate == name;
    if ((known_missing || !Exists(candidate)) && part != "." && part != "..") {
      auto folded = FindFolded(done.empty() ? "." : done, part);
      if (!folded) return name;
      candidate =
          done.empty() ? *folded : (done.back() == '/' ? done + *folded : done + "/" + *folded);
    }
    done = candidate;
  }
  return done;
}

bool CanOpenForReading(const std::string& name) {
  if (name.empty()) return false;
  std::string path = ResolvePath(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return ok;
}

std::optional<std::string> ReadWholeFile(const std::string& name, size_t limit) {
  if (name.empty()) return std::nullopt;
  std::string path = ResolvePath(name);
  // Without blocking: a FIFO would otherwise wait in open() for a writer
  // that never comes, where no signal can end the wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  // Only a regular file: a device (/dev/zero) would be read without end.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || out.size() + static_cast<size_t>(n) > limit) {  // grown while read
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // A read of a regular file that comes back short is at its end: no
    // second read to hear it.
    if (static_cast<size_t>(n) < sizeof buf && out.size() >= static_cast<size_t>(st.st_size)) break;
  }
  ::close(fd);
  return out;
}

std::vector<std::string> SplitTextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    std::string line(bytes.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::optional<std::vector<std::string>> ReadTextLines(const std::string& name) {
  auto bytes = ReadWholeFile(name);
  if (!bytes) return std::nullopt;
  return SplitTextLines(*bytes);
}

std::string TemporaryPathFor(const std::string& path) {
  return path + ".TMP";
}

// The file a link names (followed to the end), or `path` itself.
static std::string LinkTarget(const std::string& path) {
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return path;
}

bool ReplaceFileAtomically(const std::string& name, const std::string& bytes,
                           const std::string& like, Durability durability, unsigned new_mode) {
  const bool sync = durability == Durability::kSynced;
  std::string path = LinkTarget(ResolvePath(name));
  std::string dir = ".";
  if (auto slash = path.rfind('/'); slash != std::string::npos)
    dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::string tmp = TemporaryPathFor(path);
  // A temporary file left by a killed writer is taken over; a link put in
  // its place is not followed.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The old file's mode and group where there was one (a second BBS user
  // of the group keeps access), else those of `like`, else `new_mode`.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 ||
      (!like.empty() && ::stat(ResolvePath(like).c_str(), &st) == 0)) {
    ::fchmod(fd, st.st_mode & 07777);
    if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not a member of that group: the file keeps ours.
    }
  } else {
    ::fchmod(fd, new_mode & 07777);
  }
  bool ok = WriteAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  ForgetListings();  // a name this process made
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (!sync) return true;
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void RemoveStaleTemporary(const std::string& name) {
  if (name.empty()) return;
  const std::string tmp = TemporaryPathFor(LinkTarget(ResolvePath(name)));
  struct stat st;
  if (::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::unlink(tmp.c_str());
    ForgetLookups();
  }
}

bool OverwriteInPlace(const std::string& name, const std::string& bytes) {
  std::string path = ResolvePath(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  return ok;
}

bool RewriteFile(const std::string& name, const std::string& bytes) {
  int fd = ::open(ResolvePath(name).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok;
}

bool RemoveFile(const std::string& name) {
  bool removed = ::unlink(ResolvePath(name).c_str()) == 0;
  ForgetLookups();
  return removed;
}

double LockPauseSeconds(int step) {
  return std::min(0.1, 0.005 * static_cast<double>(1 << std::clamp(step - 1, 0, 5)));
}

bool SleepingLockPause(const LockWaitState& wait) {
  static thread_local struct timespec started {};
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  if (wait.tries <= 1) started = now;
  if (now.tv_sec - started.tv_sec >= 60) return false;
  ForgetLookups();  // a wait: what other nodes did meanwhile is looked at again
  const long ns = static_cast<long>(LockPauseSeconds(wait.step) * 1e9);
  if (wait.wake_fd >= 0) {
    struct timespec ts {
      ns / 1000000000L, ns % 1000000000L
    };
    struct pollfd fd {
      wait.wake_fd, POLLIN, 0
    };
    ::ppoll(&fd, 1, &ts, nullptr);  // a signal ends it early: the next try comes sooner
    return true;
  }
  struct timespec ts {
    ns / 1000000000L, ns % 1000000000L
  };
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  return true;
}

std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (std::string& n : Entries(dir).value_or(std::vector<std::string>{}))
    if (n != "." && n != ".." && n.compare(0, prefix.size(), prefix) == 0)
      names.push_back(std::move(n));
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(d);
  return names;
}

FileLock::FileLock(const std::string& lock_path, const LockPause& pause,
                   const std::string& like_file) {
  ForgetListings();  // the lock file is looked for afresh
  const std::string path = ResolvePath(lock_path);
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT) {
    // 0666 less the umask, then the data file's mode below.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd_ < 0) return;
  // The data file's read and write bits and group: a lock file made 0644
  // under the usual umask would let another user of the group load the
  // data file but never save it. Only the lock file's owner can change it.
  struct stat like, own;
  if (!like_file.empty() && ::stat(ResolvePath(like_file).c_str(), &like) == 0 &&
      ::fstat(fd_, &own) == 0 && own.st_uid == ::geteuid()) {
    if (own.st_gid != like.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), like.st_gid) != 0) {
      // Not a member of that group: the lock file keeps ours.
    }
    if ((own.st_mode & 0666) != (like.st_mode & 0666)) ::fchmod(fd_, like.st_mode & 0666);
  }
  // Byte 0 is the lock; byte 1 carries the marks of the processes waiting.
  auto range = [](short type, off_t at) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fl;
  };
  auto others_wait = [&] {
    struct flock probe = range(F_WRLCK, 1);
    return ::fcntl(fd_, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  };
  auto holder = [&]() -> pid_t {
    struct flock probe = range(F_WRLCK, 0);
    return ::fcntl(fd_, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? probe.l_pid : 0;
  };
  auto mark = [&](bool on) {
    struct flock fl = range(on ? F_RDLCK : F_UNLCK, 1);
    if (::fcntl(fd_, F_SETLK, &fl) == 0) marked_ = on;
  };
  // The watch on the lock file that wakes a waiter when a holder lets go
  // (closing the file drops its lock). Made before the waiter's next try,
  // so that a release between the try and the pause is not missed.
  struct Watcher {
    int fd = -1;
    ~Watcher() {
      if (fd >= 0) ::close(fd);
    }
    // Throws away the events seen, so that the next pause waits for a new one.
    void Drain() const {
      char events[4096];
      while (fd >= 0 && ::read(fd, events, sizeof events) > 0) {
      }
    }
  } watcher;
  bool watching = false;
  LockWaitState wait;
  pid_t last_holder = 0;
  bool defer = others_wait();
  for (;;) {
    if (!defer) {
      struct flock fl = range(F_WRLCK, 0);
      if (::fcntl(fd_, F_SETLK, &fl) == 0) {
        if (marked_) mark(false);
        held_ = true;
        ForgetListings();  // what others did before it was ours is looked at again
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EACCES && errno != EAGAIN) break;
    }
    if (!watching) {
      watching = true;
      watcher.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (watcher.fd >= 0 && ::inotify_add_watch(watcher.fd, path.c_str(), IN_CLOSE_WRITE) < 0) {
        ::close(watcher.fd);
        watcher.fd = -1;
      }
      wait.wake_fd = watcher.fd;
      if (watcher.fd >= 0 && !defer) continue;  // the holder may have gone meanwhile
    }
    defer = false;
    if (!marked_) mark(true);
    pid_t now_holder = holder();
    ++wait.tries;
    wait.step = now_holder == last_holder ? wait.step + 1 : 1;
    last_holder = now_holder;
    if (!pause(wait)) {
      busy_ = true;
      break;
    }
    watcher.Drain();
  }
  ::close(fd_);
  fd_ = -1;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

}  // namespace platform
