// Whether the door can write where it keeps its files, told before anyone
// plays: the data file's directory and its lock file (at every start and by
// `cardix --check`), and the directory of any other file the door writes
// (the log, the bulletins). Each problem is one line that names the file,
// gives the system's reason with the owner and mode, and says what to do.
#pragma once

#include <string>
#include <vector>

namespace door {

// What to do when another user owns the door's files.
inline constexpr char kRunAsOwner[] =
    "run the door as the BBS's user or give its group write access";

// The problems that would make every save fail: no file can be made and
// renamed over another in the data file's directory (or it is missing), or
// the lock file is there and cannot be opened for writing. `data_path` is
// the data file as it is replaced (a link followed), `lock_path` its lock
// file. Empty when a save can work.
std::vector<std::string> DataFileProblems(const std::string& data_path,
                                          const std::string& lock_path);

// The problem with writing `path` (`what` names it: "the log"): a file is
// made or replaced in its directory; an existing file that cannot be
// replaced there is still fine when it can be written in place. Empty when
// it can be written.
std::string WriteProblem(const std::string& path, const std::string& what);

// Why the file cannot be read: the system's reason with its owner and mode,
// and what to do ("the score file /bbs/CARDIX.DAT cannot be read
// (Permission denied; owned by bbs:bbs, mode 0600): ..."); empty when it can.
std::string ReadFailure(const std::string& path, const std::string& what);

// The same for a file the door appends to (the log): an existing file must
// open for writing; a new one is made in its directory.
std::string AppendProblem(const std::string& path, const std::string& what);

}  // namespace door
