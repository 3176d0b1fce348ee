// Directories shared with a mailer: listing, moving files between them,
// exclusive flag files, appended lines and file times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The names of the regular files in `dir` (no directories), sorted; empty
// when it cannot be read.
std::vector<std::string> ListFiles(const std::string& dir);

// Creates `dir` and the directories above it as needed (mode 0775 less the
// umask, so that a mailer in the same group may delete what is in them).
bool MakeDirectories(const std::string& dir);

// Moves `from` into directory `to_dir` under its own name, or under the name
// with ".1", ".2", ... added when that is taken. Same file system only.
// The path moved to, or nothing.
std::optional<std::string> MoveIntoDirectory(const std::string& from, const std::string& to_dir);

// Size in bytes and modification time (seconds since 1970) of a file.
std::optional<int64_t> FileSize(const std::string& path);
std::optional<int64_t> ModifiedTime(const std::string& path);
// Sets the modification time to now (the system's clock, as stat reads it).
bool TouchFile(const std::string& path);

enum class FlagResult { kCreated, kTaken, kFailed };
// Creates `path` only when it does not exist (O_EXCL), holding `content`,
// with `mode` (less the umask; 0600 for a file only its owner may read).
FlagResult CreateFlagFile(const std::string& path, const std::string& content, int mode = 0664);

// True when `path` is a directory itself (a symbolic link to one is not).
bool IsOwnDirectory(const std::string& path);
// Renames `from` to `to` (same file system); false when it did not happen.
bool RenamePath(const std::string& from, const std::string& to);

// Appends `bytes` to `path` (created when missing) in one write.
bool AppendToFile(const std::string& path, const std::string& bytes);

// `path` made absolute from the current directory (a mailer reads the
// paths of its attach lists from its own).
std::string AbsolutePath(const std::string& path);

// The process id, for busy flags.
int ProcessId();

}  // namespace platform
