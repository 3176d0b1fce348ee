// Why a file cannot be used, in the system's words: the reason a file
// cannot be read, whether this process may make and replace files in a
// directory and open a file for writing, and who owns an entry and how it
// is mode-set. For messages that tell the sysop what to change.
#pragma once

#include <string>

namespace platform {

// The system's error text for an errno value ("Permission denied").
std::string ErrorText(int error);

// Why the file (found as on a DOS file system) cannot be read whole: the
// system's error text, "not a regular file" or "larger than N bytes"; empty
// when it can be. The same tests as ReadWholeFile.
std::string ReadProblem(const std::string& name, size_t limit);

// 0 when this process can make a new file in `dir`, rename it over another
// and remove it (a short-lived probe file of its own name is made and
// removed), and, when `replace` names an existing entry of `dir`, when a
// rename over that entry is allowed (a sticky directory keeps another
// user's file); otherwise the errno that stood in the way.
int CreateAndReplaceError(const std::string& dir, const std::string& replace = "");

// 0 when the existing file can be opened for reading and writing (then
// closed at once, creating nothing); otherwise the errno of the open.
int OpenForWritingError(const std::string& path);

// "owned by bbs:bbs, mode 0644" for the entry at `path` (a link followed),
// or empty when it cannot be looked at. Numbers stand for unknown names.
std::string OwnerAndMode(const std::string& path);

// True when `path` exists and is a directory (a link to one counts).
bool IsDirectory(const std::string& path);

}  // namespace platform
