// Files made where nothing is yet, never replacing anything (a new node
// directory's configuration and samples), each failure with its reason.
#pragma once

#include <string>

namespace platform {

// Creates `dir` and the directories above it as needed (mode 0777 less the
// umask). Empty when `dir` is a directory now, else why not: the system's
// error text, with the part of the path it is about when that is not `dir`.
std::string CreateDirectoryPath(const std::string& dir);

// Creates `path` holding `bytes` only when nothing of that name is there
// (mode 0666 less the umask). Empty when done, else the system's error text
// ("File exists" when something was there); a file left half written is
// removed again.
std::string CreateNewFile(const std::string& path, const std::string& bytes);

// True when something (a file, a directory, a dangling link) has that name.
bool NameTaken(const std::string& path);

}  // namespace platform
