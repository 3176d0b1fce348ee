// The host services the door layer may use, handed up from platform/: the
// clock and its timestamps, files and locks, the log file, the signal pipe, the shell,
// terminal and socket checks. door/ includes this, never platform/ itself
// (the build refuses it), so what the door asks of the system is listed here.
#pragma once

#include "platform/access.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/new_files.h"
#include "platform/password_hash.h"
#include "platform/server_line.h"
#include "platform/shell.h"
#include "platform/signals.h"
#include "platform/spool.h"
#include "platform/terminal.h"

namespace drivers {

using platform::Clock;
using platform::MakeTimestamp;
using platform::SystemClock;
using platform::Timestamp;
using platform::Watch;

using platform::CanOpenForReading;
using platform::Durability;
using platform::FileLock;
using platform::kMaxReadBytes;
using platform::LockPause;
using platform::LockPauseSeconds;
using platform::LockWaitState;
using platform::NamesStartingWith;
using platform::OverwriteInPlace;
using platform::ProcessId;
using platform::ReadTextLines;
using platform::ReadWholeFile;
using platform::RemoveFile;
using platform::RemoveStaleTemporary;
using platform::ReplaceFileAtomically;
using platform::ResolvePath;
using platform::RewriteFile;
using platform::SleepingLockPause;
using platform::SplitTextLines;

using platform::AppendLogLine;
using platform::LogAppender;
using platform::RotatedLogPath;
using platform::StandardErrorIsOutput;
using platform::WriteStandardError;

using platform::AbsolutePath;
using platform::AppendToFile;
using platform::CreateFlagFile;
using platform::FileSize;
using platform::FlagResult;
using platform::IsOwnDirectory;
using platform::ListFiles;
using platform::MakeDirectories;
using platform::ModifiedTime;
using platform::MoveIntoDirectory;
using platform::RenamePath;
using platform::TouchFile;

using platform::CreateAndReplaceError;
using platform::CreateDirectoryPath;
using platform::CreateNewFile;
using platform::ErrorText;
using platform::IsDirectory;
using platform::NameTaken;
using platform::OpenForWritingError;
using platform::OwnerAndMode;
using platform::ReadProblem;

using platform::SignalPipe;

using platform::RunShell;

using platform::IsOpenSocket;
using platform::WriteAll;

using platform::HandedOverSocket;
using platform::HashPassword;
using platform::IsTerminalPair;
using platform::NodeLock;
using platform::PasswordMatches;
using platform::PeerAddress;
using platform::ReadByte;
using platform::ReadSecretLine;
using platform::ReadThroughZeros;
using platform::SshClientAddress;
using platform::TerminalType;
using platform::ZerosRead;

}  // namespace drivers
