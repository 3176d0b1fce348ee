// Files as the door sees them: names found as on a case-insensitive DOS file
// system, whole-file reads and atomic replacement, and the lock that nodes
// sharing one file take.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path to open for `name`: `name` itself when it exists, else an entry of
// the same directory whose name differs only in letter case (directories on
// the way are matched the same way), else `name` unchanged (for creating).
std::string ResolvePath(const std::string& name);

// ResolvePath keeps the names it found as written, and the entries of a
// directory it had to look through, until the door next waits (Poll), the
// process removes or renames a file through this layer, or 50 ms have
// passed; the entries also until it makes a file here or takes a lock.
// Code that makes, removes or renames files otherwise calls ForgetLookups.
void ForgetLookups();

// True when the (resolved) file can be opened for reading. Never prompts,
// never throws; an empty name is false.
bool CanOpenForReading(const std::string& name);

// The most a door reads of a file named by the BBS or the sysop (drop
// files, the configuration, the screen file): anything larger is no such
// file.
constexpr size_t kMaxReadBytes = 1 << 20;

// The whole file, or nothing when it cannot be read, is not a regular file
// (a FIFO, a device, a directory: opened without blocking and refused) or
// is larger than `limit` bytes.
std::optional<std::string> ReadWholeFile(const std::string& name, size_t limit = kMaxReadBytes);

// The file split into lines; a line ends at LF, and a CR before it is dropped.
// A last line without LF counts; nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& name);
// The same split of bytes already read.
std::vector<std::string> SplitTextLines(std::string_view bytes);

// The temporary file a replacement of `path` writes first: the target's
// own name with ".TMP" added, the same on every run, so that a writer
// killed half-way leaves one recognisable file that the next replacement
// overwrites or a node removes (RemoveStaleTemporary), never a new stray.
std::string TemporaryPathFor(const std::string& path);

// Replaces the file with `bytes` atomically: TemporaryPathFor(file) in the
// same directory, fsync, rename. A link (a BBS may link a node's drop file)
// keeps pointing at the file: the file it names is replaced. The new file
// keeps the old one's mode and group; a file made anew takes those of
// `like` when given (`new_mode` otherwise). Two writers of one target must not
// run at once (one node per drop file; the data file and the bulletins are
// written under the data file's lock). False (old file untouched) on failure.
//
// With kNoSync nothing is flushed to the disk: readers see the old file or
// the new one whole, but a crash soon after may leave either, or an empty
// file (for a file that is written again at every visit and read at once,
// such as a drop file going back to the BBS).
enum class Durability { kSynced, kNoSync };
bool ReplaceFileAtomically(const std::string& name, const std::string& bytes,
                           const std::string& like = "",
                           Durability durability = Durability::kSynced, unsigned new_mode = 0644);

// Removes the temporary file a replacement of `name` killed half-way left;
// only a regular file of that fixed name is removed. For a writer that
// knows no one else writes `name` now.
void RemoveStaleTemporary(const std::string& name);

// Writes `bytes` over the start of an existing file without cutting it short
// (PCBOARD.SYS is rewritten in place). False on failure.
bool OverwriteInPlace(const std::string& name, const std::string& bytes);

// Rewrites an existing file in place (truncated, then written): for a file
// whose directory does not let a new file be made beside it.
bool RewriteFile(const std::string& name, const std::string& bytes);

bool RemoveFile(const std::string& name);

// How long a lock has been waited for when a pause is asked: `tries` is
// the number of tries so far (1 after the first), `step` the number since
// the lock last passed to another holder. A pause backs off with `step`, so
// that it waits long for a holder that keeps the lock (a stopped node) and
// briefly again while the lock moves from node to node.
//
// `wake_fd`, when not -1, becomes readable as soon as the lock may have
// been let go (a holder closing the lock file): a pause that also waits on
// it tries again at once instead of sleeping its time out.
struct LockWaitState {
  int tries = 0;
  int step = 0;
  int wake_fd = -1;
};

// Waits between two tries of a lock that another process holds, and
// returns false to give up. A door passes its own wait, so that a lock held
// by a stopped process can never stop the door from acting on a hang-up.
using LockPause = std::function<bool(const LockWaitState& wait)>;

// The pause a step asks for: 5 ms after the first, doubling up to 100 ms.
double LockPauseSeconds(int step);

// Sleeps LockPauseSeconds(step), or until `wake_fd` is readable; gives up
// after 60 seconds in all. For programs and tests without a door.
bool SleepingLockPause(const LockWaitState& wait);

// The names (not paths) of the entries of `dir` that begin with `prefix`,
// sorted; empty when the directory cannot be read. The entries are those
// ResolvePath keeps (above) when it has looked through `dir` lately.
std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix);

// The names of all entries of `dir` but "." and "..", in the order the
// directory gives them; empty when it cannot be read.
std::vector<std::string> DirectoryNames(const std::string& dir);

// An exclusive fcntl lock on a lock file; held while the object lives. It
// is only ever tried without blocking (F_SETLK, never F_SETLKW); between
// tries `pause` waits. Processes that wait mark themselves with a shared
// lock on the file's second byte, and one that comes to the lock while
// others wait lets them go first (it pauses once before its first try), so
// that a node saving again and again cannot keep the lock from the others.
// A waiter watches the lock file (inotify) and is woken when a holder
// closes it, so that the lock does not stand free while waiters sleep; the
// pauses stay the bound where the file system tells nothing.
// The lock file is made with the mode (read and write bits) and group of
// `like_file` when that exists, so that every user who may write the data
// file may also lock it.
class FileLock {
 public:
  FileLock(const std::string& lock_path, const LockPause& pause, const std::string& like_file = "");
  explicit FileLock(const std::string& lock_path) : FileLock(lock_path, SleepingLockPause) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0 && held_; }
  // Another process held the lock until `pause` gave up.
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  bool busy_ = false;
  bool marked_ = false;  // holding the waiters' mark
};

}  // namespace platform
