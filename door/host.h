// The host services the game may use, handed up through the door: the system
// clock, whole-file reads, atomic replaces, stale temporaries, file locks
// (tried between pauses), FileExists. game/ includes this, never drivers/
// or platform/ (the build refuses it).
#pragma once

#include <string>

#include "drivers/host.h"

namespace door {

using drivers::Clock;
using drivers::SystemClock;
using drivers::Timestamp;

using drivers::FileLock;
using drivers::LockPause;
using drivers::LockPauseSeconds;
using drivers::LockWaitState;
using drivers::NamesStartingWith;
using drivers::ReadTextLines;

// The mailer's directories, for the league.
using drivers::AbsolutePath;
using drivers::AppendToFile;
using drivers::CreateFlagFile;
using drivers::FileSize;
using drivers::FlagResult;
using drivers::IsOwnDirectory;
using drivers::ListFiles;
using drivers::MakeDirectories;
using drivers::ModifiedTime;
using drivers::MoveIntoDirectory;
using drivers::ProcessId;
using drivers::ReadWholeFile;
using drivers::RemoveFile;
using drivers::RemoveStaleTemporary;
using drivers::RenamePath;
using drivers::ReplaceFileAtomically;
using drivers::ResolvePath;
using drivers::SleepingLockPause;
using drivers::TouchFile;

// Password hashes (yescrypt through libxcrypt) and a password typed unseen.
using drivers::HashPassword;
using drivers::PasswordMatches;
using drivers::ReadSecretLine;

// Why a file cannot be used, for the sysop's messages.
using drivers::ErrorText;
using drivers::IsDirectory;
using drivers::kMaxReadBytes;
using drivers::ReadProblem;
// A new node directory (--init).
using drivers::CreateDirectoryPath;
using drivers::CreateNewFile;
using drivers::NameTaken;

// -1 when the named file can be opened for reading (found as on a
// case-insensitive file system), else 0.
float FileExists(const std::string& name);

}  // namespace door
