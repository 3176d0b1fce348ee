// Files as the door sees them: names found as on a case-insensitive DOS file
// system, whole-file reads and atomic replacement, and the lock that nodes
// sharing one file take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path to open for `name`: `name` itself when it exists, else an entry of
// the same directory whose name differs only in letter case (directories on
// the way are matched the same way), else `name` unchanged (for creating).
std::string ResolvePath(const std::string& name);

// True when the (resolved) file can be opened for reading. Never prompts,
// never throws; an empty name is false.
bool CanOpenForReading(const std::string& name);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& name);

// The file split into lines; a line ends at LF, and a CR before it is dropped.
// A last line without LF counts; nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& name);
// The same split of bytes already read.
std::vector<std::string> SplitTextLines(std::string_view bytes);

// Replaces the file with `bytes` atomically: a temporary file in the same
// directory, fsync, rename. False (and the old file untouched) on failure.
// `fixed_temp`, when given, is the temporary file's name: for a writer that
// holds a lock, so that a writer killed half-way leaves one file that the
// next one overwrites, not a new stray each time.
bool ReplaceFileAtomically(const std::string& name, const std::string& bytes,
                           const std::string& fixed_temp = "");

// Writes `bytes` over the start of an existing file without cutting it short
// (PCBOARD.SYS is rewritten in place). False on failure.
bool OverwriteInPlace(const std::string& name, const std::string& bytes);

// Rewrites an existing file in place (truncated, then written): for a file
// whose directory does not let a new file be made beside it.
bool RewriteFile(const std::string& name, const std::string& bytes);

bool RemoveFile(const std::string& name);

// An exclusive fcntl lock on a lock file; held while the object lives.
class FileLock {
 public:
  explicit FileLock(const std::string& lock_path);  // blocks until the lock is held
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
